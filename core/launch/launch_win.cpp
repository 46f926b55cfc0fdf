#include "core/launch/launch.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include <string>

namespace core {

// The shell finds programs itself; nothing to pin on Windows.
void pinWineProgram() {}

namespace {
// One argument as the C runtime splits it back: quoted when it holds a blank or a quote.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}
} // namespace

LaunchResult launchProgram(const LaunchRequest& request, void* ownerWindow) {
    std::string arguments;
    for (const auto& argument : request.leadingArguments)
        arguments += quoted(argument) + " ";
    arguments += request.arguments;
    // Texts are passed whole, also beyond 79 characters; an empty argument text goes as an
    // empty string, not as a null pointer.
    // The shell's own open, as ShellExecuteA does it, with the started process kept: a game
    // that read a password file is watched, and the file goes when the game has ended.
    SHELLEXECUTEINFOA shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NOCLOSEPROCESS;
    shell.hwnd = static_cast<HWND>(ownerWindow);
    shell.lpFile = request.program.c_str();
    shell.lpParameters = arguments.c_str();
    shell.lpDirectory = request.workingDirectory.c_str();
    shell.nShow = SW_SHOWNORMAL;
    const bool started = ::ShellExecuteExA(&shell) != FALSE;
    std::int64_t processId = 0;
    if (shell.hProcess) {
        processId = static_cast<std::int64_t>(::GetProcessId(shell.hProcess));
        ::CloseHandle(shell.hProcess);
    }
    return {started, {}, processId}; // the shell tells the user itself why a start failed
}

bool stillRunning(std::int64_t processId) {
    if (processId <= 0) return false; // a document opened, or a process not told
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (!process) return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

std::optional<std::uint64_t> processStartTime(std::int64_t processId) {
    if (processId <= 0) return std::nullopt;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                         static_cast<DWORD>(processId));
    if (!process) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    const bool known = ::GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    ::CloseHandle(process);
    if (!running || !known) return std::nullopt;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::optional<std::uint64_t> serverStartTime(std::int64_t processId, std::string_view program) {
    if (processId <= 4 || program.empty()) return std::nullopt; // 0 and 4: the system's own
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (!process) return std::nullopt;
    char image[MAX_PATH * 2] = {};
    DWORD size = sizeof image;
    const bool named = ::QueryFullProcessImageNameA(process, 0, image, &size) != 0;
    ::CloseHandle(process);
    if (!named) return std::nullopt;
    const std::string_view path(image, size);
    const std::string_view name = path.substr(path.find_last_of("\\/") + 1);
    const std::string_view wanted = program.substr(program.find_last_of("\\/") + 1);
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Started as "q2ded" or "q2ded.exe": the file is the .exe either way.
    if (lower(name) != lower(wanted) && lower(name) != lower(wanted) + ".exe") return std::nullopt;
    return processStartTime(processId);
}

void endProcess(std::int64_t processId) {
    if (processId <= 4) return;
    if (const HANDLE process =
            ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId))) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

} // namespace core
