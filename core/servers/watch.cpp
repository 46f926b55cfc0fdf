#include "watch.h"

#include "buddies.h"
#include "row_text.h"

namespace core::servers {

namespace {

// "Epsilon: 3/8, q2dm1"
std::string serverLine(const RowText& row) {
    std::string line = row.name + ": " + row.players;
    if (!row.map.empty()) line += ", " + row.map;
    return line;
}

} // namespace

WatchNotice serverEndedNotice(int port, const std::string& gameType) {
    return {WatchNotice::Kind::ServerEnded,
            {"127.0.0.1", port},
            "The " + gameType + " server on port " + std::to_string(port) + " has ended"};
}

void ServerWatch::asked(const ServerAddress& server, std::int64_t now) {
    servers_[server].lastAsked = now;
}

std::vector<ServerAddress> ServerWatch::due(const std::vector<ServerAddress>& watched,
                                            std::int64_t now) {
    std::vector<ServerAddress> ask;
    for (const ServerAddress& address : watched) {
        Watched& server = servers_[address];
        if ((server.lastAsked && now - *server.lastAsked < kLeastGapMs) ||
            (server.watchAsked && now - *server.watchAsked < kAskEveryMs))
            continue;
        server.watchAsked = server.lastAsked = now;
        ask.push_back(address);
    }
    return ask;
}

std::vector<WatchNotice> ServerWatch::answered(const ServerAddress& address, const Status& status,
                                               const std::vector<std::string>& buddies,
                                               std::int64_t now) {
    Watched& server = servers_[address];
    const RowText row = rowText(address, status);
    std::vector<WatchNotice> notices;
    std::set<std::string> playing;
    for (std::string& buddy : buddiesPlaying(status, buddies)) {
        const bool wasThere = server.answered && server.buddies.count(buddy);
        const auto told = buddyTold_.find({address, buddy});
        if (!wasThere && (told == buddyTold_.end() || now - told->second >= kBuddyQuietMs)) {
            buddyTold_[{address, buddy}] = now;
            notices.push_back({WatchNotice::Kind::BuddyPlaying, address,
                               buddy + " is playing on " + serverLine(row)});
        }
        playing.insert(std::move(buddy));
    }
    if (server.answered && server.full && !row.full && row.playerCount >= 0)
        notices.push_back(
            {WatchNotice::Kind::SlotFree, address, "A slot is free on " + serverLine(row)});
    server.answered = true;
    server.full = row.full;
    server.buddies = std::move(playing);
    return notices;
}

} // namespace core::servers
