#pragma once

#include "core/settings/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * The player as every join from the Servers window's side of Tarnwick presents them: a name, a
 * model and skin, a hand and a rate, set in the join's executed file before the game connects.
 * A field left empty leaves the game's own value.
 */
namespace core::servers {

struct PlayerProfile {
    std::string name{};
    std::string skin{};        ///< "model/skin"
    std::optional<int> hand{}; ///< 0 right, 1 left, 2 centre
    std::optional<int> rate{}; ///< bytes a second the server may send

    bool operator==(const PlayerProfile&) const = default;
};

/** The game's server keeps 15 characters of a name. */
inline constexpr std::size_t kLongestPlayerName = 15;
inline constexpr int kLeastRate = 100;
inline constexpr int kMostRate = 1000000;

/**
 * Why the game cannot take `name` as a player's name, read as it reads userinfo: longer than
 * 15 characters, or a quote, backslash, semicolon, control character or a character outside
 * ASCII (the game shows those bytes as its own coloured letters). Empty when it can.
 */
std::string playerNameProblem(std::string_view name);
/** Why the profile cannot be used: its name's problem, a skin not "model/skin", a hand or rate
 *  out of range. Empty when it can. */
std::string profileProblem(const PlayerProfile& profile);

/** The join file's lines for the profile's fields that are set, name first. */
std::vector<std::string> profileLines(const PlayerProfile& profile);

/** The profile kept under SOFTWARE\TARNWICK\Player; a value the checks refuse reads as unset. */
PlayerProfile storedProfile(Registry& registry);
/** Keeps the profile; false when the store refuses. Throws Error with the profile's problem. */
bool saveProfile(Registry& registry, const PlayerProfile& profile);

} // namespace core::servers
