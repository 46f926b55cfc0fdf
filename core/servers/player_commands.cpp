/*
 * Builds console command lines as strings and sends nothing itself. Player addresses go through
 * playerIp before they enter a command or are compared with bans, so banning, lifting a ban and
 * finding banned players agree on one spelling. A refused address or map name throws Error, while
 * a blank message gives nullopt.
 */
#include "player_commands.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "remote_console.h"

#include <algorithm>

namespace core::servers::player_commands {

namespace {
constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // The last blank-free position exists once the first was found: " a b " has them at 1 and 3,
    // so 3 characters are kept.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}
} // namespace

std::string kick(int slot) {
    return "kick " + std::to_string(slot);
}

std::string ban(std::string_view address) {
    const std::string ip = playerIp(address);
    if (ip.empty()) throw Error("This player's address cannot be banned");
    return "sv addip " + ip;
}

// Only text that playerIp gives back unchanged counts, so an address spelled differently from its
// result is refused.
bool isBannedAddress(std::string_view ip) {
    // playerIp reads "ip:port": an address with a port of its own is what it takes apart.
    return !ip.empty() && playerIp(std::string(ip) + ":0") == ip;
}

std::string liftBan(std::string_view ip) {
    if (!isBannedAddress(ip))
        throw Error("\"" + std::string(ip.substr(0, 64)) + "\" is not a banned address");
    return "sv removeip " + std::string(ip);
}

std::vector<int> bannedSlots(const ConsoleStatus& status, const std::vector<std::string>& bans) {
    std::vector<int> slots;
    for (const ConsolePlayer& player : status.players) {
        const std::string ip = playerIp(player.address);
        // An address without an IP never matches, even if bans held an empty entry.
        if (player.slot >= 0 && !ip.empty() &&
            std::find(bans.begin(), bans.end(), ip) != bans.end())
            slots.push_back(player.slot);
    }
    return slots;
}

std::optional<std::string> say(std::string_view text) {
    const std::string_view said = trimmed(text);
    if (said.empty()) return std::nullopt;
    return "say " + std::string(said);
}

std::string changeMap(std::string_view map) {
    const std::string_view name = trimmed(map);
    // Only letters, digits and _-/ : nothing that would start another console command.
    if (!ascii::plainName(name, 64, "_-/"))
        throw Error("\"" + std::string(name.substr(0, 64)) + "\" is not a map's name");
    return "gamemap " + std::string(name);
}

} // namespace core::servers::player_commands
