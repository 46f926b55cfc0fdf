#include "query_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core::servers {

bool PortsAHost::take(const ServerAddress& address) {
    // This computer's own servers are nobody else's to protect.
    if (isLoopback(address) || ++ports_[address.host] <= kMostPortsAHost) return true;
    ++leftOut_;
    return false;
}

namespace {
// How far into the ready servers a request looks for one whose host allows it.
constexpr std::size_t kReadyLook = 512;
} // namespace

QueryPlan::QueryPlan(QuerySettings settings) : settings_(settings) {
    settings_.tries = std::clamp(settings_.tries, 1, kMostTries);
    settings_.inFlight = std::max(1, settings_.inFlight);
    settings_.perSecond = std::max(1, settings_.perSecond);
    settings_.perSecondAHost = std::max(1, settings_.perSecondAHost);
    settings_.shortestTimeoutMs = std::max(1, settings_.shortestTimeoutMs);
    settings_.longestTimeoutMs = std::max(settings_.shortestTimeoutMs, settings_.longestTimeoutMs);
    timeoutMs_ = settings_.longestTimeoutMs;
}

void QueryPlan::settled(Server& server) {
    if (!server.holdsPlace) return;
    server.holdsPlace = false;
    if (outstanding_ > 0) --outstanding_;
}

std::int64_t QueryPlan::placeMs() const {
    if (longestRoundTrip_ < 0) return timeoutMs_;
    return std::clamp<std::int64_t>(2 * static_cast<std::int64_t>(longestRoundTrip_), kLeastPlaceMs,
                                    timeoutMs_);
}

void QueryPlan::releasePlaces(std::int64_t now) {
    while (!places_.empty()) {
        const auto [index, sentAt] = places_.front();
        Server& server = servers_[index];
        const bool current = server.holdsPlace && server.lastSent == sentAt;
        if (current && sentAt + placeMs() > now) return;
        places_.pop_front();
        if (current) settled(server);
    }
}

void QueryPlan::sample(int ping) {
    // Twice the longest round trip so far: a try still out waits as long as the farthest
    // server that answered took, and as long again, so that replies still coming from
    // farther servers are not taken for losses.
    if (ping <= longestRoundTrip_) return;
    longestRoundTrip_ = ping;
    timeoutMs_ = static_cast<int>(std::clamp<std::int64_t>(2 * static_cast<std::int64_t>(ping),
                                                           settings_.shortestTimeoutMs,
                                                           settings_.longestTimeoutMs));
}

std::size_t QueryPlan::add(const ServerAddress& address) {
    const auto [found, added] = index_.emplace(address, servers_.size());
    if (added) servers_.push_back({address});
    Server& server = servers_[found->second];
    if (server.state == State::Asked) settled(server); // asked again from its first try
    server.state = State::Waiting;
    server.tries = 0;
    server.ping = kUnknownPing;
    ready_.push_back(found->second);
    return found->second;
}

std::int64_t QueryPlan::deadline(const std::pair<std::size_t, std::int64_t>& sent) const {
    return sent.second + timeoutMs_;
}

void QueryPlan::expire(std::int64_t now) {
    while (!inFlight_.empty() && deadline(inFlight_.front()) <= now) {
        const auto [index, sentAt] = inFlight_.front();
        inFlight_.pop_front();
        Server& server = servers_[index];
        if (server.state != State::Asked || server.lastSent != sentAt) continue;
        settled(server);
        if (server.tries < settings_.tries) {
            server.state = State::Waiting;
            ready_.push_front(index); // a try again goes before the first tries of others
        } else {
            server.state = State::NoAnswer;
        }
    }
}

void QueryPlan::sent(std::size_t index, std::int64_t now) {
    Server& server = servers_[index];
    server.state = State::Asked;
    server.lastSent = now;
    inFlight_.emplace_back(index, now);
    places_.emplace_back(index, now);
    server.holdsPlace = true;
    ++outstanding_;
    // A caller that comes late (a busy window thread) catches up on the requests it missed in
    // the last kCatchUpMs, so the rate holds however often it is asked.
    nextSlot_ =
        std::max(nextSlot_, static_cast<double>(now - kCatchUpMs)) + 1000.0 / settings_.perSecond;
    if (isLoopback(server.address)) return; // this computer's servers: no host's rate
    std::deque<std::int64_t>& host = hostSent_[server.address.host];
    host.push_back(now);
    while (host.size() > static_cast<std::size_t>(settings_.perSecondAHost))
        host.pop_front();
}

bool QueryPlan::hostAllows(const ServerAddress& address, std::int64_t now) const {
    return hostFreeAt(address) <= now;
}

std::int64_t QueryPlan::hostFreeAt(const ServerAddress& address) const {
    // The last perSecondAHost requests to the host: the oldest must be a second old.
    const auto host = hostSent_.find(address.host);
    if (host == hostSent_.end() ||
        host->second.size() < static_cast<std::size_t>(settings_.perSecondAHost))
        return 0;
    return host->second.front() + 1000;
}

std::optional<std::size_t> QueryPlan::takeReady(std::int64_t now) {
    std::size_t looked = 0;
    for (auto at = ready_.begin(); at != ready_.end() && looked < kReadyLook; ++looked) {
        const std::size_t index = *at;
        if (servers_[index].state != State::Waiting) { // answered or planned twice
            at = ready_.erase(at);
            continue;
        }
        if (!hostAllows(servers_[index].address, now)) {
            ++at;
            continue;
        }
        ready_.erase(at);
        return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> QueryPlan::next(std::int64_t now) {
    expire(now);
    releasePlaces(now);
    if (outstanding_ >= settings_.inFlight || static_cast<double>(now) < nextSlot_)
        return std::nullopt;
    const auto index = takeReady(now);
    if (!index) return std::nullopt;
    Server& server = servers_[*index];
    server.sentAt[static_cast<std::size_t>(server.tries++)] = now;
    sent(*index, now);
    return index;
}

bool QueryPlan::awaits(std::size_t index) const {
    if (index >= servers_.size()) return false;
    const Server& server = servers_[index];
    return server.tries > 0 && server.state != State::Answered && server.state != State::Stopped;
}

std::optional<int> QueryPlan::answered(std::size_t index, int tryNumber, std::int64_t now) {
    if (index >= servers_.size()) return std::nullopt;
    Server& server = servers_[index];
    if (tryNumber < 1 || tryNumber > server.tries || server.state == State::Answered ||
        server.state == State::Stopped)
        return std::nullopt;
    if (server.state == State::Asked) settled(server);
    server.state = State::Answered;
    const std::int64_t sentAt = server.sentAt[static_cast<std::size_t>(tryNumber - 1)];
    server.ping = static_cast<int>(std::clamp<std::int64_t>(now - sentAt, 0, 999999));
    sample(server.ping);
    return server.ping;
}

std::optional<std::int64_t> QueryPlan::nextDue(std::int64_t now) {
    expire(now);
    releasePlaces(now);
    while (!ready_.empty() && servers_[ready_.front()].state != State::Waiting)
        ready_.pop_front();
    if (!ready_.empty() && outstanding_ < settings_.inFlight) {
        // The first of them whose host allows it; a host at its rate frees in under a second.
        std::int64_t hostFree = std::numeric_limits<std::int64_t>::max();
        std::size_t looked = 0;
        for (auto at = ready_.begin(); at != ready_.end() && looked < kReadyLook; ++at, ++looked)
            if (servers_[*at].state == State::Waiting)
                hostFree = std::min(hostFree, hostFreeAt(servers_[*at].address));
        if (hostFree == std::numeric_limits<std::int64_t>::max()) hostFree = now + 1000;
        return std::max({now, hostFree, static_cast<std::int64_t>(std::ceil(nextSlot_))});
    }
    while (!inFlight_.empty() && servers_[inFlight_.front().first].state != State::Asked)
        inFlight_.pop_front();
    if (inFlight_.empty()) return std::nullopt;
    std::int64_t due = deadline(inFlight_.front()); // or a reply, sooner
    if (!ready_.empty() && !places_.empty())        // a place frees for the servers still to ask
        due = std::min(due, places_.front().second + placeMs());
    return due;
}

void QueryPlan::stop() {
    for (Server& server : servers_)
        if (server.state == State::Waiting || server.state == State::Asked)
            server.state = State::Stopped;
    ready_.clear();
    hostSent_.clear();
    inFlight_.clear();
    places_.clear();
    for (Server& server : servers_)
        server.holdsPlace = false;
    outstanding_ = 0;
}

std::optional<std::size_t> QueryPlan::find(const ServerAddress& address) const {
    const auto found = index_.find(address);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

} // namespace core::servers
