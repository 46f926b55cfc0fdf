#pragma once

#ifndef _WIN32

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

inline constexpr uid_t kNobody = 65534;

/**
 * Runs `check` as an unprivileged user: in a child process that drops to "nobody" when the
 * tests run as root, else in this process. `check` returns an empty text when it passed, else
 * what failed. nullopt when privileges could not be dropped (the caller skips, saying so).
 */
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    int report[2];
    if (::pipe(report) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        const std::string result = dropped ? check() : std::string("\x01");
        [[maybe_unused]] const ssize_t n = ::write(report[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (result == "\x01") return std::nullopt;
    if (!WIFEXITED(status)) return "the unprivileged check crashed";
    return result;
}

} // namespace testing_support

#endif
