#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * The remote console that Quake 2 servers answer: the out-of-band `rcon <password> <command>`
 * and the `print` replies it brings back, several datagrams for a long answer. Replies come
 * from the network: the reader is bounded and gives plain text only.
 */
namespace core::servers {

/** Why `password` cannot go into a request (a blank, a quote, a control character); empty: it can.
 */
std::string rconPasswordProblem(std::string_view password);
/** Why `command` cannot be sent (empty, too long, a control character); empty: it can. */
std::string rconCommandProblem(std::string_view command);

/** The request datagram; both parts checked first (throws Error with the problem). */
std::string rconRequest(std::string_view password, std::string_view command);

constexpr std::size_t kLongestRconCommand = 1000;
/** What the server says when the password is wrong. */
inline constexpr std::string_view kBadRconPassword = "Bad rcon_password.";

/**
 * The text of a reply datagram: `print` and what follows, each line as plain text (the game's
 * coloured text cleared, control characters but line ends dropped), at most `kMostReplyBytes`.
 * nullopt when the datagram is no `print` reply.
 */
std::optional<std::string> readRconReply(std::string_view datagram);

/**
 * Joins the datagrams of one reply into whole lines: the server cuts a long reply where its
 * buffer is full, inside a line, so a datagram's last line goes on in the next datagram.
 */
class ReplyLines {
  public:
    /** The lines that `text` completes, each ending in '\n'; the unended rest is held. */
    std::string take(std::string_view text);
    /** The line held (none ended it in time, or one grew past kMostReplyBytes); then none. */
    std::string flush();
    bool holding() const { return !held_.empty(); }

  private:
    std::string held_;
};

} // namespace core::servers

namespace core::servers {

/** A player as the console's `status` lists them: the slot that `kick` takes, and the address. */
struct ConsolePlayer {
    int slot = 0;
    int score = 0;
    std::string ping; ///< milliseconds, or CNCT / ZMBI for a player connecting or gone
    std::string name;
    std::string address; ///< "ip:port", or "loopback"
    bool operator==(const ConsolePlayer&) const = default;
};

struct ConsoleStatus {
    std::string map;
    std::vector<ConsolePlayer> players;
    bool operator==(const ConsoleStatus&) const = default;
};

/**
 * Reads what the console's `status` printed (plain text, as readRconReply gives it): the map
 * line, then a line a player under the table's header. nullopt when it is no status at all;
 * lines that are not a player's are skipped.
 */
std::optional<ConsoleStatus> readConsoleStatus(std::string_view text);

/**
 * A line of a server's console with the secrets it shows put as "********": the password of an
 * `rcon <password> <command>` that the engine echoes for each remote command, the value of
 * rcon_password, password and spectator_password where the console prints it (`cvarlist`,
 * `"password" is "..."`), the `\password\` and `\spectator\` of a userinfo the engine echoes,
 * and each of `secrets` (what Tarnwick knows for the server) wherever it stands.
 */
std::string maskedConsoleLine(std::string_view line, const std::vector<std::string>& secrets = {});
/**
 * Where a line too long to hold may be cut, at `wanted` or before it, so that no secret of
 * `text` is split between the pieces (a secret cut in two would be masked in neither).
 */
std::size_t maskedCut(std::string_view text, std::size_t wanted,
                      const std::vector<std::string>& secrets);
inline constexpr std::string_view kMaskedSecret = "********";

/** The IP address of a player's "ip:port", for `sv addip`; empty for anything else. */
std::string playerIp(std::string_view address);

} // namespace core::servers
