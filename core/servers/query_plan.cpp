/*
 * Paces status requests over many servers and tracks each one's tries. A server's index in
 * servers_ is its handle and stays valid, since entries are appended and never removed. Indices
 * wait in ready_, next() moves them to inFlight_ with their send time, and expire() puts them back
 * for another try or ends them. Entries outdated by a reply or a new add() stay queued and are
 * dropped once they reach the front. Callers must pass times that do not go back.
 */
#include "query_plan.h"

#include <algorithm>
#include <cmath>

namespace core::servers {

QueryPlan::QueryPlan(QuerySettings settings) : settings_(settings) {
    settings_.tries = std::max(1, settings_.tries);
    settings_.retryMs = std::max(1, settings_.retryMs);
    settings_.perSecond = std::max(1, settings_.perSecond);
}

std::size_t QueryPlan::add(const ServerAddress& address) {
    const auto [found, added] = index_.emplace(address, servers_.size());
    if (added) servers_.push_back({address});
    Server& server = servers_[found->second];
    server.state = State::Waiting;
    server.tries = 0;
    server.ping = 0;
    ready_.push_back(found->second);
    return found->second;
}

void QueryPlan::expire(std::int64_t now) {
    while (!inFlight_.empty() && inFlight_.front().second + settings_.retryMs <= now) {
        const auto [index, sentAt] = inFlight_.front();
        inFlight_.pop_front();
        Server& server = servers_[index];
        // An entry counts only for the send it records: a server answered or added again since
        // then, or sent to again at another time, is passed over.
        if (server.state != State::Asked || server.lastSent != sentAt) continue;
        if (server.tries < settings_.tries) {
            server.state = State::Waiting;
            ready_.push_front(index); // a try again goes before the first tries of others
        } else {
            server.state = State::NoAnswer;
        }
    }
}

std::optional<std::size_t> QueryPlan::next(std::int64_t now) {
    expire(now);
    // At 100 a second a slot is 10 ms. After an idle spell, a call at 1000 sets nextSlot_ to 900 +
    // 10 = 910, so repeated calls at 1000 give up to 11 servers before nextSlot_ reaches 1010 and
    // holds them back.
    if (static_cast<double>(now) < nextSlot_) return std::nullopt;
    while (!ready_.empty()) {
        const std::size_t index = ready_.front();
        ready_.pop_front();
        Server& server = servers_[index];
        if (server.state != State::Waiting) continue; // answered or planned twice
        server.state = State::Asked;
        ++server.tries;
        server.lastSent = now;
        inFlight_.emplace_back(index, now);
        // A caller that comes late (a busy window thread) catches up on the requests it
        // missed in the last kCatchUpMs, so the rate holds however often it is asked.
        nextSlot_ = std::max(nextSlot_, static_cast<double>(now - kCatchUpMs)) +
                    1000.0 / settings_.perSecond;
        return index;
    }
    return std::nullopt;
}

std::optional<int> QueryPlan::answered(std::size_t index, std::int64_t now) {
    if (index >= servers_.size()) return std::nullopt;
    Server& server = servers_[index];
    // No tries means nothing was sent since add(). A reply that comes after the last try expired
    // still counts and turns NoAnswer into Answered.
    if (server.tries == 0 || server.state == State::Answered || server.state == State::Stopped)
        return std::nullopt;
    server.state = State::Answered;
    server.ping = static_cast<int>(std::clamp<std::int64_t>(now - server.lastSent, 0, 999999));
    return server.ping;
}

std::optional<std::int64_t> QueryPlan::nextDue(std::int64_t now) {
    expire(now);
    while (!ready_.empty() && servers_[ready_.front()].state != State::Waiting)
        ready_.pop_front();
    // Rounded up, or a caller waking at the given millisecond could still be short of a fractional
    // slot: 903.3 gives 904.
    if (!ready_.empty())
        return std::max(now, static_cast<std::int64_t>(std::ceil(nextSlot_)));
    while (!inFlight_.empty() && servers_[inFlight_.front().first].state != State::Asked)
        inFlight_.pop_front();
    if (!inFlight_.empty()) return inFlight_.front().second + settings_.retryMs;
    return std::nullopt;
}

void QueryPlan::stop() {
    for (Server& server : servers_)
        if (server.state == State::Waiting || server.state == State::Asked)
            server.state = State::Stopped;
    // servers_ and index_ stay, so results can still be read and add() can plan the same servers
    // again.
    ready_.clear();
    inFlight_.clear();
}

std::optional<std::size_t> QueryPlan::find(const ServerAddress& address) const {
    const auto found = index_.find(address);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

} // namespace core::servers
