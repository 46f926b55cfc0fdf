/*
 * Turns a server's address and, when there is one, its status into the texts and flags of a list
 * row. Without a status only the name and the search text are filled in, and playerCount keeps its
 * -1.
 */
#include "row_text.h"

#include "joining.h"

#include "core/ascii.h"

namespace core::servers {

RowText rowText(const ServerAddress& address, const std::optional<Status>& status) {
    RowText row;
    row.name = plainText(address.host);
    if (!status) {
        row.search = ascii::lower(row.name);
        return row;
    }
    // A status read from the network is plain already; one from elsewhere is made so.
    const std::string hostname = plainText(status->rule("hostname"));
    if (!hostname.empty()) row.name = hostname;
    row.map = plainText(status->rule("mapname"));
    row.game = plainText(serverGame(*status).value_or(status->rule("gamedir")));
    row.playerCount = static_cast<int>(status->players.size());
    row.most = ascii::wholeNumber(status->rule("maxclients")).value_or(0);
    row.players = std::to_string(row.playerCount) + '/' + std::to_string(row.most);
    // An unreadable maxclients leaves most at 0. The first test keeps such a server from counting
    // as full, as 0 players of 0 would otherwise pass.
    row.full = row.most > 0 && row.playerCount >= row.most;
    row.password = needsPassword(*status);
    row.spectatorPassword = needsSpectatorPassword(*status);
    std::string search = hostname + ' ' + row.map + ' ' + row.game;
    for (const Player& player : status->players)
        search += ' ' + plainText(player.name);
    row.search = ascii::lower(search);
    return row;
}

} // namespace core::servers
