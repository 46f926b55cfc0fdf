#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote_console.h"

/**
 * The console commands that manage a server's players and map, as the players panel sends
 * them to a hosted server's console or by remote console. Each is checked here, so that no
 * text the player typed (or a player's name or address) can start another command.
 */
namespace core::servers::player_commands {

/** `kick <slot>`. */
std::string kick(int slot);
/** `sv addip <ip>` for a player's "ip:port"; an address that is no IP address throws Error. */
std::string ban(std::string_view address);
/** `sv removeip <ip>` for a banned IPv4 address; anything else throws Error. */
std::string liftBan(std::string_view ip);
/** Whether `ip` is an IPv4 address as a ban names it (dotted, no port). */
bool isBannedAddress(std::string_view ip);
/** The slots of the players of `status` whose address is one of `bans`. */
std::vector<int> bannedSlots(const ConsoleStatus& status, const std::vector<std::string>& bans);
/** `say <text>` with the text's blanks at either end dropped; nullopt for nothing to say. */
std::optional<std::string> say(std::string_view text);
/** `gamemap <map>`; a name that is not a plain map name throws Error. */
std::string changeMap(std::string_view map);

} // namespace core::servers::player_commands
