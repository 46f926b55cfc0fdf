#include "joining.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/quake2/game_files.h"
#include "hosting.h"

#include <algorithm>

namespace core::servers {

std::optional<std::string> serverGame(const Status& status) {
    const std::string game = status.rule("gamedir");
    if (game.empty()) return std::string("baseq2");
    const bool plain = game.size() <= 32 && std::all_of(game.begin(), game.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-';
                       });
    if (!plain) return std::nullopt;
    return game;
}

bool needsPassword(const Status& status) {
    const std::string needpass = status.rule("needpass");
    return !needpass.empty() && needpass != "0" && (needpass.front() - '0') % 2 == 1;
}

bool serverFull(const Status& status) {
    const int slots = ascii::wholeNumber(status.rule("maxclients")).value_or(0);
    return slots > 0 && status.players.size() >= static_cast<std::size_t>(slots);
}

run_plan::RunPlan joinPlan(const std::string& quake2Folder, const engines::Engine& engine,
                           const std::string& game, const ServerAddress& address,
                           const std::string& password, const engines::System& system) {
    if (engine.dedicated)
        throw Error("The engine chosen in the Quake 2 picker, " + engine.label +
                    ", is a dedicated server and cannot join a game: choose a game engine for "
                    "the Quake 2 folder in the Quake 2 picker");
    const std::string gameFolder = files::inDirectory(quake2Folder, game);
    bool installed = game == "baseq2" || directoryExists(gameFolder);
    for (const auto& home : engines::homeGameFolders(engine, game, system))
        installed = installed || directoryExists(pathText(home));
    if (!installed)
        throw Error("This server plays " + game + ", which is not installed in " + quake2Folder +
                    ".");
    if (std::string problem = settingProblem("password", password); !problem.empty())
        throw Error(problem);

    const LaunchRequest own =
        joinStart(quake2Folder, game, address.text(), password.empty() ? "" : kJoinFile);
    engines::GameStart start = engines::gameStart(engine, own, gameFolder, game, system);
    run_plan::RunPlan plan;
    if (password.empty()) // an earlier join's password is not left for this one
        plan.removed.push_back(files::inDirectory(start.configFolder, kJoinFile));
    if (!password.empty()) {
        if (start.configFolder != gameFolder) plan.folders.push_back(start.configFolder);
        plan.files.push_back({files::inDirectory(start.configFolder, kJoinFile),
                              run_plan::configBytes({"set password \"" + password + "\""}),
                              false, true});
    }
    plan.start = std::move(start.request);
    return plan;
}

} // namespace core::servers
