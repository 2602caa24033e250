#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// A fresh temporary folder for one test, removed with everything in it at
// the end. Enter() makes it the working directory until the end of the test,
// when the previous working directory comes back.
class TTempDir {
public:
    TTempDir() {
        std::random_device entropy;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("previsions-test-" + std::to_string(entropy()));
            if (std::filesystem::create_directory(candidate)) {
                Path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no temporary folder could be made");
    }
    ~TTempDir() {
        if (!Previous_.empty())
            std::filesystem::current_path(Previous_);
        std::error_code ignored;
        std::filesystem::permissions(Path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(Path_, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return Path_; }

    // Writes `bytes` exactly as given (no line-end translation) to `name`.
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
        const auto file = Path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            ADD_FAILURE() << "could not write " << file;
        return file;
    }

    void Enter() {
        if (Previous_.empty())
            Previous_ = std::filesystem::current_path();
        std::filesystem::current_path(Path_);
    }

private:
    std::filesystem::path Path_;
    std::filesystem::path Previous_;
};
