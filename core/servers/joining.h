#pragma once

#include "address.h"
#include "core/launch/run_plan.h"
#include "core/quake2/engines.h"
#include "player_profile.h"
#include "status.h"

#include <optional>
#include <string>

/** Joining a server that the Servers window found, with the engine chosen for Quake 2. */
namespace core::servers {

/** The file a join's password and profile go into, executed before the engine connects. */
inline const std::string kJoinFile = "tarnwick_join.cfg";

/**
 * The game folder a server plays: its `gamedir` setting, `baseq2` when it sends none; nullopt
 * for a name no folder of the game has (only letters, digits, `_` and `-`, at most 32).
 */
std::optional<std::string> serverGame(const Status& status);

/** Whether the server asks players for a password (`needpass` bit 1). */
bool needsPassword(const Status& status);
/** Whether the server takes spectators (`maxspectators` above 0). */
bool takesSpectators(const Status& status);
/** Whether the server asks spectators for a password (`needpass` bit 2). */
bool needsSpectatorPassword(const Status& status);

/**
 * What joining `address` with `engine` does: the password (if any) written into kJoinFile,
 * whose owner alone may read it, and the engine started with `+set game` for a modification,
 * `+exec` of that file and `+connect host:port`; the password never goes on the command line.
 * With a `spectatorPassword` (empty: the server asks none) it joins as a spectator: `+set
 * spectator 1`, and the file sets `spectator` to the password, which is how the game's server
 * reads a spectator's password. The `player` profile's lines come first in the file. Throws
 * Error when the engine is a dedicated server, a password would break its line or the
 * profile has a problem.
 */
run_plan::RunPlan joinPlan(const std::string& quake2Folder, const engines::Engine& engine,
                           const std::string& game, const ServerAddress& address,
                           const std::string& password,
                           const std::optional<std::string>& spectatorPassword = std::nullopt,
                           const PlayerProfile& player = {},
                           const engines::System& system = engines::System::current());

} // namespace core::servers
