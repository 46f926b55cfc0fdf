/*
 * Keeps a vector of entries in step with a map from address to position, so that a server can be
 * reached by row or by address. Methods taking a position do not check it, and removals shift
 * later ones, so callers look it up afresh with find. Changes are signalled once both containers
 * agree again.
 */
#include "statuses/ServerStatuses.h"

namespace servers = core::servers;
using servers::ServerAddress;

std::vector<int> ServerStatuses::add(const std::vector<ServerAddress>& addresses) {
    std::vector<int> at;
    const int first = size();
    for (const ServerAddress& address : addresses) {
        if (const auto found = find(address)) {
            at.push_back(*found);
            continue;
        }
        // Indexed at once, so a repeat within the batch is found too: with three entries, adding
        // A, A, B returns 3, 3, 4 and emits added(3, 4).
        index_.emplace(address, size());
        at.push_back(size());
        entries_.push_back({address, std::nullopt, State::Asking, -1});
    }
    if (size() > first) emit added(first, size() - 1);
    return at;
}

void ServerStatuses::remove(int at) {
    emit aboutToRemove(at);
    // The key is read from the entry, so this precedes its erasure.
    index_.erase(entries_[static_cast<std::size_t>(at)].address);
    entries_.erase(entries_.begin() + at);
    for (auto& [address, index] : index_)
        if (index > at) --index;
    emit removed(at);
}

void ServerStatuses::clear() {
    emit aboutToClear();
    entries_.clear();
    index_.clear();
    emit cleared();
}

std::optional<int> ServerStatuses::find(const ServerAddress& address) const {
    const auto found = index_.find(address);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

std::optional<servers::Status> ServerStatuses::statusOf(const ServerAddress& address) const {
    const auto at = find(address);
    return at ? entry(*at).status : std::nullopt;
}

void ServerStatuses::setStatus(int at, servers::Status status, int ping) {
    Entry& changed = entries_[static_cast<std::size_t>(at)];
    changed.status = std::move(status);
    changed.state = State::Answered;
    if (ping >= 0) changed.ping = ping;
    emit statusChanged(at);
}

void ServerStatuses::setState(int at, State state) {
    Entry& changed = entries_[static_cast<std::size_t>(at)];
    // A later silent or stopped round thus leaves an earlier status standing.
    if (changed.status && state != State::Answered) return; // what it said stays
    changed.state = state;
    emit statesChanged(at, at);
}

void ServerStatuses::setAddress(int at, const ServerAddress& address) {
    Entry& changed = entries_[static_cast<std::size_t>(at)];
    index_.erase(changed.address);
    // The address must not be indexed already, since emplace keeps an existing key;
    // ServerListQuery::plan removes that row first.
    index_.emplace(address, at);
    changed.address = address;
    emit statusChanged(at);
}

void ServerStatuses::stopAsking() {
    bool any = false;
    for (Entry& entry : entries_)
        if (entry.state == State::Asking) {
            entry.state = State::Stopped;
            any = true;
        }
    // One signal spans all rows, including unchanged ones.
    if (any) emit statesChanged(0, size() - 1);
}
