#pragma once

#include <optional>
#include <string>
#include <string_view>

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
/** `say <text>` with the text's blanks at either end dropped; nullopt for nothing to say. */
std::optional<std::string> say(std::string_view text);
/** `gamemap <map>`; a name that is not a plain map name throws Error. */
std::string changeMap(std::string_view map);

} // namespace core::servers::player_commands
