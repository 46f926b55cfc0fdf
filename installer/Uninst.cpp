// The uninstaller shipped as "Uninst.ex_": removes what tarnsetup installed into the folder
// it lies in, with the uninstall entry and the launcher directory that name that folder.
// On Windows it is a window program started from "Apps and features": it asks first and shows
// what it removed in one box; /S removes without asking and prints, for scripts.
#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/installer/autostart.h"
#include "core/installer/installation.h"
#include "core/settings/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string ownFolder(const char* argv0) {
#ifdef _WIN32
    (void)argv0;
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    // In the code page the settings use, never std::filesystem's narrow forms.
    return core::pathText(std::filesystem::path(path).parent_path());
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0);
    return self.parent_path().string();
#endif
}

bool isQuietSwitch(const std::string& option) {
    return option == "/S" || option == "/s";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

#ifdef _WIN32
// A window program has no console: --help and --version print to the one it was started from.
void useParentConsole() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return; // redirected: already there
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    [[maybe_unused]] FILE* o = std::freopen("CONOUT$", "w", stdout);
    [[maybe_unused]] FILE* e = std::freopen("CONOUT$", "w", stderr);
}

std::wstring wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

int box(const std::string& text, UINT kind) {
    return ::MessageBoxW(nullptr, wide(core::install::boxText(text)).c_str(), L"Uninstall Tarnwick",
                         kind | MB_SETFOREGROUND);
}
#endif

// Says what happened: printed for scripts and on Linux, in a box for a Windows user.
void tell(const std::string& text, bool quiet) {
#ifdef _WIN32
    if (!quiet) {
        box(text, MB_ICONINFORMATION);
        return;
    }
#else
    (void)quiet;
#endif
    std::fprintf(stdout, "%s\n", text.c_str());
}

// Says why nothing was uninstalled; a box gives the reason a paragraph of its own.
void tellFailure(const std::string& reason, bool quiet) {
#ifdef _WIN32
    if (!quiet) {
        box("Tarnwick was not uninstalled.\n\n" + reason + ".", MB_ICONERROR);
        return;
    }
#else
    (void)quiet;
#endif
    std::fprintf(stderr, "Tarnwick was not uninstalled: %s.\n", reason.c_str());
}

// Whether the user wants Tarnwick removed from `folder`; a quiet run does not ask.
bool confirmed(const std::string& folder, bool quiet) {
#ifdef _WIN32
    if (!quiet)
        return box("Remove Tarnwick from " + folder + "?",
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
#else
    (void)folder, (void)quiet;
#endif
    return true;
}

} // namespace

/** The run a command line asks for: an answer and its exit code, or an uninstallation. */
struct Request {
    std::optional<int> exitCode;
    bool quiet = false;
};

// --help and --version, as the other two programs answer them; /S uninstalls without asking.
Request commandLine(int argc, char** argv) {
    if (argc < 2) return {};
    const std::string option = argv[1];
    if (argc == 2 && isQuietSwitch(option)) return {std::nullopt, true};
#ifdef _WIN32
    useParentConsole();
#endif
    if (argc == 2 && (option == "-h" || option == "--help"))
        std::printf("Usage: Uninst [options]\n"
                    "Removes the Tarnwick installation in the folder it lies in, when the settings "
                    "name that folder.\n\nOptions:\n"
                    "  /S             Remove without asking, and print what was removed.\n"
                    "  -h, --help     Show this help and end.\n"
                    "  -v, --version  Show the version and end.\n");
    else if (argc == 2 && (option == "-v" || option == "--version"))
        std::printf("Uninst %s\n", TARNWICK_VERSION);
    else {
        std::fprintf(stderr, "Uninst: Unexpected argument '%s'.\nTry 'Uninst --help'.\n",
                     argc == 2 ? argv[1] : argv[2]);
        return {2};
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {0};
    std::fprintf(stderr, "Uninst: cannot write the answer: %s\n", std::strerror(errno));
    return {1};
}

int main(int argc, char** argv) {
    core::ignoreFileSizeSignal();
    const Request request = commandLine(argc, argv);
    if (request.exitCode) return *request.exitCode;
    try {
        core::pinSettingsFile();
        const std::string folder = ownFolder(argv[0]);
        const auto registry = core::systemRegistry();
        // Another installation's uninstaller says so before it asks anything.
        if (const std::string reason = core::install::notRegisteredReason(*registry, folder);
            !reason.empty()) {
            tellFailure(reason, request.quiet);
            return 1;
        }
        if (!confirmed(folder, request.quiet)) return 1602; // the user's cancel, as Windows says it
        auto removal = core::install::uninstall(*registry, folder);
        const auto user = core::launcherRegistry(); // the user's own: the demos, the login start
#ifdef _WIN32
        removal.demoFileType = core::install::removeDemoFileType(*user, folder);
#endif
        removal.startAtLogin = core::install::removeStartAtLogin(
            *user, core::files::inDirectory(folder, "Tarnwick.exe"));
        tell(joined(core::install::removalReport(removal, folder)), request.quiet);
        return 0;
    } catch (const std::exception& e) {
        tellFailure(e.what(), request.quiet);
    } catch (...) {
        tellFailure("unexpected error", request.quiet);
    }
    return 1;
}
