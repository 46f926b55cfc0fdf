#pragma once

#include <QString>

#include <optional>
#include <string>

/**
 * The console commands that manage a server's players and map, as the players lists of the
 * Server window and of the remote console send them.
 */
namespace player_commands {

/** `kick <slot>`. */
QString kick(int slot);
/**
 * `sv addip <ip>` for a player's "ip:port", once the player agreed to the question; nullopt
 * when not. An address that is no IP address throws.
 */
std::optional<QString> ban(const QString& address);
/** `say <text>`; nullopt for nothing to say. */
std::optional<QString> say(const QString& text);
/** `gamemap <map>`; a name that is not a plain map name throws. */
QString changeMap(const QString& map);

} // namespace player_commands
