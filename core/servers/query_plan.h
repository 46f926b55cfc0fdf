#pragma once

#include "address.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

/**
 * Which server is asked for its status next, and when: at most `inFlight` requests are out at
 * once, the next sent as soon as one is answered or has had its time, under a cap of
 * `perSecond` that protects a slow uplink. A server is asked up to `tries` times, each try from
 * a local port of its own, so that a reply names the try it answers and its round trip is that
 * try's: every server that answers has its ping, a late one too. A try's time follows the
 * round trips measured so far in the round: twice the longest of them, within the shortest and
 * longest timeout, so that while replies keep coming from farther servers the tries still out
 * keep waiting for theirs, and a silent server costs one place a try, never a stall of the
 * others. Times are milliseconds on any steady clock; the plan keeps no clock of its own, so
 * it can be driven by a test.
 */
namespace core::servers {

/** How far behind a caller of QueryPlan::next() may fall and still send what was due. */
constexpr std::int64_t kCatchUpMs = 100;

struct QuerySettings {
    int tries = 3;
    int inFlight = 64;    ///< requests out at once
    int perSecond = 5000; ///< never binds on a list on loopback; protects a slow uplink
    /** Requests to one host in any second: a list naming many ports of one address (a third
     *  party's) never has Tarnwick flood it. This computer's loopback has no such bound. */
    int perSecondAHost = 20;
    int shortestTimeoutMs = 300;
    int longestTimeoutMs = 1500; ///< also the time of a try before any round trip was measured
};

/**
 * The ports of one host a round asks: at most kMostPortsAHost, so that a list cannot make
 * Tarnwick scan a third party; the rest are left out, and counted. This computer's loopback
 * is not bound.
 */
class PortsAHost {
  public:
    static constexpr int kMostPortsAHost = 100;
    /** Whether `address` is taken into the round (false: its host has its ports already). */
    bool take(const ServerAddress& address);
    int leftOut() const { return leftOut_; }

  private:
    std::map<std::string, int> ports_;
    int leftOut_ = 0;
};

/** The requests in flight the Servers window keeps by default. */
constexpr int kDefaultQueriesInFlight = 64;

class QueryPlan {
  public:
    enum class State { Waiting, Asked, Answered, NoAnswer, Stopped };

    explicit QueryPlan(QuerySettings settings = {});

    /** Plans to ask a server; one planned already is asked again from its first try. */
    std::size_t add(const ServerAddress& address);
    /**
     * The server a request goes to now, when one is due and the rate allows; taken as sent,
     * as its try number triesSent(server), which says from which local port it goes.
     */
    std::optional<std::size_t> next(std::int64_t now);
    /**
     * A reply from a planned server to its try `tryNumber` (1 for the first): the round trip
     * of that try in ms. nullopt for a reply nobody asked for (a try never sent, or a server
     * answered already), which is to be ignored.
     */
    std::optional<int> answered(std::size_t server, int tryNumber, std::int64_t now);
    static constexpr int kUnknownPing = -1;
    /** The most tries a server is asked, whatever the settings say: a local port each. */
    static constexpr int kMostTries = 8;
    /** The least time a request out holds its place in the window. */
    static constexpr std::int64_t kLeastPlaceMs = 20;
    /** The tries sent to the server so far this round. */
    int triesSent(std::size_t server) const { return servers_[server].tries; }
    /** Whether a reply from the server would be taken now (asked, and not answered yet). */
    bool awaits(std::size_t server) const;
    /** When next() may give a server; nullopt when nothing is left to send or wait for. */
    std::optional<std::int64_t> nextDue(std::int64_t now);
    /** Ends the round: what was not answered is stopped, not "no answer". */
    void stop();

    std::optional<std::size_t> find(const ServerAddress& address) const;
    std::size_t size() const { return servers_.size(); }
    const ServerAddress& address(std::size_t server) const { return servers_[server].address; }
    State state(std::size_t server) const { return servers_[server].state; }
    /** The server's round trip; kUnknownPing while it has not answered. */
    int ping(std::size_t server) const { return servers_[server].ping; }
    /** How long a try has for its reply, as the round trips measured so far say. */
    int timeoutMs() const { return timeoutMs_; }

  private:
    struct Server {
        ServerAddress address;
        State state = State::Waiting;
        int tries = 0;
        std::int64_t lastSent = 0;
        int ping = kUnknownPing;
        std::array<std::int64_t, kMostTries> sentAt{}; ///< each try's, the first first
        bool holdsPlace = false; ///< its request out counts against the window
    };
    /**
     * How long a request out holds its place in the window: twice the longest round trip so
     * far (no less than kLeastPlaceMs), then, if still unanswered, it waits for its reply
     * without holding back the others: a dead server costs the window little where the
     * round trips are short (this computer, a LAN), and nothing changes where they are long.
     */
    std::int64_t placeMs() const;
    /** Frees the places of the requests that have held theirs long enough. */
    void releasePlaces(std::int64_t now);
    /** When a request sent has had its time. */
    std::int64_t deadline(const std::pair<std::size_t, std::int64_t>& sent) const;
    /** Takes the tries that had their time: asked again, or no answer after the last. */
    void expire(std::int64_t now);

    /** A request goes to the server now: in flight, and a place of the rate taken. */
    void sent(std::size_t server, std::int64_t now);
    /** Whether the server's host may be sent a request now, under perSecondAHost. */
    bool hostAllows(const ServerAddress& address, std::int64_t now) const;
    /** When the server's host may be sent its next request. */
    std::int64_t hostFreeAt(const ServerAddress& address) const;
    /** The ready server to send first now: the first whose host allows it. */
    std::optional<std::size_t> takeReady(std::int64_t now);
    /** A request out: a try answered or given up; its place in the window is free. */
    void settled(Server& server);
    void sample(int ping);

    QuerySettings settings_;
    int outstanding_ = 0;       ///< requests out whose server still waits for them
    int longestRoundTrip_ = -1; ///< of the round so far; -1 while none was measured
    int timeoutMs_ = 0;
    std::vector<Server> servers_;
    std::map<ServerAddress, std::size_t> index_;
    std::deque<std::size_t> ready_;                             ///< to send, first first
    std::deque<std::pair<std::size_t, std::int64_t>> inFlight_; ///< sent, oldest first
    std::deque<std::pair<std::size_t, std::int64_t>> places_;   ///< holding a place, oldest first
    double nextSlot_ = 0;                                       ///< the rate's next free time
    std::map<std::string, std::deque<std::int64_t>> hostSent_;  ///< each host's last second
};

} // namespace core::servers
