#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// An environment variable set (or, given nothing, unset) for one test, as
// it was afterwards.
class TEnvironment {
public:
    TEnvironment(const char* name, const std::optional<std::string>& value) : Name(name) {
        if (const char* before = std::getenv(name))
            Before = before;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~TEnvironment() {
        if (Before)
            ::setenv(Name, Before->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* Name;
    std::optional<std::string> Before;
};
