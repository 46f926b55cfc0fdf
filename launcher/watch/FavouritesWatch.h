#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/watch.h"
#endif

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class HostedServers;
class LauncherSettings;
class ServerStatuses;
class ServerListQuery;
class QTimer;

/**
 * The watch on the player's servers while Tarnwick runs: the favourites, the recent servers and
 * any server waited for are asked now and then (core::servers::ServerWatch says when: never
 * within 30 s of another request, the Servers window's too), once each, and what their
 * answers tell, with the end of a server of this computer that nobody stopped, is told through
 * `told`. The tray shows it as the desktop's notification; without a tray, tests and the
 * Servers window's state line read it there. Nothing is told about a server the Servers window
 * is showing while it is the active window.
 */
class FavouritesWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FavouritesWatch)
  public:
    FavouritesWatch(LauncherSettings& settings, HostedServers& hosted, QObject* parent = nullptr);
    ~FavouritesWatch() override;

    bool watching() const { return watching_; }
    /** Starts or stops the watch, and keeps the choice. */
    void setWatching(bool watching);

    /** The servers being waited for, asked as well (none: no more). */
    void setWaited(std::function<std::vector<core::servers::ServerAddress>()> waited) {
        waited_ = std::move(waited);
    }
    /** Whether word of a server is held back now: the Servers window shows it, active (none:
     *  nothing is). */
    void setHeldBack(std::function<bool(const core::servers::ServerAddress&)> heldBack) {
        heldBack_ = std::move(heldBack);
    }
    /** A status request went to `server` from elsewhere (the Servers window). */
    void askedElsewhere(const core::servers::ServerAddress& server);

    /** The clock the watch reads, in ms; tests set their own. */
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    /** The wall clock, in seconds since 1970, that what was told is kept by; tests set theirs. */
    void setWallClock(std::function<qint64()> clock) { wallClock_ = std::move(clock); }
    /** Where what it told is kept for the next start (the launcher's is in the user's state
     *  folder); what the file holds is read at once, on the clocks set before. */
    void setToldFile(QString file);
    /** Asks the servers due now, and sets the watch's timer for the first due next. */
    void tick();
    /** Stops or starts the watch's timer: tests tick it themselves, on their own clock. */
    void setTicking(bool ticking);
    /** The first look, a moment after the start. */
    static constexpr int kFirstTickMs = 5000;
    /** At the latest, the next tick is this far off: it sees favourites added, a watch turned
     *  on by them, since the last. */
    static constexpr qint64 kLongestSleepMs = core::servers::ServerWatch::kAskEveryMs;
    static constexpr qint64 kShortestSleepMs = 1000;
    /** When the next tick comes, on the watch's clock. */
    qint64 nextTickAt() const { return nextTickAt_; }

    /** What the watched server said last; nullopt before it answered. */
    std::optional<core::servers::Status> statusOf(const core::servers::ServerAddress& server) const;

    /** What the watch told last; nullopt before anything. */
    const std::optional<core::servers::WatchNotice>& lastTold() const { return lastTold_; }

  signals:
    /** Word for the player, not held back. */
    void told(const core::servers::WatchNotice& notice);
    void watchingChanged(bool watching);

  private:
    void answered(const core::servers::ServerAddress& shown);
    void tell(const core::servers::WatchNotice& notice);
    void readTold();
    void keepTold();
    /** Sets the timer for `at` on the watch's clock: in between, the watch sleeps. */
    void sleepUntil(qint64 at);

    LauncherSettings& settings_;
    bool watching_;
    core::servers::ServerWatch watch_;
    std::vector<std::string> buddies_;                                  ///< read again each round
    std::function<std::vector<core::servers::ServerAddress>()> waited_; ///< none: no wait
    std::function<bool(const core::servers::ServerAddress&)> heldBack_; ///< none: nothing held
    QElapsedTimer steady_;
    std::function<qint64()> clock_;
    std::function<qint64()> wallClock_;
    QString toldFile_;
    std::optional<core::servers::WatchNotice> lastTold_;
    ServerStatuses* statuses_;         ///< what the watched servers said
    ServerListQuery* query_ = nullptr; ///< made when first there is a server to ask
    QTimer* ticks_;
    bool ticking_ = true;
    qint64 nextTickAt_ = kFirstTickMs;
};
