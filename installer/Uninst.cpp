// The uninstaller shipped as "Uninst.ex_": removes what tarnsetup installed into the folder
// it lies in, with the uninstall entry and the launcher directory that name that folder.
#include "core/installation.h"
#include "core/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::string ownFolder(const char* argv0) {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::string(path, n)).parent_path().string();
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0);
    return self.parent_path().string();
#endif
}
} // namespace

// --help and --version, as the other two programs answer them; nullopt to uninstall.
std::optional<int> commandLine(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string option = argv[1];
    if (argc == 2 && (option == "-h" || option == "--help"))
        std::printf("Usage: Uninst [options]\n"
                    "Removes the Tarnwick installation in the folder it lies in, when the settings "
                    "name that folder.\n\nOptions:\n"
                    "  -h, --help     Show this help and end.\n"
                    "  -v, --version  Show the version and end.\n");
    else if (argc == 2 && (option == "-v" || option == "--version"))
        std::printf("Uninst %s\n", TARNWICK_VERSION);
    else {
        std::fprintf(stderr, "Uninst: Unexpected argument '%s'.\nTry 'Uninst --help'.\n",
                     argc == 2 ? argv[1] : argv[2]);
        return 2;
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "Uninst: cannot write the answer: %s\n", std::strerror(errno));
    return 1;
}

int main(int argc, char** argv) try {
    if (const auto exitCode = commandLine(argc, argv)) return *exitCode;
    core::pinSettingsFile();
    const std::string folder = ownFolder(argv[0]);
    const auto registry = core::systemRegistry();
    const auto removal = core::install::uninstall(*registry, folder);
    for (const auto& file : removal.files)
        std::printf("Removed %s\n", file.c_str());
    if (removal.folder) std::printf("Removed the folder %s\n", folder.c_str());
    if (removal.uninstallEntry) std::printf("Removed the uninstall entry\n");
    if (removal.launcherDirectory) std::printf("Removed the launcher directory setting\n");
    if (removal.menuEntry) std::printf("Removed the menu entry\n");
    if (removal.shortcut) std::printf("Removed the Start menu shortcut\n");
    for (const auto& rest : removal.atRestart)
        std::printf("Windows removes %s when it restarts\n", rest.c_str());
    std::printf("Tarnwick is uninstalled.\n");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "Tarnwick was not uninstalled: %s.\n", e.what());
    return 1;
} catch (...) {
    std::fprintf(stderr, "Tarnwick was not uninstalled: unexpected error.\n");
    return 1;
}
