/*
 * Runs a loop of single-shot timer ticks: a tick gathers the servers to watch, sets the time of
 * the next tick and sends requests to those due. Answers come back later through ServerListQuery
 * to answered(), where the watch compares them with the buddies read at the last round, and the
 * resulting notices leave through tell(). Times here are on clock_, which starts near 0 with the
 * object; the wall clock serves only what is kept in a file between runs.
 */
#include "watch/FavouritesWatch.h"

#include "LauncherSettings.h"
#include "hosting/HostedServers.h"
#include "statuses/ServerListQuery.h"
#include "statuses/ServerStatuses.h"

#include "core/files/file.h"
#include "core/files/text_files.h"
#include "ui/text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace servers = core::servers;
using servers::ServerAddress;

FavouritesWatch::FavouritesWatch(LauncherSettings& settings, HostedServers& hosted, QObject* parent)
    : QObject(parent), settings_(settings), watching_(settings.watchFavourites()),
      statuses_(new ServerStatuses(this)), ticks_(new QTimer(this)) {
    // Started before sleepUntil() below, which already reads it through clock_.
    steady_.start();
    clock_ = [this] { return steady_.elapsed(); };
    wallClock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    connect(&hosted, &HostedServers::endedOnItsOwn, this,
            [this](int port, const QString& gameType) {
                tell(servers::serverEndedNotice(port, gameType.toStdString()));
            });
    ticks_->setSingleShot(true);
    connect(ticks_, &QTimer::timeout, this, &FavouritesWatch::tick);
    sleepUntil(kFirstTickMs); // each tick reads whether to watch: on once a first favourite is kept
}

FavouritesWatch::~FavouritesWatch() = default;

void FavouritesWatch::setWatching(bool watching) {
    if (watching == watching_) return;
    watching_ = watching;
    // Saved before tick(), which reads the setting back: with the old value still there it would
    // take the change for one made elsewhere and undo it.
    settings_.saveWatchFavourites(watching);
    if (watching)
        tick();
    else if (query_)
        query_->stop();
    emit watchingChanged(watching);
}

// While ticking is off, sleepUntil() still keeps nextTickAt_, so turning it on resumes the planned
// tick; one already past comes at once.
void FavouritesWatch::setTicking(bool ticking) {
    ticking_ = ticking;
    if (ticking)
        sleepUntil(nextTickAt_);
    else
        ticks_->stop();
}

// A time in the past counts as now: for 5000 at clock 200 the timer runs 4800 ms, at clock 6200 it
// runs 0 ms. Starting the timer again replaces a pending tick, so a tick() called by hand does not
// leave a second one behind.
void FavouritesWatch::sleepUntil(qint64 at) {
    const qint64 now = clock_();
    nextTickAt_ = std::max(at, now);
    if (ticking_) ticks_->start(static_cast<int>(nextTickAt_ - now));
}

void FavouritesWatch::askedElsewhere(const ServerAddress& server) {
    watch_.asked(server, clock_());
}

void FavouritesWatch::tick() {
    if (const bool watching = settings_.watchFavourites(); watching != watching_) {
        watching_ = watching; // the default, changed by a first favourite or buddy
        emit watchingChanged(watching);
    }
    const qint64 now = clock_();
    if (!watching_) {
        // Ticks go on while the watch is off, since they are what notices a changed setting.
        sleepUntil(now + kLongestSleepMs);
        return;
    }
    std::vector<ServerAddress> watched = settings_.favourites();
    for (const auto& more :
         {settings_.recentServers(), waited_ ? waited_() : std::vector<ServerAddress>{}})
        watched.insert(watched.end(), more.begin(), more.end());
    const auto due = watch_.due(watched, now);
    const qint64 next = watch_.nextDue(watched).value_or(now + kLongestSleepMs);
    // Set before the return below, or a round with nothing due would end the loop. At clock 20000,
    // a server due at 20300 gives a tick at 21000, by the shortest sleep.
    sleepUntil(std::clamp(next, now + kShortestSleepMs, now + kLongestSleepMs));
    if (due.empty()) return;
    buddies_ = settings_.buddies();
    if (!query_) { // its sockets only once there is something to ask
        query_ = new ServerListQuery(*statuses_, this);
        query_->setTries(1); // one request a server a round: a silent one is asked next round
        connect(query_, &ServerListQuery::answered, this, &FavouritesWatch::answered);
    }
    query_->newRound();
    query_->addServers(due);
}

void FavouritesWatch::setToldFile(QString file) {
    toldFile_ = std::move(file);
    readTold();
}

void FavouritesWatch::readTold() {
    constexpr std::size_t kMostBytes = servers::ServerWatch::kMostKeptTold * 128;
    try {
        const std::string text = core::readFileStart(ui::pathText(toldFile_), kMostBytes);
        // Both clocks are needed: clock_ starts anew with each run, so times from an earlier run
        // can be placed on it only through the wall clock.
        watch_.rememberTold(servers::ServerWatch::readTold(text), clock_(), wallClock_());
    } catch (const std::exception&) {
        // None yet, or unreadable: the watch starts with nothing told.
    }
}

void FavouritesWatch::keepTold() {
    try {
        QDir().mkpath(QFileInfo(toldFile_).path());
        core::File file =
            core::File::createForWriting(ui::pathText(toldFile_), core::Links::Replace, true);
        const std::string text =
            servers::ServerWatch::toldText(watch_.toldLately(clock_(), wallClock_()));
        file.write(text.data(), text.size());
        file.close();
    } catch (const std::exception&) {
        // Not kept: the next start may tell it again, no more.
    }
}

void FavouritesWatch::answered(const ServerAddress& shown) {
    const auto status = statuses_->statusOf(shown);
    if (!status) return;
    for (const servers::WatchNotice& notice : watch_.answered(shown, *status, buddies_, clock_())) {
        // Written before tell(), so a notice that is held back does not skip it.
        if (notice.kind == servers::WatchNotice::Kind::BuddyPlaying) keepTold();
        tell(notice);
    }
}

std::optional<servers::Status> FavouritesWatch::statusOf(const ServerAddress& server) const {
    return statuses_->statusOf(server);
}

void FavouritesWatch::tell(const servers::WatchNotice& notice) {
    // The Servers window shows a server's players, never its end: that is always told.
    if (notice.kind != servers::WatchNotice::Kind::ServerEnded && heldBack_ &&
        heldBack_(notice.server))
        return;
    lastTold_ = notice;
    emit told(notice);
}
