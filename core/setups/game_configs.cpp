/*
 * Builds the lines of the configuration files for deathmatch, Eraser and Catch the Chicken games
 * from the options structures. Lines common to several games come from config_lines, while the
 * local helpers pad the keys of the others to a fixed width. Each builder returns its lines in
 * file order without line breaks and writes nothing itself. The map line follows the rule lines in
 * all three game files, and has to stay there because Quake 2 applies latched variables such as
 * maxclients when a server starts.
 */
#include "core/setups/game_configs.h"

namespace core {

namespace {
std::string flag(bool on) {
    return on ? "1" : "0";
}

// The Eraser switches: key padded so that the value stands in column 33.
std::string eraserLine(std::string key, const std::string& value) {
    // resize also shortens: a key over 32 characters would lose its end. The longest one used,
    // "set bot_allow_client_commands", has 29.
    key.resize(32, ' ');
    return key + value;
}

// A ctc.ini line: key padded to 16 characters, the value in column 17.
std::string iniLine(std::string key, const std::string& value) {
    // "droptime" with 5 becomes the key, 8 spaces and the 5. The longest key, "autorespawntime",
    // has 15 characters and keeps a single space; one of 16 would run into its value.
    key.resize(16, ' ');
    return key + value;
}
} // namespace

std::vector<std::string> deathmatchConfigLines(const DeathmatchOptions& options,
                                               const PlayerSetup& player) {
    using namespace config_lines;
    // The map is fixed here, unlike in the other two files, where the caller chooses it.
    return {dmflags(options), maxClients(options), fragLimit(options), timeLimit(options),
            map("q2dm1"),     name(player),        crosshair(player),  hand(player)};
}

std::vector<std::string> eraserConfigLines(const DeathmatchOptions& options,
                                           const EraserBotOptions& bots,
                                           const PlayerSetup& player) {
    using namespace config_lines;
    // Only the first five lines are padded by eraserLine; players_per_team is set off by two tabs
    // and the other bot lines by one space.
    return {
        eraserLine("set bot_allow_client_commands", flag(bots.allowClientCommands)),
        eraserLine("set bot_show_connect_info", flag(bots.showConnectInfo)),
        eraserLine("set teamplay", flag(bots.teamplay)),
        eraserLine("set bot_auto_skill", flag(bots.autoSkill)),
        eraserLine("set bot_free_clients", std::to_string(bots.freeClients)),
        "set players_per_team\t\t" + std::to_string(bots.playersPerTeam),
        dmflags(options),
        deathmatch(),
        maxClients(options),
        "set bot_num " + std::to_string(bots.botCount),
        "set bot_skill " + std::to_string(bots.skill),
        fragLimit(options),
        timeLimit(options),
        map(bots.startMap),
        name(player),
        crosshair(player),
        hand(player),
    };
}

std::vector<std::string> ctcServerConfigLines(const DeathmatchOptions& options,
                                              const std::string& startMap) {
    using namespace config_lines;
    // There are no name, crosshair or hand lines, so no PlayerSetup is needed.
    return {dmflags(options),   deathmatch(),       maxClients(options),
            fragLimit(options), timeLimit(options), map(startMap)};
}

int ctcTeamsValue(bool red, bool blue, bool yellow, bool green) {
    // Each colour has its own bit, so every combination gives a different sum: red and yellow make
    // 5, all four make 15, the default of CtcRules::teams.
    return (red ? 1 : 0) + (blue ? 2 : 0) + (yellow ? 4 : 0) + (green ? 8 : 0);
}

std::vector<std::string> ctcIniLines(const CtcRules& r) {
    using std::to_string;
    // Switches are written as 1 or 0 and the rest as decimal numbers, with no range check, so
    // values must be valid when they arrive.
    return {
        iniLine("smallhealth", flag(r.smallHealth)),
        iniLine("bighealth", flag(r.bigHealth)),
        iniLine("armor", flag(r.armor)),
        iniLine("invuln", flag(r.invuln)),
        iniLine("droppable", flag(r.droppable)),
        iniLine("fragscore", flag(r.fragScore)),
        iniLine("autostart", flag(r.autoStart)),
        iniLine("stdlog", flag(r.stdLog)),
        iniLine("allowmenu", flag(r.allowMenu)),
        iniLine("allowobserver", flag(r.allowObserver)),
        iniLine("allowcamera", flag(r.allowCamera)),
        iniLine("autorespawn", flag(r.autoRespawn)),
        iniLine("randomspawn", flag(r.randomSpawn)),
        iniLine("levelcycling", flag(r.levelCycling)),
        iniLine("scoretime", to_string(r.scoreTime)),
        iniLine("droptime", to_string(r.dropTime)),
        iniLine("respawntime", to_string(r.respawnTime)),
        iniLine("autorespawntime", to_string(r.autoRespawnTime)),
        iniLine("feathers", to_string(r.feathers)),
        iniLine("glow", to_string(r.glow)),
        iniLine("motdduration", to_string(r.motdDuration)),
        iniLine("teams", to_string(r.teams)),
        iniLine("notouchdelay", to_string(r.noTouchDelay)),
        iniLine("maxholdscore", to_string(r.maxHoldScore)),
        iniLine("kickback", to_string(r.kickback)),
    };
}

} // namespace core
