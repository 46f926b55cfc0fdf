/*
 * Finds a game folder by name in any letter case and tells whether a folder holds the game's
 * program.
 */
#include "core/files/game_files.h"

#include "core/ascii.h"
#include "core/files/file.h"

#include <filesystem>

namespace core::files {

std::optional<std::string> subfolderNoCase(const std::string& folder, std::string_view name) {
    namespace fs = std::filesystem;
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator entries(toPath(folder), fs::directory_options::skip_permission_denied,
                                   ec);
    // The first match in directory order wins. A folder that cannot be opened sets ec, so the loop
    // is skipped and the answer is nullopt, the same as for no match.
    for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string onDisk = pathText(it->path().filename());
        std::error_code kind;
        if (ascii::equalsNoCase(onDisk, name) && it->is_directory(kind))
            return inDirectory(folder, onDisk);
    }
    return std::nullopt;
}

bool holdsQuake2(const std::string& folder) {
#ifdef _WIN32
    return fileExists(inDirectory(folder, "quake2.exe"));
#else
    // On Linux the native game program counts too.
    return fileExists(inDirectory(folder, "quake2.exe")) ||
           fileExists(inDirectory(folder, "quake2"));
#endif
}

} // namespace core::files
