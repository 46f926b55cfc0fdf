#pragma once

#include "address.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

/**
 * Which server is asked for its status next, and when: each server up to `tries` times, a try
 * every `retryMs` until it answers, and no more than `perSecond` requests over all servers,
 * since servers limit their replies and bursts inflate pings. Times are milliseconds on any
 * steady clock; the plan keeps no clock of its own, so it can be driven by a test.
 */
namespace core::servers {

/** How far behind a caller of QueryPlan::next() may fall and still send what was due. */
constexpr std::int64_t kCatchUpMs = 100;

struct QuerySettings {
    int tries = 3;
    int retryMs = 500;
    int perSecond = 100;
};

class QueryPlan {
  public:
    enum class State { Waiting, Asked, Answered, NoAnswer, Stopped };

    explicit QueryPlan(QuerySettings settings = {});

    /** Plans to ask a server; one planned already is asked again from its first try. */
    std::size_t add(const ServerAddress& address);
    /** The server a request goes to now, when one is due and the rate allows; taken as sent. */
    std::optional<std::size_t> next(std::int64_t now);
    /**
     * A reply from a planned server: its round trip in ms. nullopt for a reply nobody asked
     * for (never asked, or answered already), which is to be ignored.
     */
    std::optional<int> answered(std::size_t server, std::int64_t now);
    /** When next() may give a server; nullopt when nothing is left to send or wait for. */
    std::optional<std::int64_t> nextDue(std::int64_t now);
    /** Ends the round: what was not answered is stopped, not "no answer". */
    void stop();

    std::optional<std::size_t> find(const ServerAddress& address) const;
    std::size_t size() const { return servers_.size(); }
    const ServerAddress& address(std::size_t server) const { return servers_[server].address; }
    State state(std::size_t server) const { return servers_[server].state; }
    int ping(std::size_t server) const { return servers_[server].ping; }

  private:
    struct Server {
        ServerAddress address;
        State state = State::Waiting;
        int tries = 0;
        std::int64_t lastSent = 0;
        int ping = 0;
    };
    /** Takes the tries that had their time: asked again, or no answer after the last. */
    void expire(std::int64_t now);

    QuerySettings settings_;
    std::vector<Server> servers_;
    std::map<ServerAddress, std::size_t> index_;
    std::deque<std::size_t> ready_;                             ///< to send, first first
    std::deque<std::pair<std::size_t, std::int64_t>> inFlight_; ///< sent, oldest first
    double nextSlot_ = 0;                                       ///< the rate's next free time
};

} // namespace core::servers
