#include "row_text.h"

#include "joining.h"

#include <charconv>

namespace core::servers {

namespace {
int wholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

RowText rowText(const ServerAddress& address, const std::optional<Status>& status) {
    RowText row;
    row.name = plainText(address.host);
    if (!status) {
        row.search = lowerCase(row.name);
        return row;
    }
    // A status read from the network is plain already; one from elsewhere is made so.
    const std::string hostname = plainText(status->rule("hostname"));
    if (!hostname.empty()) row.name = hostname;
    row.map = plainText(status->rule("mapname"));
    row.game = plainText(serverGame(*status).value_or(status->rule("gamedir")));
    row.playerCount = static_cast<int>(status->players.size());
    row.most = wholeNumber(status->rule("maxclients"));
    row.players = std::to_string(row.playerCount) + '/' + std::to_string(row.most);
    row.password = needsPassword(*status);
    std::string search = hostname + ' ' + row.map + ' ' + row.game;
    for (const Player& player : status->players)
        search += ' ' + plainText(player.name);
    row.search = lowerCase(std::move(search));
    return row;
}

} // namespace core::servers
