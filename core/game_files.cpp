/*
 * Recognises game folders on disk: one function finds a subfolder whatever the case of its name,
 * the other tells whether a folder holds the game's program.
 */
#include "game_files.h"

#include "file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace core::files {

std::optional<std::string> subfolderNoCase(const std::string& folder, std::string_view name) {
    namespace fs = std::filesystem;
    const auto same = [](std::string_view a, std::string_view b) {
        // The sizes are compared first because std::equal would otherwise read past the end of a
        // shorter `b`.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values, which a plain char may have, hence
                   // the casts.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator entries(fs::path(folder), fs::directory_options::skip_permission_denied,
                                   ec);
    for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string onDisk = it->path().filename().string();
        std::error_code kind;
        // The first match in listing order wins, and the result carries the spelling found on
        // disk, not the one asked for.
        if (same(onDisk, name) && it->is_directory(kind)) return inDirectory(folder, onDisk);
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
