#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/** One deathmatch rule: the game's dmflags bit, its check box and caption. */
struct DeathmatchFlag {
    unsigned bit;
    const char* name;
    const char* caption;
    bool initiallyChecked;
};

/** The sixteen rules in the order they are tested: left column first, then right. */
inline constexpr std::array<DeathmatchFlag, 16> kDeathmatchFlags{{
    {1, "DF_No_Health", "No Health to be picked up", false},
    {2, "DF_NO_ITEMS", "No Items to be picked up", false},
    {4, "DF_WEAPONS_STAY", "Weapons stay", true},
    {8, "DF_NO_FALLING", "No Falling Damage", true},
    {16, "DF_INSTANT_ITEMS", "Instant Items", true},
    {32, "DF_SAME_LEVEL", "Same Level", false},
    {64, "DF_SKINTEAMS", "Teams by Skin", false},
    {128, "DF_MODELTEAMS", "Teams by Model", false},
    {256, "DF_NO_FRIENDLY_FIRE", "No Friendly Fire", false},
    {512, "DF_SPAWN_FARTHEST", "Spawn Farthest", false},
    {1024, "DF_FORCE_RESPAWN", "Force Respawn", false},
    {2048, "DF_NO_ARMOR", "No Armor to be picked up", false},
    {4096, "DF_ALLOW_EXIT", "Allow Exit", false},
    {8192, "DF_INFINITE_AMMO", "Infinite Ammo", false},
    {16384, "DF_QUAD_DROP", "Drop Quad Damage", false},
    {32768, "DF_FIXED_FOV", "Fixed Field of View", true},
}};

/** The deathmatch options of a setup window, read when its run button is pressed. */
struct DeathmatchOptions {
    std::array<bool, 16> flags{}; ///< in the order of kDeathmatchFlags
    std::int32_t maxClients = 0;
    std::int32_t timeLimit = 0;
    std::int32_t fragLimit = 0;
};

/** A list's value: the position of the picked item, or kNoSelection. */
inline constexpr int kNoSelection = -1;

struct PlayerSetup {
    std::string name;
    int hand = kNoSelection;
    int crosshair = kNoSelection;
};

/** The sum of the bits of the checked rules, 0 to 65535. */
unsigned dmflagsValue(const DeathmatchOptions& options);

/**
 * A number box's value: its text as a signed 32-bit decimal number (leading spaces, an
 * optional sign, digits, -2147483647 to 2147483647); any other text is 0.
 */
std::int32_t numberBoxValue(std::string_view text);

/** The shared configuration lines, each without its line break. */
namespace config_lines {
std::string dmflags(const DeathmatchOptions& options);
std::string deathmatch();
std::string maxClients(const DeathmatchOptions& options);
std::string fragLimit(const DeathmatchOptions& options);
std::string timeLimit(const DeathmatchOptions& options);
std::string map(std::string_view mapName);
std::string name(const PlayerSetup& player);
std::string crosshair(const PlayerSetup& player);
std::string hand(const PlayerSetup& player);
} // namespace config_lines

} // namespace core
