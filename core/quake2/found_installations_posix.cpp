/*
 * Lists the places on a POSIX system where a Quake 2 folder may lie, as candidates that need not
 * exist. The surroundings are first read into a plain Environment value; the list is then built
 * from that value and from listings of the folders that hold Wine prefixes. Prefixes are gathered
 * early, but their places join the list after the data folders and the Steam folders.
 */
#include "core/quake2/found_installations.h"

#include "core/files/user_folders.h"
#include "core/quake2/system_places.h"

#include <algorithm>
#include <cstdlib>

namespace core::installations {

namespace fs = std::filesystem;

namespace {

// The folders right below `folder` (the prefixes a Wine front end keeps), sorted by name; a
// few dozen at most, read from a bounded part of the listing.
std::vector<fs::path> subfolders(const fs::path& folder) {
    // A missing folder sets `ec`, so the loop does not start and the result is empty.
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, ec);
    std::size_t read = 0;
    for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind)) found.push_back(it->path());
        if (found.size() == 64 || ++read == 4096) break; // as many as the search could take
    }
    // A directory listing has no defined order, so the paths are sorted to put the prefixes in a
    // stable one.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

Environment Environment::current() {
    Environment environment;
    environment.home = user_folders::home();
    environment.dataHome = user_folders::dataHome();
    // getenv gives null for an unset variable, and a path cannot be built from null. winePrefix
    // then stays empty and installationPlaces leaves it out.
    if (const char* prefix = std::getenv("WINEPREFIX")) environment.winePrefix = prefix;
    environment.systemDataFolders = system_places::current().dataFolders;
    return environment;
}

std::vector<Place> installationPlaces(const Environment& env) {
    const fs::path& home = env.home;
    const fs::path flatpak = home / ".var" / "app";

    std::vector<fs::path> prefixes;
    if (!env.winePrefix.empty()) prefixes.push_back(env.winePrefix);
    prefixes.push_back(home / ".wine");
    for (const fs::path& kept :
         {env.dataHome / "wineprefixes", env.dataHome / "bottles" / "bottles",
          flatpak / "com.usebottles.bottles" / "data" / "bottles" / "bottles",
          home / ".PlayOnLinux" / "wineprefix"})
        for (auto& prefix : subfolders(kept))
            prefixes.push_back(std::move(prefix));

    std::vector<Place> places;
    std::vector<fs::path> dataFolders = env.systemDataFolders;
    dataFolders.insert(dataFolders.end(), {home / ".yq2", home / ".q2pro"});
    for (const fs::path& data : dataFolders)
        places.push_back({data, "Data folder", 0});
    for (const fs::path& steam : {home / ".steam" / "steam", home / ".steam" / "root",
                                  env.dataHome / "Steam", home / ".local" / "share" / "Steam"})
        places.push_back(steamPlace(steam, "Steam"));
    for (const fs::path& steam :
         {flatpak / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
          flatpak / "com.valvesoftware.Steam" / "data" / "Steam"})
        places.push_back(steamPlace(steam, "Steam (Flatpak)"));
    for (const auto& prefix : prefixes)
        for (auto& place : winePrefixPlaces(prefix))
            places.push_back(std::move(place));
    places.push_back({home / "Games", "Games folder", 4});
    return places;
}

} // namespace core::installations
