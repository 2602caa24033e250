#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Every error the program reports to the user derives from TProgramError;
// what() is the French message, UTF-8, exactly as the user sees it (the
// window adds the closing "." itself).
class TProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input/output error of the month-file loader, with its code.
class TInOutError : public TProgramError {
public:
    explicit TInOutError(int code);
    int Code() const { return Code_; }

private:
    int Code_;
};

// The message of an input/output error code: 2, 4, 5 and 106 have their own
// text, any other code gives "Erreur E/S <code>".
std::string InOutErrorMessage(int code);

// Input/output error codes the loader raises.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorFileNotAssigned = 102;
inline constexpr int kErrorInvalidNumber = 106;

// A floating-point fault found by an explicit check: the program never lets
// an infinity or a NaN through.
class TFloatError : public TProgramError {
public:
    enum class TKind { Overflow, InvalidOperation };
    explicit TFloatError(TKind kind);
    TKind Kind() const { return Kind_; }

private:
    TKind Kind_;
};

std::string FloatErrorMessage(TFloatError::TKind kind);

// The text of the error box: the message with a "." appended when the code of
// its last character is above 46, the code of "." itself. Works on the UTF-8
// bytes: a last character beyond ASCII ends in a byte above 127, so it is
// followed by a "." too.
std::string ErrorBoxText(std::string_view message);
