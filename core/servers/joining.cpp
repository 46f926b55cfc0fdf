/*
 * Reads a server's reported settings to tell which game folder and passwords it wants, and plans
 * how an engine joins it. joinPlan() checks the engine, profile and passwords, has joinStart()
 * describe the start for the Quake 2 folder's own program, then has engines::gameStart() adapt
 * that to the chosen engine. Nothing is written or started here: the file, folder and removal are
 * only entries in the returned plan.
 */
#include "joining.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/game_files.h"
#include "hosting.h"

#include <algorithm>

namespace core::servers {

std::optional<std::string> serverGame(const Status& status) {
    const std::string game = status.rule("gamedir");
    if (game.empty()) return std::string("baseq2");
    if (!ascii::plainName(game, 32, "_-")) return std::nullopt;
    return game;
}

bool needsPassword(const Status& status) {
    const std::string needpass = status.rule("needpass");
    // The first digit's parity gives bit 1: "1" and "3" ask players for a password, "2" does not.
    return !needpass.empty() && needpass != "0" && (needpass.front() - '0') % 2 == 1;
}

bool takesSpectators(const Status& status) {
    // A setting that is missing or no whole number counts as 0, so no spectators.
    return ascii::wholeNumber(status.rule("maxspectators")).value_or(0) > 0;
}

bool needsSpectatorPassword(const Status& status) {
    return (ascii::wholeNumber(status.rule("needpass")).value_or(0) & 2) != 0;
}

run_plan::RunPlan joinPlan(const std::string& quake2Folder, const engines::Engine& engine,
                           const std::string& game, const ServerAddress& address,
                           const std::string& password,
                           const std::optional<std::string>& spectatorPassword,
                           const PlayerProfile& player, const engines::System& system) {
    if (engine.dedicated)
        throw Error("The engine chosen in the Quake 2 picker, " + engine.label +
                    ", is a dedicated server and cannot join a game: choose a game engine for "
                    "the Quake 2 folder in the Quake 2 picker");
    if (std::string problem = profileProblem(player); !problem.empty()) throw Error(problem);
    std::vector<std::string> lines = profileLines(player);
    if (!password.empty()) lines.push_back("set password \"" + password + "\"");
    // An empty spectator password still joins as a spectator, without this line; nullopt joins as
    // a player.
    if (spectatorPassword && !spectatorPassword->empty())
        lines.push_back("set spectator \"" + *spectatorPassword + "\"");
    // Both passwords already stand between quotes in `lines`, but a bad one throws before any plan
    // exists.
    for (const auto& [what, text] :
         {std::pair{"password", password}, std::pair{"password", spectatorPassword.value_or("")}})
        if (std::string problem = settingProblem(what, text); !problem.empty())
            throw Error(problem);

    const std::string gameFolder = files::inDirectory(quake2Folder, game);
    const LaunchRequest own =
        joinStart(quake2Folder, game, address.text(), lines.empty() ? "" : kJoinFile,
                  spectatorPassword.has_value());
    engines::GameStart start = engines::gameStart(engine, own, gameFolder, game, system);
    run_plan::RunPlan plan;
    // The file's folder is known only after gameStart(), which may choose another than
    // `gameFolder`.
    const std::string file = files::inDirectory(start.configFolder, kJoinFile);
    if (lines.empty()) { // an earlier join's password or profile is not left for this one
        plan.removed.push_back(file);
    } else {
        if (start.configFolder != gameFolder || !directoryExists(gameFolder))
            plan.folders.push_back(start.configFolder);
        plan.files.push_back({file, run_plan::configBytes(lines), false, true});
    }
    plan.start = std::move(start.request);
    return plan;
}

} // namespace core::servers
