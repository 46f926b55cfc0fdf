#pragma once

#include "core/quake2/engines.h"
#include "core/quake2/maps.h"
#include "core/quake2/player_skins.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/**
 * A Quake 2 folder as an engine plays one of its games: the folders the engine reads for that
 * game, in the order it reads them, and what they offer (maps, player skins). Every reader of
 * "what does this installation have" goes through here, so that each finds the same folders
 * by the same file-name rules.
 */
namespace core::quake2 {

struct Installation {
    std::string folder;          ///< the Quake 2 folder, where the game's data is
    engines::Engine engine;      ///< the engine that plays
    std::string game = "baseq2"; ///< the game folder: baseq2, or a modification's ("eraser")
};

/** The game folder a game is played in: "baseq2" for the game itself (no name). */
std::string gameFolderName(std::string_view game);

/**
 * The game folder `game` below `folder` as the engines find it: in any letter case, as
 * `folder`, a separator and the name as it stands on disk; nullopt when there is none.
 */
std::optional<std::string> gameFolderIn(const std::string& folder, std::string_view game);

/**
 * The existing folders the engine reads for the game, in its order: the engine's home game
 * folder (~/.yq2/<game>, ~/.q2pro/<game>), the Quake 2 folder's, then, for a modification, the
 * home's baseq2 and the Quake 2 folder's baseq2, where the engine falls back.
 */
std::vector<std::string> readFolders(const Installation& installation,
                                     const engines::System& system = engines::System::current());

/**
 * Whether the game is there to be played: baseq2 always; a modification when its folder is in
 * the Quake 2 folder or the engine's home.
 */
bool hasGame(const Installation& installation,
             const engines::System& system = engines::System::current());

/**
 * The maps the engine finds for the game, within maps::installationMaps's bounds: unreadable
 * when the Quake 2 folder has no baseq2.
 */
maps::InstallationMaps maps(const Installation& installation,
                            const engines::System& system = engines::System::current());

/**
 * The maps a list of servers is marked by, read once for all its rows: baseq2's as the
 * engine finds them, and the names of the game folders the installation has (in the Quake 2
 * folder and the engine's home). `installation`'s game is not used.
 */
maps::BaseMaps baseMaps(const Installation& installation,
                        const engines::System& system = engines::System::current());

/** The maps of the game's own folders alone (the home's and the Quake 2 folder's), no baseq2. */
std::set<std::string> gameOwnMaps(const Installation& installation,
                                  const engines::System& system = engines::System::current());

/** The player skins the game offers: baseq2's, the Quake 2 folder's before the home's. */
std::vector<skins::PlayerSkin> skins(const Installation& installation,
                                     const engines::System& system = engines::System::current());

} // namespace core::quake2
