#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/**
 * The out-of-band `status` query that every Quake 2 server answers, and a reader of its reply.
 * A reply is `print\n`, the server settings as `\key\value` pairs, then a line per player,
 * `frags ping "name"`. It comes from the network: the reader is bounded, takes what makes sense
 * and drops the rest, and every text it returns is plain (see plainText()).
 */
namespace core::servers {

/** The request: four 0xFF bytes, then `status`. */
std::string statusRequest();

struct Player {
    std::string name;
    int frags = 0;
    int ping = 0;
    bool operator==(const Player&) const = default;
};

struct Status {
    /** The server settings in the order sent; a key sent twice is kept once, its last value. */
    std::vector<std::pair<std::string, std::string>> rules;
    std::vector<Player> players; ///< as sent
    /** The value of a setting; empty when the server did not send it. */
    std::string rule(std::string_view key) const;
    bool operator==(const Status&) const = default;
};

/** Bounds on what a reply may build; a datagram is at most this long anyway. */
constexpr std::size_t kMostReplyBytes = 65536;
constexpr std::size_t kMostRules = 256;
constexpr std::size_t kMostPlayers = 256;
constexpr std::size_t kMostTextBytes = 256; ///< a key, a value or a name, cut there

/**
 * Reads a reply datagram. nullopt when it is not a status reply at all (no out-of-band
 * header, another command, or a `print` without a single setting); otherwise as much as it holds: a
 * truncated reply, text before the first `\`, missing keys or malformed player lines are read as
 * far as they go.
 */
std::optional<Status> readStatus(std::string_view datagram);

/**
 * Text from a server as plain text: the game's coloured text (high bit set) with that bit
 * cleared, the font's bracket, digit and line glyphs as those characters, other control characters
 * dropped, cut at `most` bytes. Always printable ASCII.
 */
std::string plainText(std::string_view text, std::size_t most = kMostTextBytes);

} // namespace core::servers
