#pragma once

#include "address.h"
#include "status.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/**
 * The watch on the servers that matter to the player (favourites, recent, waited for), asked
 * now and then while Tarnwick runs, and the word it gives: a buddy who appears, a slot freed on
 * a full server, a server of this computer that ended on its own. Times are milliseconds on
 * any steady clock, given by the caller, so a test drives it.
 */
namespace core::servers {

struct WatchNotice {
    enum class Kind { BuddyPlaying, SlotFree, ServerEnded };
    Kind kind{};
    ServerAddress server;
    std::string text;    ///< the whole word: what happened, " on ", where
    std::string summary; ///< what happened ("holder1 is playing")
    std::string where;   ///< where ("Epsilon: 3/8, q2dm1"); empty when the summary says it
    bool operator==(const WatchNotice&) const = default;
};

/** A notice of `summary` on `where`, its text the two together. */
WatchNotice watchNotice(WatchNotice::Kind kind, const ServerAddress& server, std::string summary,
                        std::string where = {});

/** The word that a server of this computer, on `port` and titled `gameType`, has ended. */
WatchNotice serverEndedNotice(int port, const std::string& gameType);

class ServerWatch {
  public:
    /** A watched server is asked this often... */
    static constexpr std::int64_t kAskEveryMs = 60'000;
    /** ...and never sooner than this after anything asked it, the Servers window too. */
    static constexpr std::int64_t kLeastGapMs = 30'000;
    /** A buddy seen on a server is told again only after this long. */
    static constexpr std::int64_t kBuddyQuietMs = 3'600'000;
    /** The buddies remembered on one server's answer, and the sightings over all servers. */
    static constexpr std::size_t kMostBuddiesAServer = 256;
    static constexpr std::size_t kMostSightings = 4096;

    /** A status request went to `server` at `now`, from the watch or from the Servers window. */
    void asked(const ServerAddress& server, std::int64_t now);
    /**
     * The servers of `watched` to ask at `now`, noted as asked: those the watch has not asked
     * for kAskEveryMs and nothing has asked for kLeastGapMs. A server listed twice is asked once.
     */
    std::vector<ServerAddress> due(const std::vector<ServerAddress>& watched, std::int64_t now);
    /** When the first of `watched` falls due; 0 for one never asked, nullopt for none. */
    std::optional<std::int64_t> nextDue(const std::vector<ServerAddress>& watched) const;
    /**
     * What `server`'s answer at `now` tells: each buddy (one of `buddies` names the player) on
     * it who was not at its last answer, unless told of on this server in the last hour; and a
     * free slot on a server that was full at its last answer. At most one notice: the
     * buddies together, else the slot.
     */
    std::vector<WatchNotice> answered(const ServerAddress& server, const Status& status,
                                      const std::vector<std::string>& buddies, std::int64_t now);

    /** How many buddy sightings are remembered, for the bound's sake. */
    std::size_t sightings() const { return buddyTold_.size(); }

    /** A buddy told of on a server, at a time of the wall clock (seconds since 1970). */
    struct Told {
        ServerAddress server;
        std::string buddy;
        std::int64_t at = 0;
        bool operator==(const Told&) const = default;
    };
    /** The most sightings kept over a restart: the newest. */
    static constexpr std::size_t kMostKeptTold = 256;
    /**
     * What was told within the quiet hour, newest first and at most kMostKeptTold, for the
     * next start: `now` on the watch's clock is `wallNow` on the wall clock.
     */
    std::vector<Told> toldLately(std::int64_t now, std::int64_t wallNow) const;
    /** Takes what an earlier run told, so that it is not told again within its hour. */
    void rememberTold(const std::vector<Told>& told, std::int64_t now, std::int64_t wallNow);
    /** The told sightings as a file keeps them: a line each, "<seconds>\t<host:port>\t<buddy>". */
    static std::string toldText(const std::vector<Told>& told);
    /** Reads them back, within kMostKeptTold; a line that does not read is left out. */
    static std::vector<Told> readTold(std::string_view text);

  private:
    void forgetOldSightings(std::int64_t now);

    struct Watched {
        std::optional<std::int64_t> watchAsked; ///< by the watch
        std::optional<std::int64_t> lastAsked;  ///< by anything
        bool answered = false;
        bool full = false;
        std::set<std::string> buddies; ///< at its last answer
    };
    std::map<ServerAddress, Watched> servers_;
    std::map<std::pair<ServerAddress, std::string>, std::int64_t> buddyTold_;
};

} // namespace core::servers
