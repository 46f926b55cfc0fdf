#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** Where Quake 2 installations live on this computer. Informs only; stores nothing. */
namespace core::installations {

/** How the list names a folder holding only the 2023 release's data, which no engine runs. */
inline const std::string kRereleaseOnly = "2023 release only";

/**
 * A Quake 2 folder (the game's program or its data), and where it was found ("Wine prefix",
 * "Steam"...); a folder of the 2023 release alone is found too, its `where` ending in
 * kRereleaseOnly.
 */
struct Found {
    std::string folder;
    std::string where;
    bool operator==(const Found&) const = default;
};

/** A folder to search and how many levels below it, with the name of the place it is. */
struct Place {
    std::filesystem::path folder;
    std::string where;
    int depth = 0; ///< 0: the folder itself only
    /**
     * A Steam installation: when the search reaches it, it reads the installation's lists of
     * libraries and searches each library's `steamapps/common` in its place.
     */
    bool steamRoot = false;
};

/**
 * What one scan may cost at most, so a huge or odd home never holds it up for long: every
 * kind of work it does is counted, and memory follows from the counts.
 */
struct Limits {
    std::size_t folders = 20000;          ///< folders looked at, over all places
    std::chrono::milliseconds time{3000}; ///< from the start, reading Steam's lists included
    std::size_t places = 4096;            ///< places searched, libraries of Steam lists included
    std::size_t entriesPerFolder = 4096;  ///< entries read from one folder's listing
};

/**
 * Searches the places in order, each breadth first to its depth. Each folder holding the
 * Quake 2 program is reported once, with the first place that reached it, and is not searched
 * below. Symbolic links are followed, but no folder is entered twice (so a link loop ends);
 * a folder that cannot be read, a Steam list that is not one, and a place that fails in any
 * other way are skipped.
 */
std::vector<Found> searchPlaces(const std::vector<Place>& places, const Limits& limits = {});

/** One Steam installation to search: each of its libraries' `steamapps/common`. */
Place steamPlace(const std::filesystem::path& steamRoot, const std::string& where);

/** The usual install folders inside one Wine prefix's `drive_c`, its Steam included. */
std::vector<Place> winePrefixPlaces(const std::filesystem::path& prefix);

/** What the Linux places depend on; tests give a fake home. */
struct Environment {
    std::filesystem::path home;
    std::filesystem::path dataHome;   ///< $XDG_DATA_HOME, else home/.local/share
    std::filesystem::path winePrefix; ///< $WINEPREFIX; may be empty
    /** The distributions' data folders (/usr/share/games/quake2...); none unless given. */
    std::vector<std::filesystem::path> systemDataFolders;
    /** This process's environment. */
    static Environment current();
};

/**
 * Where installations live. Linux: the data folders of the distributions and of the engines'
 * homes, the Wine prefixes ($WINEPREFIX, ~/.wine and those kept by winetricks, Bottles and
 * PlayOnLinux), the Steam libraries of native and Flatpak Steam, and ~/Games. Windows: the Steam
 * libraries named by the registry, the uninstall entries that name Quake II, and the usual folders
 * on each fixed drive.
 */
std::vector<Place> installationPlaces(const Environment& environment);

/**
 * A modification's folder below a Quake 2 folder: the subfolder `name`, in any letter case,
 * when it holds `marker`.
 */
std::optional<std::string> modificationFolder(const std::string& quake2Folder,
                                              std::string_view name, std::string_view marker);

/** Every installation found in the usual places; never throws. */
std::vector<Found> findQuake2(const Environment& environment = Environment::current(),
                              const Limits& limits = {});

} // namespace core::installations
