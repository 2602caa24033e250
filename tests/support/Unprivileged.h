#pragma once

#include <filesystem>
#include <functional>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `body`, a test's checks, where file permissions hold: in the test
// itself when it does not run as root; as root, which reads and writes
// whatever the permissions say, in a child process that gives `folder` and
// what is in it to the unprivileged user 65534 ("nobody" on Debian) and
// becomes that user. The child's failed checks print as the test's own and
// fail it. Skips the test, saying why, where the rights cannot be dropped.
inline void RunUnprivileged(const std::filesystem::path& folder, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    constexpr int kCannotDrop = 77;
    std::error_code error;
    bool given = ::lchown(folder.c_str(), kNobody, kNoGroup) == 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         given && !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        given = ::lchown(it->path().c_str(), kNobody, kNoGroup) == 0;
    if (!given || error)
        GTEST_SKIP() << "running as root, and the test's folder cannot be given to an unprivileged user";

    const pid_t child = ::fork();
    if (child < 0)
        GTEST_SKIP() << "running as root, and no child process can be made to drop the rights";
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0)
            ::_exit(kCannotDrop);
        body();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop)
        GTEST_SKIP() << "running as root, and the rights cannot be dropped to an unprivileged user here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the checks run as an unprivileged user failed (their messages are above)";
}
