#include "core/files/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace core::user_folders {

namespace {
// An XDG folder from the environment, else its default below the home folder.
std::filesystem::path fromEnvironment(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    return set && *set ? std::filesystem::path(set) : home() / fallback;
}
} // namespace

std::filesystem::path home() {
    if (const char* set = std::getenv("HOME"); set && *set) return set;
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

std::filesystem::path configHome() {
    return fromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataHome() {
    return fromEnvironment("XDG_DATA_HOME", ".local/share");
}

} // namespace core::user_folders
