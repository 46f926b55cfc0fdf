/*
 * Builds the ordered list of places to search on Windows, from the registry and the fixed drives.
 * Steam's registry values become Steam places, whose library lists are read later by the search.
 * Uninstall entries that name Quake II give folders searched one level deep, and the usual folders
 * and the root of each fixed drive follow. A registry value that cannot be read comes back as
 * empty text and adds no place. The list does not depend on the Environment passed in.
 */
#include "core/quake2/found_installations.h"

#include "core/ascii.h"
#include "core/files/file.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>

namespace core::installations {

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the value is missing, is not text or does not fit the buffer.
// Expandable text is returned with its %NAME% parts unexpanded.
std::string registryText(HKEY root, const std::string& key, const char* name) {
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    if (::RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                       nullptr, data, &size) != ERROR_SUCCESS)
        return {};
    return data;
}

std::vector<std::string> subkeys(HKEY root, const std::string& key) {
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces size with the length of the name it stored, so the full capacity has
        // to be set again for each entry.
        DWORD size = sizeof name;
        // Running out of subkeys ends the loop the same way as an error does; the names read so
        // far are kept.
        if (::RegEnumKeyExA(opened, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    ::RegCloseKey(opened);
    return names;
}

// "Quake II" or "Quake 2" as words: not "Quake III", not "Quake 25".
bool namesQuake2(const std::string& displayName) {
    const std::string name = ascii::lower(displayName);
    for (const std::string word : {"quake ii", "quake 2"})
        for (auto at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            // In "Quake III" the match "quake ii" is followed by another "i" and is refused; in
            // "Quake II: Demo" a colon follows and it counts.
            if (end == name.size() || !std::isalnum(static_cast<unsigned char>(name[end])))
                return true;
        }
    return false;
}

// The folders that uninstall entries naming Quake II give as where they are installed.
std::vector<fs::path> uninstallFolders() {
    std::vector<fs::path> folders;
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string uninstall32 =
        "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // 64-bit Windows keeps the entries of 32-bit programs under WOW6432Node, so both machine keys
    // are read. A key that does not exist just has no subkeys.
    for (const auto& [root, key] :
         {std::pair{HKEY_LOCAL_MACHINE, uninstall}, std::pair{HKEY_LOCAL_MACHINE, uninstall32},
          std::pair{HKEY_CURRENT_USER, uninstall}})
        for (const auto& entry : subkeys(root, key)) {
            const std::string path = key + "\\" + entry;
            if (!namesQuake2(registryText(root, path, "DisplayName"))) continue;
            std::string folder = registryText(root, path, "InstallLocation");
            if (folder.empty()) { // else the folder of its icon, "C:\Quake2\quake2.exe,0"
                const std::string icon = registryText(root, path, "DisplayIcon");
                // The text is cut at the first comma, and the parent of "C:\Quake2\quake2.exe" is
                // "C:\Quake2". Without a comma, find gives npos and the whole text is used;
                // without an icon the folder stays empty and the entry is dropped.
                folder = pathText(toPath(icon.substr(0, icon.find(','))).parent_path());
            }
            if (!folder.empty()) folders.push_back(toPath(folder));
        }
    return folders;
}

} // namespace

Environment Environment::current() {
    Environment environment;
    if (const char* profile = std::getenv("USERPROFILE")) environment.home = toPath(profile);
    return environment;
}

std::vector<Place> installationPlaces(const Environment&) {
    std::vector<Place> places;
    for (const std::string& steam :
         {registryText(HKEY_CURRENT_USER, "Software\\Valve\\Steam", "SteamPath"),
          registryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"),
          registryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Valve\\Steam", "InstallPath")})
        if (!steam.empty()) places.push_back(steamPlace(toPath(steam), "Steam"));
    for (auto& folder : uninstallFolders())
        places.push_back({std::move(folder), "Uninstall entry", 1});

    const DWORD drives = ::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Bit 0 stands for A:, so a mask of binary 1100 means that C: and D: exist.
        if (!(drives & (1u << (letter - 'A')))) continue;
        const std::string root = std::string(1, letter) + ":\\";
        if (::GetDriveTypeA(root.c_str()) != DRIVE_FIXED) continue;
        const std::string where = std::string("Drive ") + letter + ":";
        for (const char* folder : {"Program Files (x86)", "Program Files", "Games"})
            places.push_back({toPath(root) / folder, where, 2});
        // One level below the root is enough to find a folder such as C:\Quake2.
        places.push_back({toPath(root), where, 1});
    }
    return places;
}

} // namespace core::installations
