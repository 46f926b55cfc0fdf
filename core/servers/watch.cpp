/*
 * Decides when watched servers are asked for their status and turns their answers into notices for
 * the player. The caller takes the servers from due(), sends the requests itself and passes each
 * reply to answered(), which compares it with the server's previous answer. Requests made
 * elsewhere are reported through asked(), so that they delay the watch. Told sightings are kept
 * apart from the servers' state, and toldLately(), toldText(), readTold() and rememberTold() carry
 * them from one run to the next.
 */
#include "watch.h"

#include "buddies.h"
#include "row_text.h"

#include <algorithm>
#include <charconv>

namespace core::servers {

namespace {

// "Epsilon: 3/8, q2dm1"
std::string serverLine(const RowText& row) {
    std::string line = row.name + ": " + row.players;
    if (!row.map.empty()) line += ", " + row.map;
    return line;
}

// "holder1 is playing", "holder1 and holder2 are playing", "holder1 and 5 more are playing"
std::string buddiesLine(const std::vector<std::string>& arrived) {
    // Needs at least one name, as it reads the first without a check; answered() calls it only
    // when somebody arrived.
    if (arrived.size() == 1) return arrived[0] + " is playing";
    if (arrived.size() == 2) return arrived[0] + " and " + arrived[1] + " are playing";
    return arrived[0] + " and " + std::to_string(arrived.size() - 1) + " more are playing";
}

} // namespace

WatchNotice watchNotice(WatchNotice::Kind kind, const ServerAddress& server, std::string summary,
                        std::string where) {
    // The text is put together from copies before the summary and the place are moved into the
    // notice.
    std::string text = where.empty() ? summary : summary + " on " + where;
    return {kind, server, std::move(text), std::move(summary), std::move(where)};
}

WatchNotice serverEndedNotice(int port, const std::string& gameType) {
    return watchNotice(WatchNotice::Kind::ServerEnded, {"127.0.0.1", port},
                       "The " + gameType + " server on port " + std::to_string(port) +
                           " has ended");
}

void ServerWatch::asked(const ServerAddress& server, std::int64_t now) {
    // Sets lastAsked alone, so a request from elsewhere holds the watch back for kLeastGapMs
    // without restarting its own kAskEveryMs.
    servers_[server].lastAsked = now;
}

std::vector<ServerAddress> ServerWatch::due(const std::vector<ServerAddress>& watched,
                                            std::int64_t now) {
    std::vector<ServerAddress> ask;
    for (const ServerAddress& address : watched) {
        Watched& server = servers_[address];
        // Both waits must be over. If the watch asked at 0 and the Servers window at 50,000, then
        // at 60,000 only 10,000 have passed since the last request and the server is skipped; it
        // falls due at 80,000.
        if ((server.lastAsked && now - *server.lastAsked < kLeastGapMs) ||
            (server.watchAsked && now - *server.watchAsked < kAskEveryMs))
            continue;
        // Noted at once, before any request is sent, so a second copy of the address in `watched`
        // finds a gap of 0 and is skipped.
        server.watchAsked = server.lastAsked = now;
        ask.push_back(address);
    }
    return ask;
}

// Must follow the same two waits as due(), or the caller would wake too early or too late. The
// later of the two counts for each server: requests at 0 by the watch and at 50,000 by the window
// give max(80,000, 60,000) = 80,000. The result may already lie in the past.
std::optional<std::int64_t> ServerWatch::nextDue(const std::vector<ServerAddress>& watched) const {
    std::optional<std::int64_t> first;
    for (const ServerAddress& address : watched) {
        std::int64_t at = 0;
        if (const auto server = servers_.find(address); server != servers_.end()) {
            if (server->second.lastAsked) at = *server->second.lastAsked + kLeastGapMs;
            if (server->second.watchAsked)
                at = std::max(at, *server->second.watchAsked + kAskEveryMs);
        }
        first = first ? std::min(*first, at) : at;
    }
    return first;
}

std::vector<WatchNotice> ServerWatch::answered(const ServerAddress& address, const Status& status,
                                               const std::vector<std::string>& buddies,
                                               std::int64_t now) {
    Watched& server = servers_[address];
    const RowText row = rowText(address, status);
    std::vector<std::string> arrived;
    std::set<std::string> playing;
    for (std::string& buddy : buddiesPlaying(status, buddies)) {
        if (playing.size() >= kMostBuddiesAServer) break;
        // At a server's first answer nobody counts as having been there, so buddies already
        // playing are told of, unless a sighting within the quiet hour is remembered.
        const bool wasThere = server.answered && server.buddies.count(buddy);
        const auto told = buddyTold_.find({address, buddy});
        if (!wasThere && (told == buddyTold_.end() || now - told->second >= kBuddyQuietMs) &&
            std::find(arrived.begin(), arrived.end(), buddy) == arrived.end()) {
            // The time is set only when the buddy is told of, so the quiet hour runs from the
            // notice, and leaving and coming back does not prolong it.
            buddyTold_[{address, buddy}] = now;
            arrived.push_back(buddy);
        }
        playing.insert(std::move(buddy));
    }
    forgetOldSightings(now);
    // One notice an answer: a server that fills with buddies, or renames them at every answer,
    // tells the player once, not once a name.
    std::vector<WatchNotice> notices;
    // A slot is told of only when no buddy arrived, and only after an earlier answer showed the
    // server full.
    if (!arrived.empty())
        notices.push_back(watchNotice(WatchNotice::Kind::BuddyPlaying, address,
                                      buddiesLine(arrived), serverLine(row)));
    else if (server.answered && server.full && !row.full && row.playerCount >= 0)
        notices.push_back(
            watchNotice(WatchNotice::Kind::SlotFree, address, "A slot is free", serverLine(row)));
    // Written last, because the checks above need the previous answer. A free slot passed over for
    // a buddy is not told of at the next answer either, since `full` is already false by then.
    server.answered = true;
    server.full = row.full;
    server.buddies = std::move(playing);
    return notices;
}

std::vector<ServerWatch::Told> ServerWatch::toldLately(std::int64_t now,
                                                       std::int64_t wallNow) const {
    std::vector<Told> told;
    // Turns milliseconds on the watch's clock into wall seconds through the age: told at 4,400,000
    // with `now` at 5,000,000 is 600 seconds before `wallNow`.
    for (const auto& [sighting, at] : buddyTold_)
        if (now - at < kBuddyQuietMs)
            told.push_back({sighting.first, sighting.second, wallNow - (now - at) / 1000});
    // Sorted before the cut, so the oldest sightings are the ones dropped.
    std::sort(told.begin(), told.end(), [](const Told& a, const Told& b) { return a.at > b.at; });
    if (told.size() > kMostKeptTold) told.resize(kMostKeptTold);
    return told;
}

void ServerWatch::rememberTold(const std::vector<Told>& told, std::int64_t now,
                               std::int64_t wallNow) {
    for (const Told& sighting : told) {
        // The reverse of toldLately(): 600 wall seconds ago become 600,000 milliseconds, which
        // leaves 3,000,000 of the quiet hour.
        const std::int64_t ago = (wallNow - sighting.at) * 1000;
        if (ago < 0 || ago >= kBuddyQuietMs) continue; // the clock went back, or its hour is over
        auto& at = buddyTold_[{sighting.server, sighting.buddy}];
        // A later sighting already remembered is not set back by an older one from the file.
        at = std::max(at, now - ago);
    }
    forgetOldSightings(now);
}

std::string ServerWatch::toldText(const std::vector<Told>& told) {
    std::string text;
    for (const Told& sighting : told)
        text += std::to_string(sighting.at) + "\t" + sighting.server.text() + "\t" +
                sighting.buddy + "\n";
    return text;
}

std::vector<ServerWatch::Told> ServerWatch::readTold(std::string_view text) {
    std::vector<Told> told;
    while (!text.empty() && told.size() < kMostKeptTold) {
        // A last line without a line break is read too, and the bound on remove_prefix() below
        // keeps it within the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t first = line.find('\t');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        std::int64_t at = 0;
        const std::string_view seconds = line.substr(0, first);
        const auto [stop, error] =
            std::from_chars(seconds.data(), seconds.data() + seconds.size(), at);
        auto server = readAddress(line.substr(first + 1, second - first - 1));
        const std::string_view buddy = line.substr(second + 1);
        // The seconds must be a number from end to end, so "12x" is refused, and a third tab
        // spoils the line. Refused lines do not count towards kMostKeptTold.
        if (error != std::errc() || stop != seconds.data() + seconds.size() || !server ||
            buddy.empty() || buddy.size() > 64 || buddy.find('\t') != std::string_view::npos)
            continue;
        told.push_back({std::move(*server), std::string(buddy), at});
    }
    return told;
}

void ServerWatch::forgetOldSightings(std::int64_t now) {
    // Expired sightings may stay while there is room, as answered() checks their age itself. Above
    // the bound they go first; if that is not enough, sightings still in their quiet hour go too,
    // and those buddies can be told of again sooner.
    if (buddyTold_.size() <= kMostSightings) return;
    std::erase_if(buddyTold_,
                  [now](const auto& told) { return now - told.second >= kBuddyQuietMs; });
    while (buddyTold_.size() > kMostSightings) // the oldest go first
        buddyTold_.erase(
            std::min_element(buddyTold_.begin(), buddyTold_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));
}

} // namespace core::servers
