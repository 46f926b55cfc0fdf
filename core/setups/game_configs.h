#pragma once

#include "core/setups/deathmatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace core {

/** The eight lines of the deathmatch file; deathmatch itself is on the command line. */
std::vector<std::string> deathmatchConfigLines(const DeathmatchOptions& options,
                                               const PlayerSetup& player);

struct EraserBotOptions {
    bool allowClientCommands = true;
    bool showConnectInfo = true;
    bool teamplay = true;
    bool autoSkill = false;
    std::int32_t freeClients = 0;
    std::int32_t playersPerTeam = 4;
    int botCount = 4;
    int skill = 1;
    std::string startMap = "Q2DM1";
};

/** The seventeen lines of the Eraser file. */
std::vector<std::string> eraserConfigLines(const DeathmatchOptions& options,
                                           const EraserBotOptions& bots, const PlayerSetup& player);

/** The six lines of the CTC server's server.cfg. */
std::vector<std::string> ctcServerConfigLines(const DeathmatchOptions& options,
                                              const std::string& startMap);

/** The rules of a Catch the Chicken server, one field per line of ctc.ini. */
struct CtcRules {
    bool smallHealth = true;
    bool bigHealth = false;
    bool armor = false;
    bool invuln = false;
    bool droppable = true;
    bool fragScore = true;
    bool autoStart = true;
    bool stdLog = false;
    bool allowMenu = false;
    bool allowObserver = true;
    bool allowCamera = true;
    bool autoRespawn = true;
    bool randomSpawn = true;
    bool levelCycling = true;
    std::int32_t scoreTime = 10;
    std::int32_t dropTime = 5;
    std::int32_t respawnTime = 10;
    std::int32_t autoRespawnTime = 60;
    std::int32_t feathers = 5;
    int glow = 3;
    std::int32_t motdDuration = 2;
    int teams = 15;
    std::int32_t noTouchDelay = 2;
    std::int32_t maxHoldScore = 2;
    std::int32_t kickback = 10;
};

/** The teams value: Red 1, Blue 2, Yellow 4, Green 8 for each checked colour. */
int ctcTeamsValue(bool red, bool blue, bool yellow, bool green);

/** The twenty-five lines of ctc.ini, each value in column 17. */
std::vector<std::string> ctcIniLines(const CtcRules& rules);

} // namespace core
