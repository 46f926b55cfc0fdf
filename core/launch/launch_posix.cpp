#include "core/launch/launch.h"

#include "core/ascii.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace core {

namespace {

namespace fs = std::filesystem;

bool endsWithExe(const std::string& name) {
    return name.size() >= 4 &&
           ascii::equalsNoCase(std::string_view(name).substr(name.size() - 4), ".exe");
}

bool isWindowsProgram(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

/** The program to start, or why there is none. */
struct Found {
    std::optional<fs::path> program;
    std::string failure;
};

// Why `program` cannot be run; empty when it can.
std::string whyNotRunnable(const fs::path& program) {
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a program file";
    if (isWindowsProgram(program) || ::access(program.c_str(), X_OK) == 0) return {};
    return std::strerror(EACCES);
}

// The program in the working directory only: the name as given, else with ".exe" added or
// dropped, as the shell finds "quake2" and "quake2.exe" alike. A file that cannot be run is
// passed over like a missing one; when none can, the first that is there says why.
Found findProgram(const fs::path& directory, const std::string& name) {
    if (!name.empty() && name.front() == '/') { // an engine of the system, named by its path
        const std::string why = whyNotRunnable(name);
        if (why.empty()) return {fs::path(name), {}};
        return {std::nullopt, "Cannot start " + name + ": " + why};
    }
    if (name.empty() || name.find('/') != std::string::npos)
        return {std::nullopt, "Cannot start " + name + ": " + std::strerror(EINVAL)};
    const std::string other = endsWithExe(name) ? name.substr(0, name.size() - 4) : name + ".exe";
    std::optional<std::string> failure;
    for (const std::string& candidate : {name, other}) {
        if (candidate.empty()) continue;
        const fs::path path = directory / candidate;
        const std::string why = whyNotRunnable(path);
        if (why.empty()) return {path, {}};
        struct stat st {};
        if (!failure && ::lstat(path.c_str(), &st) == 0)
            failure = "Cannot start " + path.string() + ": " + why; // there, but unusable
    }
    return {std::nullopt, failure.value_or("Cannot start " + (directory / name).string() + ": " +
                                           std::strerror(ENOENT))};
}

// Starts argv[0] in `directory` as a grandchild in its own session, so nothing has to wait
// for it; the short-lived child is reaped at once. The child sends the grandchild's process id
// through one pipe; a second pipe, closed on exec, tells whether the exec succeeded: 0 when it
// did, else the errno of the failed step. Two pipes, since the grandchild may fail before its
// parent has written the id.
int spawnDetached(const std::vector<std::string>& args, const std::string& directory,
                  const std::vector<std::string>& environment, pid_t& started) {
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int idPipe[2];
    int report[2];
    if (::pipe2(idPipe, O_CLOEXEC) != 0) return errno;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        return error;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(idPipe[0]);
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild > 0) {
                [[maybe_unused]] const ssize_t n =
                    ::write(idPipe[1], &grandchild, sizeof grandchild);
            }
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        ::close(idPipe[1]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL); // ignored by Tarnwick only, not by the game
        if (::chdir(directory.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(idPipe[1]);
    ::close(report[1]);
    if (child < 0) {
        const int error = errno;
        ::close(idPipe[0]);
        ::close(report[0]);
        return error;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ssize_t got;
    while ((got = ::read(idPipe[0], &started, sizeof started)) < 0 && errno == EINTR) {
    }
    ::close(idPipe[0]);
    if (got != static_cast<ssize_t>(sizeof started)) started = 0;
    int error = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) return error != 0 ? error : EIO;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EAGAIN; // no grandchild forked
}

} // namespace

void pinWineProgram() {
    const char* configured = std::getenv("TARNWICK_WINE");
    if (!configured || std::string(configured).find('/') == std::string::npos) return;
    std::error_code ec;
    const fs::path absolute = fs::absolute(configured, ec);
    if (!ec) ::setenv("TARNWICK_WINE", absolute.lexically_normal().c_str(), 1);
}

// The Wine prefix that holds a Windows program: the nearest folder above it with `drive_c` and
// `system.reg`.
static std::optional<fs::path> winePrefixOf(const fs::path& program) {
    std::error_code ec;
    for (fs::path folder = fs::absolute(program, ec).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (fs::is_directory(folder / "drive_c", ec) &&
            fs::is_regular_file(folder / "system.reg", ec))
            return folder;
        if (folder == folder.root_path()) break;
    }
    return std::nullopt;
}

// This process's environment for the started program, with `name` set to `value`.
static std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        if (std::string_view(*entry).rfind(name + "=", 0) != 0) entries.emplace_back(*entry);
    if (!value.empty()) entries.push_back(name + "=" + value);
    return entries;
}

WinePlaces WinePlaces::current() {
    const char* configured = std::getenv("TARNWICK_WINE");
    const char* path = std::getenv("PATH");
    return {configured ? configured : "", path ? path : "/usr/bin:/bin", {"/usr/lib/wine/wine64"}};
}

std::optional<std::string> findWine(const WinePlaces& places) {
    const auto runnable = [](const fs::path& program) {
        struct stat st {};
        return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(program.c_str(), X_OK) == 0;
    };
    if (!places.configured.empty()) {
        if (places.configured.find('/') != std::string::npos)
            return runnable(places.configured) ? std::optional(places.configured) : std::nullopt;
    }
    const std::vector<std::string> names = places.configured.empty()
                                               ? std::vector<std::string>{"wine", "wine64"}
                                               : std::vector<std::string>{places.configured};
    for (const std::string& name : names)
        for (std::size_t start = 0; start <= places.path.size();) {
            std::size_t end = places.path.find(':', start);
            if (end == std::string::npos) end = places.path.size();
            const fs::path folder = places.path.substr(start, end - start);
            if (!folder.empty() && runnable(folder / name)) return (folder / name).string();
            start = end + 1;
        }
    if (places.configured.empty())
        for (const std::string& program : places.fixed)
            if (runnable(program)) return program;
    return std::nullopt;
}

std::string wineNeeded(const std::string& program, const WinePlaces& places) {
    std::string missing;
    if (!places.configured.empty()) {
        missing = "TARNWICK_WINE names " + places.configured + ", which cannot be run";
    } else {
        missing = "there is no wine or wine64 program on PATH";
        for (const std::string& fixed : places.fixed)
            missing += ", nor " + fixed;
    }
    return "Cannot start " + program + ": Wine is needed to start this Windows program, and " +
           missing +
           ". Install Wine (on Debian: apt install wine) or set TARNWICK_WINE to the "
           "Wine program";
}

StartLine startLine(const LaunchRequest& request) {
    std::error_code ec;
    const fs::path directory = request.workingDirectory.empty()
                                   ? fs::current_path(ec)
                                   : fs::absolute(request.workingDirectory, ec);
    StartLine line;
    line.directory = directory.string();
    const auto found = findProgram(directory, request.program);
    if (!found.program) {
        line.failure = found.failure;
        return line;
    }
    const fs::path& program = *found.program;
    if (isWindowsProgram(program)) {
        const WinePlaces places = WinePlaces::current();
        const auto wine = findWine(places);
        if (!wine) {
            line.failure = wineNeeded(program.string(), places);
            return line;
        }
        line.argv.push_back(*wine);
        // Inside a Wine prefix, the program runs in that prefix, where it was installed.
        if (const auto prefix = winePrefixOf(program)) line.winePrefix = prefix->string();
    }
    line.argv.push_back(program.string());
    for (const auto& arg : request.leadingArguments)
        line.argv.push_back(arg);
    for (auto& arg : splitCommandLine(request.arguments))
        line.argv.push_back(std::move(arg));
    return line;
}

LaunchResult launchProgram(const LaunchRequest& request, void*) {
    const StartLine line = startLine(request);
    if (line.argv.empty()) return {false, line.failure};
    const std::vector<std::string> environment =
        line.winePrefix.empty() ? environmentWith({}, {})
                                : environmentWith("WINEPREFIX", line.winePrefix);
    pid_t started = 0;
    if (const int error = spawnDetached(line.argv, line.directory, environment, started))
        return {false, "Cannot start " + line.argv.front() + ": " + std::strerror(error)};
    return {true, {}, started};
}

namespace {
/** The fields of /proc/<pid>/stat after the command's name; empty when there is no such process. */
std::vector<std::string> statFields(std::int64_t processId) {
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')'); // the name may hold blanks and brackets
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}
} // namespace

std::optional<std::uint64_t> processStartTime(std::int64_t processId) {
    if (processId <= 0) return std::nullopt;
    // Field 3 is the state, field 22 the start in clock ticks after boot.
    const std::vector<std::string> fields = statFields(processId);
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
    std::uint64_t ticks = 0;
    const std::string& start = fields[19];
    const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), ticks);
    if (error != std::errc() || end != start.data() + start.size()) return std::nullopt;
    return ticks;
}

namespace {
/** The words of /proc/<pid>/cmdline, at most the first `most`. */
std::vector<std::string> commandLine(std::int64_t processId, std::size_t most) {
    std::ifstream file("/proc/" + std::to_string(processId) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; words.size() < most && std::getline(file, word, '\0');)
        words.push_back(word);
    return words;
}

std::string_view fileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
} // namespace

std::optional<std::uint64_t> serverStartTime(std::int64_t processId, std::string_view program) {
    if (processId <= 1 || processId > std::numeric_limits<pid_t>::max() || program.empty())
        return std::nullopt;
    const auto pid = static_cast<pid_t>(processId);
    struct stat st {};
    if (::getpgid(pid) != pid || ::stat(("/proc/" + std::to_string(processId)).c_str(), &st) != 0 ||
        st.st_uid != ::getuid())
        return std::nullopt;
    const std::vector<std::string> words = commandLine(processId, 2);
    const bool runs = std::ranges::any_of(
        words, [&](const std::string& word) { return fileName(word) == fileName(program); });
    if (!runs) return std::nullopt;
    return processStartTime(processId);
}

void endProcess(std::int64_t processId) {
    if (processId <= 1 || processId > std::numeric_limits<pid_t>::max()) return;
    const auto pid = static_cast<pid_t>(processId);
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL); // all it started, a wrapper's engine too
    ::kill(pid, SIGKILL);
}

bool stillRunning(std::int64_t processId) {
    if (processId <= 0 || ::kill(static_cast<pid_t>(processId), 0) != 0) return errno == EPERM;
    // Ended, but not yet reaped by whoever took it over: a zombie runs no more.
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

} // namespace core
