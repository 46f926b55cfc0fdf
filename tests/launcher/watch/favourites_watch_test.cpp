// The watch on the player's servers, on a clock of the test's: when it asks, what it tells
// (once), what it holds back, and what activating its word opens.
#include "launcher/browser/servers_windows.h"

#include "hosting/KeptServerStore.h"
#include "watch/FavouritesWatch.h"
#include "watch/TrayIcon.h"

#include "support/fake_servers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#ifndef _WIN32
#include "core/settings/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace testing_support;
namespace servers = core::servers;
using servers::WatchNotice;

namespace {

class FavouritesWatches : public ServersWindows {
  protected:
    /** The watch on the test's clock, with every notice it tells recorded. */
    FavouritesWatch& watch() {
        FavouritesWatch& watch = windows().watch();
        watch.setClock([this] { return now_; });
        QObject::connect(&watch, &FavouritesWatch::told,
                         [this](const WatchNotice& notice) { told_.push_back(notice.text); });
        return watch;
    }
    /** Ticks at `at` and gives whether `server` was asked (its reply in) by it. */
    bool tickAsks(FavouritesWatch& watch, FakeServer& server, qint64 at) {
        now_ = at;
        const int before = server.asked();
        watch.tick();
        const bool asked = QTest::qWaitFor([&] { return server.asked() > before; }, 500);
        QTest::qWait(50); // its reply read
        return asked;
    }

    qint64 now_ = 0;
    std::vector<std::string> told_;
};

// A favourite with a buddy on it, full: the buddy told once, the freed slot once, each
// request within the limits; the Servers window's own request counts.
TEST_F(FavouritesWatches, TellsABuddyAndAFreedSlotOnceWithinTheLimits) {
    FakeServer epsilon(statusReply("\\hostname\\Epsilon\\maxclients\\2\\mapname\\q2dm1",
                                   "0 5 \"holder1\"\n0 5 \"other\"\n"));
    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), epsilon.address()),
              servers::stored::Change::Made);
    ASSERT_EQ(servers::stored::saveBuddies(*core::launcherRegistry(), {"holder*"}),
              servers::stored::Change::Made);
    windows().start();
    FavouritesWatch& watch = this->watch();
    EXPECT_TRUE(watch.watching()) << "on by default once there is a favourite";

    EXPECT_TRUE(tickAsks(watch, epsilon, 1000));
    EXPECT_EQ(told_, std::vector<std::string>{"holder1 is playing on Epsilon: 2/2, q2dm1"});
    EXPECT_FALSE(tickAsks(watch, epsilon, 31'000)) << "asked a minute apart";
    EXPECT_TRUE(tickAsks(watch, epsilon, 61'000));
    EXPECT_EQ(told_.size(), 1u) << "the buddy is still there: told once";

    epsilon.setReply(
        statusReply("\\hostname\\Epsilon\\maxclients\\2\\mapname\\q2dm1", "0 5 \"holder1\"\n"));
    EXPECT_TRUE(tickAsks(watch, epsilon, 121'000));
    EXPECT_EQ(told_.back(), "A slot is free on Epsilon: 1/2, q2dm1");
    ASSERT_TRUE(watch.lastTold());
    EXPECT_EQ(watch.lastTold()->kind, WatchNotice::Kind::SlotFree);
    EXPECT_TRUE(tickAsks(watch, epsilon, 181'000));
    EXPECT_EQ(told_.size(), 2u) << "still free: told once";

    // The Servers window asks it at 220 s: the watch waits 30 s from then.
    now_ = 220'000;
    ServersWindow& window = windows().serversWindow();
    const int before = epsilon.asked();
    window.showServer(epsilon.address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return epsilon.asked() > before; }));
    EXPECT_FALSE(tickAsks(watch, epsilon, 249'000));
    EXPECT_TRUE(tickAsks(watch, epsilon, 250'000));
    EXPECT_TRUE(child<QLabel>(window, "list_state")
                    ->text()
                    .endsWith("Watch: A slot is free on Epsilon: 1/2, q2dm1."))
        << child<QLabel>(window, "list_state")->text().toStdString();

    // Off: kept so, and nothing asked any more.
    child<QCheckBox>(window, "watch_favourites")->click();
    EXPECT_FALSE(watch.watching());
    EXPECT_EQ(servers::stored::watchFavourites(*core::launcherRegistry()), false);
    EXPECT_FALSE(tickAsks(watch, epsilon, 900'000));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
}

#ifndef _WIN32
// Another program holds the settings' lock (longer than a change waits for it) while the watch
// asks a favourite every tick: the watch reads its settings from memory, and the window
// thread never stalls.
TEST_F(FavouritesWatches, ASettingsLockHeldElsewhereNeverStallsTheWindowThread) {
    FakeServer epsilon(
        statusReply("\\hostname\\Epsilon\\maxclients\\8\\mapname\\q2dm1", "0 5 \"holder1\"\n"));
    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), epsilon.address()),
              servers::stored::Change::Made);
    ASSERT_EQ(servers::stored::saveBuddies(*core::launcherRegistry(), {"holder*"}),
              servers::stored::Change::Made);
    windows().start();
    FavouritesWatch& watch = this->watch();
    ASSERT_TRUE(tickAsks(watch, epsilon, 1000));

    const int held = ::open((core::FileRegistry::defaultFile() + ".lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        now_ += servers::ServerWatch::kAskEveryMs; // every tick asks the favourite again
        watch.tick();
    });
    const int before = epsilon.asked();
    sinceTick.start();
    ticks.start(20);
    QTest::qWait(3000);
    ticks.stop();
    ::close(held);
    EXPECT_LT(longestGap, 100) << "the window thread waited for the settings' lock";
    EXPECT_GT(epsilon.asked() - before, 20) << "the favourite was asked all along";
}
#endif

// While the Servers window is active and shows the server, its word is held back; activating
// a notice opens the Servers window on its server, chosen so that Enter joins it.
TEST_F(FavouritesWatches, HoldsBackWhatTheWindowShowsAndOpensTheServerOnActivation) {
    FakeServer zeta(statusReply("\\hostname\\Zeta\\maxclients\\8\\mapname\\q2dm2"));
    FakeServer other(statusReply("\\hostname\\Other\\maxclients\\8"));
    const auto registry = core::launcherRegistry();
    ASSERT_TRUE(servers::stored::addRecent(*registry, other.address()));
    ASSERT_TRUE(servers::stored::addRecent(*registry, zeta.address()));
    windows().start();
    FavouritesWatch& watch = this->watch();
    EXPECT_FALSE(watch.watching()) << "no buddy and no favourite: off";
    now_ = 1000;
    watch.tick();
    QTest::qWait(100);
    EXPECT_EQ(zeta.asked(), 0);
    ASSERT_EQ(servers::stored::saveBuddies(*registry, {"holder1"}), servers::stored::Change::Made);
    watch.tick();
    EXPECT_TRUE(watch.watching()) << "on by default once the player has a buddy";
    ASSERT_TRUE(QTest::qWaitFor([&] { return zeta.asked() == 1 && other.asked() == 1; }))
        << "the recent servers are watched";

    const WatchNotice notice =
        servers::watchNotice(WatchNotice::Kind::BuddyPlaying, zeta.address(), "word");
    windows().tray().open(notice);
    ServersWindow& window = windows().serversWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.chosen(), zeta.address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
    EXPECT_TRUE(window.showing(zeta.address()));

    zeta.setReply(
        statusReply("\\hostname\\Zeta\\maxclients\\8\\mapname\\q2dm2", "0 5 \"holder1\"\n"));
    ASSERT_TRUE(tickAsks(watch, zeta, 70'000));
    EXPECT_TRUE(told_.empty()) << "held back: the window shows Zeta";

    other.setReply(
        statusReply("\\hostname\\Other\\maxclients\\8\\mapname\\q2dm3", "0 5 \"holder1\"\n"));
    ASSERT_TRUE(tickAsks(watch, other, 70'000 + 60'000));
    EXPECT_EQ(told_, std::vector<std::string>{"holder1 is playing on Other: 1/8, q2dm3"});
    windows().tray().open(*watch.lastTold());
    EXPECT_EQ(window.chosen(), other.address());
    auto* list = child<QTreeView>(window, "server_list");
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(game_->waitForStarts(1).size(), 1u) << "Enter joins the server opened";
    EXPECT_EQ(game_->starts()[0].args.back(), other.address().text());
}

// Left to itself, the watch asks its servers every few seconds of its timer.
TEST_F(FavouritesWatches, TicksByItself) {
    FakeServer epsilon(statusReply("\\hostname\\Epsilon\\maxclients\\8"));
    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), epsilon.address()),
              servers::stored::Change::Made);
    windows().start();
    windows().watch().setTicking(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return epsilon.asked() == 1; },
                                FavouritesWatch::kFirstTickMs + 2000));
}

// Between its minutes the watch sleeps: its next tick is when the first watched server falls
// due (a request from the Servers window puts it off), and a minute off while nothing is.
TEST_F(FavouritesWatches, SleepsUntilAServerFallsDue) {
    FakeServer epsilon(statusReply("\\hostname\\Epsilon\\maxclients\\8"));
    FakeServer zeta(statusReply("\\hostname\\Zeta\\maxclients\\8"));
    windows().start();
    FavouritesWatch& watch = this->watch();
    watch.setTicking(false);
    now_ = 1000;
    watch.tick();
    EXPECT_EQ(watch.nextTickAt(), 1000 + FavouritesWatch::kLongestSleepMs) << "nothing watched";

    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), epsilon.address()),
              servers::stored::Change::Made);
    ASSERT_TRUE(tickAsks(watch, epsilon, 2000));
    EXPECT_EQ(watch.nextTickAt(), 2000 + servers::ServerWatch::kAskEveryMs);
    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), zeta.address()),
              servers::stored::Change::Made);
    ASSERT_TRUE(tickAsks(watch, zeta, 10'000)) << "a new favourite is asked at the next tick";
    EXPECT_EQ(watch.nextTickAt(), 2000 + servers::ServerWatch::kAskEveryMs) << "Epsilon's turn";
    now_ = 50'000;
    watch.askedElsewhere(epsilon.address()); // the Servers window asked it
    EXPECT_FALSE(tickAsks(watch, epsilon, 62'000));
    EXPECT_EQ(watch.nextTickAt(), 10'000 + servers::ServerWatch::kAskEveryMs) << "Zeta's turn";
    EXPECT_FALSE(tickAsks(watch, epsilon, 70'000));
    EXPECT_EQ(watch.nextTickAt(), 50'000 + servers::ServerWatch::kLeastGapMs) << "Epsilon's";
}

// What the watch told is kept for the next start: within its hour a restarted Tarnwick does
// not tell the same buddy on the same server again; after it, it does.
TEST_F(FavouritesWatches, WhatWasToldSurvivesARestart) {
    FakeServer epsilon(
        statusReply("\\hostname\\Epsilon\\maxclients\\8\\mapname\\q2dm1", "0 5 \"Scout7\"\n"));
    ASSERT_EQ(servers::stored::addFavourite(*core::launcherRegistry(), epsilon.address()),
              servers::stored::Change::Made);
    ASSERT_EQ(servers::stored::saveBuddies(*core::launcherRegistry(), {"Scout7"}),
              servers::stored::Change::Made);
    windows().start();
    FavouritesWatch& watch = this->watch();
    const qint64 wall = QDateTime::currentSecsSinceEpoch();
    watch.setWallClock([&] { return wall; });
    ASSERT_TRUE(tickAsks(watch, epsilon, 1000));
    ASSERT_EQ(told_, std::vector<std::string>{"Scout7 is playing on Epsilon: 1/8, q2dm1"});

    const auto restarted = [&](qint64 minutesLater) {
        auto next =
            std::make_unique<FavouritesWatch>(windows().settings(), windows().hostedServers());
        next->setTicking(false);
        next->setWallClock([=] { return wall + minutesLater * 60; });
        next->setToldFile(KeptServerStore::defaultFolder() + QStringLiteral("/watch-told"));
        std::vector<std::string> said;
        QObject::connect(next.get(), &FavouritesWatch::told,
                         [&](const WatchNotice& notice) { said.push_back(notice.text); });
        next->setClock([] { return 0; });
        const int before = epsilon.asked();
        next->tick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return epsilon.asked() > before; }, 2000));
        QTest::qWait(100);
        return said;
    };
    EXPECT_TRUE(restarted(12).empty()) << "Scout7 told again 12 minutes after";
    EXPECT_EQ(restarted(61).size(), 1u) << "the hour is over";
}

// The tray's choices sit in the main window's File menu too; without a tray they are offered
// disabled, saying why, and closing the main window ends Tarnwick whatever is kept.
TEST_F(FavouritesWatches, WithoutATrayTheTrayChoicesSayWhyAndClosingEnds) {
    ASSERT_TRUE(servers::stored::saveKeepInTray(*core::launcherRegistry(), true));
    windows().start();
    ASSERT_FALSE(windows().tray().inTray()) << "the offscreen platform has no tray";
    QStringList file;
    for (QAction* action : child<QMenu>(mainWindow(), "File1")->actions())
        file << action->objectName();
    EXPECT_EQ(file, (QStringList{"GameTypes1", "Player1", "Demos1", "keep_in_tray",
                                 "start_at_login", "N1", "Exit1"}));
    for (QAction* choice :
         {&windows().tray().keepInTrayAction(), &windows().tray().startAtLoginAction()}) {
        EXPECT_FALSE(choice->isEnabled()) << choice->objectName().toStdString();
        EXPECT_TRUE(choice->toolTip().contains("no tray")) << choice->objectName().toStdString();
    }
    EXPECT_TRUE(windows().tray().keepInTrayAction().isChecked()) << "as kept";
    // The end is asked for and not carried out: a program that left its loop here would
    // leave every later event loop of the test program at once.
    bool ending = false;
    app_.setBeforeEnd([&](const std::function<void()>&) { return ending = true; });
    mainWindow().close();
    EXPECT_TRUE(ending) << "no tray to keep watching in";
}

// The tray's menu: the main window, Servers, the watch (checked as it runs) and Quit.
TEST_F(FavouritesWatches, TheTrayMenuOpensTheWindowsAndTurnsTheWatch) {
    windows().start();
    QMenu& menu = windows().tray().menu();
    QStringList entries;
    QAction* servers = nullptr;
    QAction* watching = nullptr;
    for (QAction* action : menu.actions()) {
        entries << action->text();
        if (action->text() == "&Servers") servers = action;
        if (action->text() == "&Watch favourites") watching = action;
    }
    EXPECT_EQ(entries, (QStringList{"&Tarnwick", "&Servers", "", "&Watch favourites",
                                    "&Keep watching in the tray when the main window closes",
                                    "Start Tarnwick in the tray at &login", "", "&Quit"}));
    ASSERT_TRUE(servers && watching);
    EXPECT_FALSE(watching->isChecked());
    watching->trigger();
    EXPECT_TRUE(windows().watch().watching());
    EXPECT_EQ(servers::stored::watchFavourites(*core::launcherRegistry()), true);
    servers->trigger();
    EXPECT_TRUE(windows().serversWindow().isVisible());
    EXPECT_TRUE(child<QCheckBox>(windows().serversWindow(), "watch_favourites")->isChecked());
}

/** The tray's word on a desktop whose notification service reads markup. */
class DesktopNotices : public ServersWindows {
  protected:
    /** The fields of each notification the test's service was sent (see its program). */
    static std::vector<QStringList> sent(const QString& file) {
        QFile notices(file);
        std::vector<QStringList> lines;
        if (!notices.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : notices.readAll().split('\n'))
            if (line.startsWith("notify "))
                lines.push_back(QString::fromUtf8(line.mid(7)).split('\t'));
        return lines;
    }
};

// A server's names and map are text from the network: the notification service, which may
// render markup, gets them escaped, never an image, a link or bold type.
TEST_F(DesktopNotices, NamesFromTheNetworkReachTheServiceEscaped) {
    const QString notices = qEnvironmentVariable("TARNWICK_TEST_NOTICES");
    if (notices.isEmpty())
        GTEST_SKIP() << "run by desktop_notifications_e2e.sh, on a session bus of its own";
    windows().start();
    const std::size_t before = sent(notices).size();
    emit windows().watch().told(
        servers::watchNotice(WatchNotice::Kind::BuddyPlaying, {"127.0.0.1", 27910},
                             "Ranger<img src=file:///etc/passwd><b>BIG</b> is playing",
                             "<a href=http://evil.example/phish>Click here</a> & \"co\""));
    std::vector<QStringList> notes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notes = sent(notices)).size() > before; }, 5000))
        << "nothing reached the notification service";
    ASSERT_EQ(notes.size(), before + 1);
    ASSERT_EQ(notes.back().size(), 8) << notes.back().join('|').toStdString();
    EXPECT_EQ(notes.back()[4],
              "Ranger&lt;img src=file:///etc/passwd&gt;&lt;b&gt;BIG&lt;/b&gt; is playing")
        << "the summary";
    EXPECT_EQ(notes.back()[5],
              "&lt;a href=http://evil.example/phish&gt;Click here&lt;/a&gt; &amp; &quot;co&quot;")
        << "the body";
    EXPECT_EQ(windows().tray().lastDelivery(), TrayIcon::Delivery::Service);
}

// With a tray: closing the main window, when the player keeps Tarnwick there, hides it and
// the watch goes on; a click shows it again; Start at login writes the autostart entry and
// takes it away; Quit ends Tarnwick.
TEST_F(DesktopNotices, KeptInTheTrayTheMainWindowClosesAndTheWatchGoesOn) {
    if (qEnvironmentVariable("TARNWICK_TEST_NOTICES").isEmpty())
        GTEST_SKIP() << "run by desktop_notifications_e2e.sh, with a tray host of its own";
    windows().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().tray().inTray(); }, 5000));
    QAction* keep = &windows().tray().keepInTrayAction();
    ASSERT_TRUE(keep->isEnabled());
    EXPECT_FALSE(keep->isChecked()) << "off unless the player asks";
    keep->trigger();
    EXPECT_TRUE(servers::stored::keepInTray(*core::launcherRegistry()));
    mainWindow().close();
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_FALSE(app_.endRequested()) << "kept in the tray";
    windows().tray().menu().actions().front()->trigger(); // "&Tarnwick"
    EXPECT_TRUE(mainWindow().isVisible());

    const fs::path entry =
        dir_ / "home" / ".config" / "autostart" / "org.tarnwick.Tarnwick.desktop";
    QAction& atLogin = windows().tray().startAtLoginAction();
    atLogin.trigger();
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(readBytes(entry).find(" --tray\n"), std::string::npos) << readBytes(entry);
    atLogin.trigger();
    EXPECT_FALSE(fs::exists(entry));

    bool ending = false; // asked for, not carried out (see above)
    app_.setBeforeEnd([&](const std::function<void()>&) { return ending = true; });
    windows().tray().menu().actions().back()->trigger(); // "&Quit"
    EXPECT_TRUE(ending);
}

// Started with --tray at login: the main window hidden, the watch on.
TEST_F(DesktopNotices, StartedInTheTrayTheMainWindowWaitsAndTheWatchRuns) {
    if (qEnvironmentVariable("TARNWICK_TEST_NOTICES").isEmpty())
        GTEST_SKIP() << "run by desktop_notifications_e2e.sh, with a tray host of its own";
    windows().start(true);
    EXPECT_TRUE(windows().tray().inTray());
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_TRUE(windows().watch().watching());
}

// The desktop's service shows what happened and where, with Tarnwick's icon and entry and the
// actions; a server's next notice replaces its last; "Join" joins it, "Show" shows it.
TEST_F(DesktopNotices, SayWhatAndWhereAndJoinOrShowTheServer) {
    const QString notices = qEnvironmentVariable("TARNWICK_TEST_NOTICES");
    if (notices.isEmpty())
        GTEST_SKIP() << "run by desktop_notifications_e2e.sh, on a session bus of its own";
    FakeServer epsilon(
        statusReply("\\hostname\\Epsilon\\maxclients\\8\\mapname\\q2dm1", "0 5 \"holder1\"\n"));
    windows().start();
    const auto notice = [&](const char* who) {
        return servers::watchNotice(WatchNotice::Kind::BuddyPlaying, epsilon.address(),
                                    std::string(who) + " is playing", "Epsilon: 1/8, q2dm1");
    };
    const std::size_t before = sent(notices).size(); // the service's earlier tests' own
    emit windows().watch().told(notice("holder1"));
    std::vector<QStringList> notes;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (notes = sent(notices)).size() == before + 1; }, 5000));
    const QString id = notes.back()[0];
    EXPECT_EQ(
        notes.back().mid(1),
        (QStringList{"Tarnwick", "0", TARNWICK_APP_ID, "holder1 is playing", "Epsilon: 1/8, q2dm1",
                     "default|Show|join|Join|show|Show", TARNWICK_APP_ID}));
    QTest::qWait(200); // its id back from the service
    emit windows().watch().told(notice("holder2"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (notes = sent(notices)).size() == before + 2; }, 5000));
    EXPECT_EQ(notes.back()[2], id) << "the server's last notice is replaced";
    EXPECT_EQ(notes.back()[4], "holder2 is playing");

    QFile input(qEnvironmentVariable("TARNWICK_TEST_NOTICES_INPUT"));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    input.write(("invoke " + id + " join\n").toUtf8());
    // The service's word comes through the event loop; the starts are read after it.
    static_cast<void>(QTest::qWaitFor([&] { return !game_->starts().empty(); }, 5000));
    auto starts = game_->waitForStarts(1);
    ASSERT_EQ(starts.size(), 1u) << "Join started no game";
    EXPECT_EQ(starts[0].args.back(), epsilon.address().text());
    ServersWindow& window = windows().serversWindow();
    window.hide();
    input.write(("invoke " + id + " show\n").toUtf8());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    EXPECT_EQ(window.chosen(), epsilon.address());
}

// A tray and no notification service (an XEmbed tray, no dunst): the tray's balloon.
class TrayWithoutNotices : public ServersWindows {};
TEST_F(TrayWithoutNotices, TheWordGoesToTheTraysBalloon) {
    if (qEnvironmentVariable("TARNWICK_TEST_TRAY_ONLY").isEmpty())
        GTEST_SKIP() << "run by desktop_notifications_e2e.sh, with a tray host and no service";
    windows().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().tray().inTray(); }, 5000));
    emit windows().watch().told(servers::watchNotice(WatchNotice::Kind::SlotFree,
                                                     {"127.0.0.1", 27910}, "A slot is free",
                                                     "Epsilon: 7/8, q2dm1"));
    EXPECT_EQ(windows().tray().lastDelivery(), TrayIcon::Delivery::Balloon);
}

} // namespace
