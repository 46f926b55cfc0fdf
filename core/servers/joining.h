#pragma once

#include "address.h"
#include "core/quake2/engines.h"
#include "core/launch/run_plan.h"
#include "status.h"

#include <optional>
#include <string>

/** Joining a server that the Servers window found, with the engine chosen for Quake 2. */
namespace core::servers {

/** The file a join's password goes into, executed before the engine connects. */
inline const std::string kJoinFile = "tarnwick_join.cfg";

/**
 * The game folder a server plays: its `gamedir` setting, `baseq2` when it sends none; nullopt
 * for a name no folder of the game has (only letters, digits, `_` and `-`, at most 32).
 */
std::optional<std::string> serverGame(const Status& status);

/** Whether the server asks players for a password (`needpass`). */
bool needsPassword(const Status& status);
/** Whether every slot is taken: as many players as its readable maxclients (above 0). */
bool serverFull(const Status& status);

/**
 * What joining `address` with `engine` does: the password (if any) written into kJoinFile,
 * whose owner alone may read it, and the engine started with `+set game` for a modification,
 * `+exec` of that file and `+connect host:port`; the password never goes on the command line.
 * Throws Error when the engine is a dedicated server, the game is not installed in the Quake 2
 * folder or the engine's home, or the password would break its line.
 */
run_plan::RunPlan joinPlan(const std::string& quake2Folder, const engines::Engine& engine,
                           const std::string& game, const ServerAddress& address,
                           const std::string& password,
                           const engines::System& system = engines::System::current());

} // namespace core::servers
