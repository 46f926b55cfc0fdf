#pragma once

#include "address.h"
#include "status.h"

#include <optional>
#include <string>

/** What a server's row in a server list shows, from its status. */
namespace core::servers {

struct RowText {
    std::string name; ///< the server's hostname; its address while it has none
    std::string map;
    std::string game;               ///< the game folder it plays
    std::string players;            ///< "n/max"; empty until it answered
    std::string search;             ///< name, map, game and player names, lower case, for a filter
    int playerCount = -1;           ///< -1 until it answered
    int most = 0;                   ///< maxclients; 0 when unreadable
    bool password = false;          ///< players need a password
    bool spectatorPassword = false; ///< spectators need one
    bool full = false;              ///< every slot it names is taken
    bool operator==(const RowText&) const = default;
};

/** The row of the server at `address`, with its status when it answered. */
RowText rowText(const ServerAddress& address, const std::optional<Status>& status);

} // namespace core::servers
