#pragma once

#include "core/quake2/packs.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/**
 * The maps a Quake 2 installation offers: `maps/<name>.bsp` files in a game folder and entries
 * of that name in its packs. Names compare without regard to case, as the game finds them.
 * Informs only: nothing here changes what the launcher writes or starts.
 */
namespace core::maps {

/** What one pack's directory holds: its map names (lower case), or why it was skipped. */
struct PackMaps {
    std::vector<std::string> names;
    std::string problem;     ///< empty for a sound pack
    std::uint32_t entries{}; ///< directory entries read
};

using packs::kMaxPackEntries;
using packs::ReadAt;
/** The entries read from all packs of an installation, and the map names it keeps, at most. */
inline constexpr std::uint32_t kMaxEntriesRead = 1u << 20;
inline constexpr std::size_t kMaxMapNames = 1u << 16;

/**
 * Reads the map names from the directory of a pack of `size` bytes (packs::readDirectory);
 * never the files it holds. A damaged pack gives its problem and no names.
 */
PackMaps readPackMaps(std::uint64_t size, const ReadAt& readAt,
                      std::uint32_t maxEntries = kMaxPackEntries);
/**
 * The same for a pack file on disk: a regular file, checked on the open file (a FIFO put in
 * its place is never waited on).
 */
PackMaps readPackMaps(const std::string& packFile, std::uint32_t maxEntries = kMaxPackEntries);

/** The maps a game folder offers, with notes on packs that were skipped. */
struct InstallationMaps {
    /** False when the installation could not be read at all: the checks then stay silent. */
    bool readable = false;
    std::set<std::string> names; ///< lower case
    std::vector<std::string> notes;

    bool has(std::string_view name) const;
};

/**
 * The maps that the game finds for a game folder below the Quake 2 folder: those of `game`
 * (a modification's folder name such as "eraser", or empty) together with those of `baseq2`,
 * each from its `maps` folder and its packs pak0.pak to pak9.pak. At most kMaxEntriesRead
 * directory entries are read over all packs and kMaxMapNames names kept; a pack beyond that
 * is noted and skipped. `moreGameFolders` (an engine's home game folders) add theirs.
 */
InstallationMaps installationMaps(const std::string& quake2Folder, std::string_view game = {},
                                  const std::vector<std::string>& moreGameFolders = {});

/**
 * The maps a Servers window marks rows by, read once and shared by every row: baseq2's (the
 * engine falls back to it for every game) and the names of the game folders the installation
 * has, lower case, at most kMostGameFolders. `homes` are the engine's home folders (~/.yq2),
 * which hold game folders of their own; `homeBase` their baseq2 folders.
 */
struct BaseMaps {
    bool readable = false;
    std::set<std::string> names;
    std::set<std::string> games;
};
constexpr std::size_t kMostGameFolders = 256;
BaseMaps baseMaps(const std::string& quake2Folder, const std::vector<std::string>& homes,
                  const std::vector<std::string>& homeBase);
/** The maps of one game folder alone (below the Quake 2 folder and `homeFolders`), no baseq2. */
std::set<std::string> gameOwnMaps(const std::string& quake2Folder, std::string_view game,
                                  const std::vector<std::string>& homeFolders);

/** The map names of a map cycle's text: one per line, blank lines skipped, spaces trimmed. */
std::vector<std::string> cycleMaps(std::string_view cycleText);

/** The names that the installation lacks, in their order; none when it could not be read. */
std::vector<std::string> missingMaps(const InstallationMaps& maps,
                                     const std::vector<std::string>& names);

} // namespace core::maps
