#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

/**
 * A server's address as a player types it, a list holds it or a `quake2://` link names it: a
 * host name, an IPv4 address or a bracketed IPv6 address, and a port. Nothing else is taken,
 * so that the only part of outside text that can reach an engine is a checked `host:port`.
 */
namespace core::servers {

constexpr int kDefaultServerPort = 27910;

struct ServerAddress {
    std::string host; ///< a host name, dotted IPv4, or IPv6 without its brackets
    int port = kDefaultServerPort;
    /** As `+connect` takes it: host:port, an IPv6 address in brackets. */
    std::string text() const;
    bool isIpv6() const { return host.find(':') != std::string::npos; }
    auto operator<=>(const ServerAddress&) const = default;
};

/** The longest text taken for an address. */
constexpr std::size_t kLongestAddress = 300;

/**
 * Reads `host`, `host:port`, `[ipv6]` or `[ipv6]:port` (port 1 to 65535, else `defaultPort`).
 * nullopt for anything else: blanks, quotes, `+`, `;`, a user, a path, port 0, too long, an
 * address no server has (isServerAddress). An IPv4 address is given without leading zeros.
 */
std::optional<ServerAddress> readAddress(std::string_view text,
                                         int defaultPort = kDefaultServerPort);

/**
 * Whether a server can have the address: a host name, or an IP address that is neither this
 * host's "any", multicast, reserved nor a broadcast address. Every reader of addresses from
 * outside (typed, links, lists, master records) drops the others through this one check.
 */
bool isServerAddress(const ServerAddress& address);

/** Whether the address is this computer's own loopback: 127.0.0.0/8, ::1 or localhost. */
bool isLoopback(const ServerAddress& address);

/** A dotted IPv4 address without leading zeros. */
std::string ipv4Text(unsigned a, unsigned b, unsigned c, unsigned d);

/** A `quake2://host[:port][/]` link: the address, or why it is refused. */
struct Link {
    std::optional<ServerAddress> address;
    std::string problem;
};
Link readLink(std::string_view link);

/** Whether the text starts as a link (`quake2:`, any letter case). */
bool isLink(std::string_view text);

/**
 * A server the player typed or pasted: a link, checked as links are, else `host[:port]`; blanks
 * around it are dropped. The address, or why it names no server.
 */
Link readTypedServer(std::string_view text);

} // namespace core::servers
