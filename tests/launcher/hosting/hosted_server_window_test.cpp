#include "launcher/hosting/server_windows.h"
#include "support/fake_servers.h"

#include "SecretFiles.h"
#include "console/PlayersPanel.h"
#include "console/RemoteConsoleWindow.h"
#include "core/servers/player_profile.h"
#include "core/servers/watch.h"
#include "hosting/HostedServerWindow.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "hosting/ServerProcess.h"
#include "watch/FavouritesWatch.h"
#include "watch/TrayIcon.h"
#include <QMenu>

#include "core/servers/status.h"
#include "core/servers/stored_lists.h"
#include "core/settings/presets.h"
#include "support/file_mode.h"
#include "support/skip.h"

#include <QElapsedTimer>
#include <QEventLoop>
#ifndef _WIN32
#include <csignal>
#endif
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <QListWidget>
#include <QTreeWidget>
#include <QUdpSocket>
#include <regex>

using namespace testing_support;

namespace {

TEST_F(ServerWindows, ShowTheConsoleTakeCommandsAndStop) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_TRUE(server->isVisible());
    EXPECT_EQ(server->windowTitle(), QStringLiteral("Server: Deathmatch on port %1").arg(port_));
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    EXPECT_TRUE(waitForConsole(*server, QStringLiteral("net_port %1").arg(port_)))
        << "Q2PRO takes the port as net_port: " << console(*server).toStdString();

    send(*server, "status");
    EXPECT_TRUE(waitForConsole(*server, "] status\nmap              : q2dm1"))
        << console(*server).toStdString();
    send(*server, "say hello");
    EXPECT_TRUE(waitForConsole(*server, "Unknown command \"say hello\""));
    // What the engine prints of a remote command, with its password, is masked on screen and in
    // the server's log.
    send(*server, "echo rcon Xy7pQ2rT9sLm4kWz status");
    EXPECT_TRUE(waitForConsole(*server, "\nrcon ******** status"))
        << console(*server).toStdString();
    bool logged = false;
    for (const auto& entry :
         fs::directory_iterator(fs::path(KeptServerStore::defaultFolder().toStdString())))
        if (entry.path().extension() == ".log") {
            const std::string log = readBytes(entry.path());
            logged = logged || log.find("rcon ******** status") != std::string::npos;
            EXPECT_EQ(log.find("Xy7pQ2"), std::string::npos) << log;
        }
    EXPECT_TRUE(logged) << "the server's log holds the masked line";
    // Up and Down walk the commands sent, newest first, and back to an empty line.
    auto* command = child<QLineEdit>(*server, "command");
    QStringList walked;
    for (const auto key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(command, key);
        walked << command->text();
    }
    EXPECT_EQ(walked, (QStringList{"echo rcon Xy7pQ2rT9sLm4kWz status", "say hello", "status",
                                   "say hello", "echo rcon Xy7pQ2rT9sLm4kWz status"}));

    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 5000));
    EXPECT_TRUE(waitForConsole(*server, "Server quit\nThe server ended with exit status 0."))
        << "the console is kept: " << console(*server).toStdString();
    EXPECT_EQ(state(*server), "The server ended with exit status 0.");
    EXPECT_FALSE(child<QPushButton>(*server, "stop_server")->isEnabled());
}

// "Record a demo" has the server record one under a name from the map, the date and the
// time; the button and the state follow what the console says, and the server's end stops it.
TEST_F(ServerWindows, RecordsADemoAndSaysSo) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    auto* record = child<QPushButton>(*server, "record_demo");
    auto* recording = child<QLabel>(*server, "recording_state");
    EXPECT_EQ(record->text(), "Record a demo");
    record->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->text() == "Stop recording"; }, 5000))
        << console(*server).toStdString();
    const QRegularExpression named(QStringLiteral("^Recording (demo|q2dm1)-\\d{8}-\\d{6}\\.dm2$"));
    EXPECT_TRUE(named.match(recording->text()).hasMatch()) << recording->text().toStdString();
    EXPECT_TRUE(console(*server).contains(QStringLiteral("] serverrecord ") +
                                          recording->text().mid(10).chopped(4)));
    record->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->text() == "Record a demo"; }, 5000));
    EXPECT_TRUE(console(*server).contains("] serverstop"));
    EXPECT_TRUE(recording->text().startsWith("Recorded ")) << recording->text().toStdString();
    record->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->text() == "Stop recording"; }, 5000));
    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 5000));
    EXPECT_EQ(record->text(), "Record a demo") << "the server's end ends its recording";
    EXPECT_FALSE(record->isEnabled());
}

// A window opened by Run follows its console from its first showing, while the window manager
// maps, places and sizes it and its lines stream in.
TEST_F(ServerWindows, TheConsoleFollowsFromItsFirstShowing) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->isVisible());
    for (int i = 0; i < 80; ++i)
        send(*server, QStringLiteral("echo early %1").arg(i).toLatin1().constData());
    ASSERT_TRUE(waitForConsole(*server, "\nearly 79"));
    QTest::qWait(300); // mapped and sized by now
    const QScrollBar* bar = child<QPlainTextEdit>(*server, "console")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line in view";
    server->resize(server->width(), server->height() - 60); // the player makes it smaller
    QTest::qWait(100);
    send(*server, "echo after the resize");
    ASSERT_TRUE(waitForConsole(*server, "\nafter the resize"));
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), bar->maximum()) << "still following";
    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 5000));
}

// The console opens on its newest output (a kept server's window shows its whole log at once),
// follows what comes while it shows its last line, and stays where the player scrolled back to.
TEST_F(ServerWindows, TheConsoleFollowsItsOutput) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    server->hide();
    for (int i = 0; i < 60; ++i)
        send(*server, QStringLiteral("echo line %1").arg(i).toLatin1().constData());
    ASSERT_TRUE(waitForConsole(*server, "\nline 59"));
    server->show();
    QTest::qWait(50);
    const QScrollBar* bar = child<QPlainTextEdit>(*server, "console")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened on the newest line";
    send(*server, "echo one more");
    ASSERT_TRUE(waitForConsole(*server, "\none more"));
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line in view";
    child<QPlainTextEdit>(*server, "console")->verticalScrollBar()->setValue(0);
    send(*server, "echo while reading back");
    ASSERT_TRUE(waitForConsole(*server, "\nwhile reading back"));
    EXPECT_EQ(bar->value(), 0) << "left where the player reads";
    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 5000));
}

TEST_F(ServerWindows, StopEndsAServerThatIgnoresQuitAfterFiveSeconds) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    send(*server, "hang");
    QElapsedTimer stopping;
    stopping.start();
    click(*server, "stop_server");
    QTest::qWait(1000);
    EXPECT_TRUE(server->running()) << "it is given time to end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 8000));
    EXPECT_GE(stopping.elapsed(), 4900);
#ifndef _WIN32
    EXPECT_EQ(state(*server), "The server was ended by signal 9.");
#else
    EXPECT_TRUE(state(*server).startsWith("The server ended with exit status"));
#endif
}

// A Run on the port of a server that ignores `quit` returns at once: the window thread goes on
// (a timer of its own fires) while the old server is given its five seconds, and the new one
// starts once the old one has been ended.
TEST_F(ServerWindows, ARunOnABusyPortNeverHoldsTheWindowThread) {
    chooseServer();
    HostedServerWindow* first = runDeathmatch();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitForConsole(*first, "Fake dedicated server 1.0"));
    send(*first, "hang");
    app_.setAnswerer([](const QString&) -> std::optional<QString> { return "yes"; });
    auto& dm = windows().deathmatchSetup();
    QElapsedTimer pressed;
    pressed.start();
    click(dm, "Runn_but");
    EXPECT_LT(pressed.elapsed(), 1000) << "Run waited for the old server";
    EXPECT_TRUE(windows().hostedServers().makingRoom(port_));
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 1000));
    EXPECT_TRUE(first->running()) << "still given its time";
    EXPECT_EQ(server_->starts().size(), 1u) << "nothing new before the port is free";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->starts().size() == 2; },
                                RunningServer::kStopWaitMs + 3000));
    EXPECT_GE(pressed.elapsed(), 4900);
    EXPECT_FALSE(first->running());
    HostedServerWindow* second = windows().serverWindows().window(port_);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    ASSERT_TRUE(waitForConsole(*second, "Fake dedicated server 1.0"));
    app_.setAnswerer({});
    stopAndWait(*second);
}

// Exit with a server that ignores `quit`, and Yes to stopping it: the program ends once the
// server has been ended, its event loop running meanwhile.
TEST_F(ServerWindows, TarnwickEndsOnceTheServersItStopsHaveEnded) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    send(*server, "hang");
    app_.setAnswerer([](const QString&) -> std::optional<QString> { return "yes"; });
    QElapsedTimer ending;
    ending.start();
    QEventLoop program; // as the program's own event loop, which the end leaves
    QTimer::singleShot(0, [&] { app_.requestEnd(); });
    QTimer::singleShot(RunningServer::kStopWaitMs + 5000, &program, &QEventLoop::quit);
    program.exec();
    EXPECT_GE(ending.elapsed(), 4900) << "ended before the server";
    EXPECT_LT(ending.elapsed(), RunningServer::kStopWaitMs + 4000) << "never ended";
    EXPECT_FALSE(server->running());
    app_.setAnswerer({});
}

TEST_F(ServerWindows, AServerThatEndsAtOnceLeavesWhyInView) {
    chooseServer(Behaviour::Fails);
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 5000));
    EXPECT_TRUE(waitForConsole(
        *server, "ERROR: Couldn't load maps/q2dm1.bsp\nThe server ended with exit status 1."))
        << console(*server).toStdString();
    EXPECT_TRUE(server->isVisible());
}

// One server a port: our own is stopped only when the player agrees; another program's port
// is refused before anything is written or started.
TEST_F(ServerWindows, ASecondServerOnThePortAsksAndAnotherProgramsPortIsRefused) {
    chooseServer();
    HostedServerWindow* first = runDeathmatch();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitForConsole(*first, "Fake dedicated server 1.0"));
    QStringList asked;
    QString answer = "no";
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return answer;
    });
    EXPECT_EQ(runDeathmatch(), first);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("A server is already running on port %1. Stop it and "
                                       "start the new one?")
                            .arg(port_));
    EXPECT_TRUE(first->running());
    EXPECT_EQ(server_->starts().size(), 1u) << "nothing more was started";

    answer = "yes";
    HostedServerWindow* second = runDeathmatch();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->running());
    EXPECT_EQ(server_->waitForStarts(2).size(), 2u);
    ASSERT_TRUE(waitForConsole(*second, "Fake dedicated server 1.0"));
    stopAndWait(*second);

    QUdpSocket other; // another program on the port
    ASSERT_TRUE(other.bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port_),
                           QAbstractSocket::DontShareAddress));
    const fs::path config = dir_ / "home" / ".q2pro" / "baseq2" / "tarnwick.cfg";
    fs::remove(config);
    runDeathmatch();
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0], QStringLiteral("Port %1 is in use by another program.").arg(port_));
    EXPECT_EQ(server_->starts().size(), 2u) << "nothing more was started";
#ifndef _WIN32
    EXPECT_FALSE(fs::exists(config)) << "nothing was written";
#endif
}

// The players come from the server's own status reply on 127.0.0.1, most frags first; a reply
// from any other port is not taken, and names are plain text.
TEST_F(ServerWindows, ShowWhoPlaysAsTheServerReports) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    QUdpSocket answering; // the fake engine has no network: the test answers for it
    ASSERT_TRUE(answering.bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_)));
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QObject::connect(&answering, &QUdpSocket::readyRead, [&] {
        while (answering.hasPendingDatagrams()) {
            const QNetworkDatagram asked = answering.receiveDatagram();
            if (asked.data() != testing_support::kStatusRequest) continue;
            stranger.writeDatagram(
                QByteArray("\xff\xff\xff\xffprint\n\\hostname\\x\n99 1 \"Intruder\"\n"),
                asked.senderAddress(), static_cast<quint16>(asked.senderPort()));
            answering.writeDatagram(QByteArray("\xff\xff\xff\xffprint\n\\mapname\\q2dm1\n"
                                               "3 40 \"<img src=x>\"\n"
                                               "17 25 \"\xd2\xe1\xee\xe7\xe5\xf2\"\n"),
                                    asked.senderAddress(),
                                    static_cast<quint16>(asked.senderPort()));
        }
    });
    auto* players = child<QTreeWidget>(*server, "players");
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->topLevelItemCount() == 2; }, 5000));
    QTest::qWait(300); // the stranger's reply, had it been taken, would be in by now
    ASSERT_EQ(players->topLevelItemCount(), 2);
    EXPECT_EQ(players->topLevelItem(0)->text(0), "Ranger");
    EXPECT_EQ(players->topLevelItem(0)->text(1), "17");
    EXPECT_EQ(players->topLevelItem(0)->text(2), "25");
    EXPECT_EQ(players->topLevelItem(1)->text(0), "<img src=x>");
}

TEST_F(ServerWindows, JoinStartsTheFoldersClientOnTheServersPort) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(child<QPushButton>(*server, "join_server")->isEnabled());
    click(*server, "join_server");
    const auto joins = game_->waitForStarts();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].args, (std::vector<std::string>{"+set", "port", "0", "+connect",
                                                       "127.0.0.1:" + std::to_string(port_)}));
    EXPECT_FALSE(fs::exists(q2() / "baseq2" / "tarnwick_join.cfg")) << "no password, no file";

    // Once the server has ended there is nothing to join.
    stopAndWait(*server);
    EXPECT_FALSE(child<QPushButton>(*server, "join_server")->isEnabled());

    SecretFiles secrets(*core::launcherRegistry());
    HostedServer dedicatedOnly(QStringLiteral("Deathmatch"), port_,
                               {{}, QStringLiteral("Only a dedicated server is known.")},
                               std::make_unique<ServerProcess>(core::LaunchRequest{}), secrets);
    HostedServerWindow without(dedicatedOnly);
    auto* join = child<QPushButton>(without, "join_server");
    EXPECT_FALSE(join->isEnabled());
    EXPECT_EQ(join->toolTip(), "Only a dedicated server is known.");
}

// The player's own server with a password is joined with it, through the join's own file
// that its owner alone may read, never on the command line.
TEST_F(ServerWindows, JoinPassesTheServersPassword) {
    chooseServer();
    HostedServerWindow* server = runDeathmatchWithPassword("letmein");
    ASSERT_NE(server, nullptr);
    click(*server, "join_server");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    const auto joins = game_->waitForStarts();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+exec", "tarnwick_join.cfg",
                                        "+connect", "127.0.0.1:" + std::to_string(port_)}));
    const fs::path file = q2() / "baseq2" / "tarnwick_join.cfg";
    EXPECT_EQ(readBytes(file), "set password \"letmein\"\r\n");
#ifndef _WIN32
    EXPECT_EQ(testing_support::permissions(file), 0600) << "owner only";
#endif
    // The server's own file with its password goes when the server has ended.
#ifdef _WIN32
    const fs::path config = q2() / "baseq2" / "tarnwick.cfg"; // Windows engines have no home
#else
    const fs::path config = dir_ / "home" / ".q2pro" / "baseq2" / "tarnwick.cfg";
#endif
    EXPECT_NE(readBytes(config).find("set password \"letmein\""), std::string::npos);
    stopAndWait(*server);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(config); }, 3 * SecretFiles::kPollMs))
        << "the server's password stayed on disk after it ended";
}

// Whatever the console prints of the server's passwords (its join password, its remote console
// password, a connect's userinfo echoed with a command) is masked on screen and in its log.
TEST_F(ServerWindows, TheConsoleAndItsLogShowNoneOfTheServersSecrets) {
    chooseServer();
    HostedServerWindow* server = runDeathmatchWithPassword("letmein");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    const std::string rcon = server->server().rconPassword();
    ASSERT_EQ(rcon.size(), 16u);
    send(*server, "echo the join password is letmein");
    send(*server, ("echo " + rcon).c_str());
    send(*server, "echo status \\Intruder\\password\\j0in\\rate\\25000");
    ASSERT_TRUE(waitForConsole(*server, "\nstatus \\Intruder")) << console(*server).toStdString();
    const QString shown = console(*server);
    EXPECT_TRUE(shown.contains("\nthe join password is ********\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\n********\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("status \\Intruder\\password\\********\\rate"))
        << shown.toStdString();
    for (const char* secret : {"letmein", "j0in"})
        EXPECT_FALSE(shown.contains(secret)) << secret;
    EXPECT_FALSE(shown.contains(QString::fromStdString(rcon)));
    stopAndWait(*server);
    bool logged = false; // in this server's log (the folder may hold other tests' logs)
    for (const auto& entry :
         fs::directory_iterator(fs::path(KeptServerStore::defaultFolder().toStdString())))
        if (entry.path().extension() == ".log") {
            const std::string log = readBytes(entry.path());
            logged = logged || log.find("the join password is ********") != std::string::npos;
            for (const std::string& secret : {std::string("letmein"), std::string("j0in"), rcon})
                EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
        }
    EXPECT_TRUE(logged) << "the server's log holds the masked lines";
}

// Every notice the watch tells, as it tells them.
class TellingServerWindows : public ServerWindows {
  protected:
    const std::vector<core::servers::WatchNotice>& recordTold() {
        QObject::connect(
            &windows().watch(), &FavouritesWatch::told,
            [this](const core::servers::WatchNotice& notice) { told_.push_back(notice); });
        return told_;
    }
    /** Runs a Deathmatch server of the behaviour from the setup, the watch's word recorded. */
    HostedServerWindow* runTold(Behaviour behaviour = Behaviour::Serves) {
        chooseServer(behaviour);
        windows().start();
        openSetup("Deathmatch");
        recordTold();
        return runDeathmatch();
    }
    std::vector<core::servers::WatchNotice> told_;
};

// "Join the server" sets the player's profile as it is when the player joins, in the join's
// file before the password, never on the command line.
TEST_F(ServerWindows, JoinTheServerSetsTheProfileAsItIsWhenJoining) {
    chooseServer();
    HostedServerWindow* server = runDeathmatchWithPassword("letmein");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(core::servers::saveProfile(*core::launcherRegistry(), {"Host", "", 2, {}}));
    click(*server, "join_server");
    const auto joins = game_->waitForStarts();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+exec", "tarnwick_join.cfg",
                                        "+connect", "127.0.0.1:" + std::to_string(port_)}));
    EXPECT_EQ(readBytes(q2() / "baseq2" / "tarnwick_join.cfg"),
              "set name \"Host\"\r\nset hand 2\r\nset password \"letmein\"\r\n");
    stopAndWait(*server);
}

// A server the player stops is not told; the tray's menu lists it while it runs.
TEST_F(TellingServerWindows, AServerThePlayerStopsIsNotTold) {
    HostedServerWindow* server = runTold();
    const std::vector<core::servers::WatchNotice>& told = told_;
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    QStringList entries;
    for (QAction* action : windows().tray().menu().actions())
        entries << action->text();
    EXPECT_TRUE(entries.contains(QStringLiteral("Server on port %1: Deathmatch").arg(port_)))
        << entries.join('|').toStdString();
    stopAndWait(*server);
    QTest::qWait(100);
    EXPECT_TRUE(told.empty()) << "stopped by the player";
}

// A server that ends on its own is told once, and the word opens its Server window.
TEST_F(TellingServerWindows, AServerThatEndsOnItsOwnIsToldOnce) {
    HostedServerWindow* server = runTold(Behaviour::Fails);
    const std::vector<core::servers::WatchNotice>& told = told_;
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->server().hasEnded(); }, 5000));
    QTest::qWait(100);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], core::servers::serverEndedNotice(port_, "Deathmatch"));
    server->close();
    windows().tray().open(told[0]);
    EXPECT_TRUE(server->isVisible()) << "its Server window, with why it ended";
}

#ifndef _WIN32
// A server killed while its Server window is closed (kept running when asked) is told once.
TEST_F(TellingServerWindows, AServerKilledWithItsWindowClosedIsToldOnce) {
    HostedServerWindow* server = runTold();
    const std::vector<core::servers::WatchNotice>& told = told_;
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    app_.setAnswerer([](const QString&) -> std::optional<QString> { return "no"; });
    server->close();
    app_.setAnswerer({});
    ASSERT_FALSE(server->isVisible());
    ASSERT_TRUE(server->running());
    ::kill(static_cast<pid_t>(server->processId()), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
    QTest::qWait(300);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], core::servers::serverEndedNotice(port_, "Deathmatch"));
}
#endif

// Run gives a dedicated server a remote console password of its own: in its executed file
// (its owner's alone), hidden in the Preview, and in the console the Server window opens.
TEST_F(ServerWindows, RunGivesTheServerARemoteConsolePassword) {
    chooseServer();
    windows().start();
    openSetup("Deathmatch");
    Tdm_form& setup = windows().deathmatchSetup();
    click(setup, "preview");
    auto* preview = setup.findChild<QWidget*>("run_preview");
    ASSERT_NE(preview, nullptr);
    QString shown;
    for (auto* text : preview->findChildren<QPlainTextEdit*>())
        shown += text->toPlainText();
    EXPECT_TRUE(shown.contains("set rcon_password \"********\"")) << shown.toStdString();
    preview->hide();

    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
#ifdef _WIN32
    const fs::path config = q2() / "baseq2" / "tarnwick.cfg";
#else
    const fs::path config = dir_ / "home" / ".q2pro" / "baseq2" / "tarnwick.cfg";
    EXPECT_EQ(testing_support::permissions(config), 0600) << "owner only";
#endif
    const std::string bytes = readBytes(config);
    const std::regex line("set rcon_password \"([A-Za-z0-9]{16})\"\r\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(bytes, found, line)) << bytes;
    EXPECT_LT(bytes.find("set rcon_password"), bytes.find("\r\nmap ")) << "before the map line";
    EXPECT_EQ(readBytes(registryFile()).find(found[1].str()), std::string::npos);

    click(*server, "remote_console");
    auto* console = qobject_cast<RemoteConsoleWindow*>([] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "remote_console" && top->isVisible()) return top;
        return static_cast<QWidget*>(nullptr);
    }());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->server(), (core::servers::ServerAddress{"127.0.0.1", port_}));
    EXPECT_EQ(child<QLineEdit>(*console, "rcon_password")->text().toStdString(), found[1].str());
    // Typing goes to the command, never into the password Tarnwick gave.
    EXPECT_EQ(console->focusWidget(), child<QLineEdit>(*console, "rcon_command"));
    EXPECT_TRUE(child<QLineEdit>(*console, "rcon_password")->isReadOnly());
    EXPECT_FALSE(child<QCheckBox>(*console, "rcon_remember")->isVisible()) << "nothing to remember";
    stopAndWait(*server);

    // The previews draw no new one each time; the next server started gets one of its own.
    const auto password = [&] {
        std::smatch in;
        const std::string file = setup.runPlan().files.front().bytes;
        return std::regex_search(file, in, line) ? in[1].str() : std::string();
    };
    const std::string next = password();
    EXPECT_EQ(password(), next);
    EXPECT_NE(next, found[1].str());
}

// The player's own remote console password in Extra arguments is the server's (the file sets
// it, the Server window's console uses it, the kept server's keyring holds it); "Last run"
// keeps the arguments without it, and the keyring gives it back when the preset is chosen.
TEST_F(ServerWindows, ThePlayersOwnRemoteConsolePasswordIsHonouredAndKeptInTheKeyring) {
    chooseServer();
    windows().start();
    openSetup("Deathmatch");
    Tdm_form& setup = windows().deathmatchSetup();
    auto* extra = child<QLineEdit>(setup, "extra_arguments");
    extra->setText("+set maxclients 6 +set rcon_password myS3cret");
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->server().rconPassword(), "myS3cret");
#ifdef _WIN32
    const fs::path config = q2() / "baseq2" / "tarnwick.cfg";
#else
    const fs::path config = dir_ / "home" / ".q2pro" / "baseq2" / "tarnwick.cfg";
#endif
    EXPECT_NE(readBytes(config).find("set rcon_password \"myS3cret\"\r\n"), std::string::npos)
        << readBytes(config);
    EXPECT_EQ(keyring_["kept server " + std::to_string(port_) + " " +
                       std::to_string(server->processId())],
              "myS3cret");
#ifndef _WIN32 // the settings file; on Windows the user's registry keys, which are the user's
    const std::string settingsFile = readBytes(registryFile());
    EXPECT_EQ(settingsFile.find("myS3cret"), std::string::npos) << "not in the preset";
    EXPECT_NE(settingsFile.find("+set maxclients 6"), std::string::npos) << settingsFile;
#endif
    // Shown on request, and copied for the player's own tools.
    EXPECT_TRUE(messages_.isEmpty());
    click(*server, "show_password");
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("port %1 is myS3cret\n").arg(port_)))
        << messages_[0].toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "myS3cret");
    stopAndWait(*server);

    extra->clear();
    auto* presets = child<QComboBox>(setup, "preset");
    const int lastRun = presets->findText("Last run");
    ASSERT_GE(lastRun, 0);
    presets->setCurrentIndex(lastRun);
    emit presets->activated(lastRun);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extra->text().contains("rcon_password"); }, 3000));
    EXPECT_EQ(extra->text(), "+set maxclients 6 +set rcon_password myS3cret");
}

#ifndef _WIN32
// An engine that a wrapper script starts without exec, and that ignores quit, ends with the
// wrapper: Stop ends the server's whole process group.
TEST_F(ServerWindows, StopEndsWhatAWrapperStarted) {
    chooseServer();
    const fs::path pidFile = dir_ / "engine.pid";
    writeBytes(server_->path(), "#!/bin/sh\n"
                                "sh -c 'trap \"\" TERM; echo $$ > \"$0\"; echo Engine up; "
                                "while read -r line; do :; done' '" +
                                    pidFile.string() + "'\n");
    fs::permissions(server_->path(), fs::perms::owner_all);
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Engine up"));
    const pid_t engine = std::stoi(readBytes(pidFile));
    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 8000));
    const auto gone = [engine] {
        if (::kill(engine, 0) != 0) return true;
        // Ended but not yet reaped by whoever took it over.
        const std::string stat = readBytes("/proc/" + std::to_string(engine) + "/stat");
        const auto close = stat.rfind(')');
        return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
    };
    EXPECT_TRUE(QTest::qWaitFor(gone, 2000)) << "the engine outlived its server";
}
#endif

// Two Run presses of two Tarnwicks at once: the one that checked the port first holds it
// until its server has bound it or ended, and the other is told.
TEST_F(ServerWindows, OnlyOneTarnwickStartsAServerOnAPort) {
    chooseServer();
    HostedServerWindow* first = runDeathmatch();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitForConsole(*first, "Fake dedicated server 1.0"));
    SecretFiles secrets(*core::launcherRegistry());
    MemoryKeyring keyring(keyring_);
    HostedServers other(secrets, std::make_unique<KeptServerStore>(KeptServerStore::defaultFolder(),
                                                                   [&]() -> PasswordKeyring& {
                                                                       return keyring;
                                                                   })); // another Tarnwick's
    EXPECT_THROW(
        {
            try {
                other.makeRoom(port_, [](HostedServers::PortClaim) {});
            } catch (const core::Error& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Another Tarnwick is starting a server on port " + std::to_string(port_) +
                              ".");
                throw;
            }
        },
        core::Error);
    stopAndWait(*first);
    HostedServers::PortClaim claim;
    other.makeRoom(port_, [&](HostedServers::PortClaim given) { claim = std::move(given); });
    EXPECT_NE(claim, nullptr) << "free again once the server ended";
}

// Choosing a preset sets no password: the preset row says so while one is set.
TEST_F(ServerWindows, ThePresetRowSaysThatNoPasswordIsKept) {
    chooseServer();
    windows().start();
    openSetup("Deathmatch");
    auto& dm = windows().deathmatchSetup();
    auto* note = child<QLabel>(dm, "preset_note");
    EXPECT_FALSE(note->isVisible());
    child<QLineEdit>(dm, "server_password")->setText("hunter2");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Presets keep no password.");
    child<QLineEdit>(dm, "server_password")->clear();
    EXPECT_FALSE(note->isVisible());
}

// Closing the window or ending Tarnwick asks: No keeps the server running, Yes stops it.
// Closing the main window with a server running can be cancelled: Tarnwick, its main window
// and the server go on as they were, and the next close asks again.
TEST_F(ServerWindows, EndingWithAServerRunningCanBeCancelled) {
    chooseServer();
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    mainWindow().showForm();
    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return std::nullopt; // Cancel
    });
    mainWindow().close();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith("Cancel goes back to Tarnwick.")) << asked[0].toStdString();
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_FALSE(app_.endRequested());
    QTest::qWait(200);
    EXPECT_TRUE(server->running());
    EXPECT_FALSE(server->server().kept());
    mainWindow().close();
    EXPECT_EQ(asked.size(), 2) << "asked again";
    app_.setAnswerer({});
}

TEST_F(ServerWindows, ClosingOrEndingAsksWhetherToStop) {
    for (const bool stopAtEnd : {true, false}) {
        SCOPED_TRACE(stopAtEnd ? "stopped at the end" : "kept after the end");
        windows_.reset();
        chooseServer();
        HostedServerWindow* server = runDeathmatch();
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
        QStringList asked;
        QString answer = "no";
        app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
            asked << question;
            return answer;
        });
        server->close();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(
            QStringLiteral("The server on port %1 is still running.").arg(port_)));
        EXPECT_FALSE(server->isVisible());
        QTest::qWait(200);
        EXPECT_TRUE(server->running()) << "kept running in the background";

        answer = stopAtEnd ? "yes" : "no";
        if (stopAtEnd)
            app_.requestEnd(); // the main window's Exit
        else
            windows().hostedServers().askBeforeEnd(); // the same, once the end was asked for
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].contains("after Tarnwick ends")) << asked[1].toStdString();
        windows_.reset(); // Tarnwick ends
        QTest::qWait(300);
        EXPECT_EQ(server_->finished(), stopAtEnd);
        app_.setAnswerer({});
    }
}

// Announcing names the masters the Servers window asks.
TEST_F(ServerWindows, AnnouncingNamesTheMastersOfTheServersWindow) {
    chooseServer();
    ASSERT_TRUE(core::servers::stored::saveListSources(
        *core::launcherRegistry(), {"+http://lists.example.org/raw", "master.example.org:27950"}));
    windows().start();
    openSetup("Deathmatch");
    auto& dm = windows().deathmatchSetup();
    child<ui::CheckBox>(dm, "announce")->setChecked(true);
    const std::string file = dm.runPlan().files.front().bytes;
    EXPECT_NE(file.find("set public 1\r\nsetmaster master.example.org:27950\r\n"),
              std::string::npos)
        << file;
}

// A name or password that would end its line and run commands is refused before anything is
// done, and the password is kept in no preset.
TEST_F(ServerWindows, HostileNamesAreRefusedAndThePasswordIsKeptNowhere) {
    chooseServer();
    windows().start();
    openSetup("Deathmatch");
    auto& dm = windows().deathmatchSetup();
    child<QLineEdit>(dm, "hostname")->setText("Fun\"; quit; \"");
    click(dm, "Runn_but");
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith("The server's name cannot hold quotes, semicolons"))
        << errors_[0].toStdString();
    EXPECT_EQ(server_->starts().size(), 0u);
    EXPECT_EQ(windows().serverWindows().window(27910), nullptr);

    child<QLineEdit>(dm, "hostname")->setText("Friday");
    child<QLineEdit>(dm, "server_password")->setText("hunter2");
    app_.setAnswerer([](const QString&) { return QStringLiteral("LAN"); });
    click(dm, "save_preset");
    const auto kept = core::presets::read(*core::launcherRegistry(), "DM", "LAN",
                                          {"hostname", "server_password"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->values, (core::presets::Values{{"hostname", "Friday"}}))
        << "no password among them";
#ifndef _WIN32
    EXPECT_EQ(readBytes(registryFile()).find("hunter2"), std::string::npos);
#endif
}

} // namespace

namespace {
// The players by slot, and the Say line and the map list, in the Server window. The fake
// engine has no network: the test answers its public status (two players) and its remote
// console's status (their slots and addresses, one as Yamagi's server prints it: [ip]:port)
// for it, and sees what reaches its console.
TEST_F(ServerWindows, PlayersAreKickedAndBannedBySlotAndTheMapChanged) {
    chooseServer();
    fs::create_directories(q2() / "baseq2" / "maps");
    for (const char* map : {"q2dm1.bsp", "q2dm8.bsp"})
        writeBytes(q2() / "baseq2" / "maps" / map, "IBSP");
    QUdpSocket answering;
    std::string password;
    QObject::connect(&answering, &QUdpSocket::readyRead, [&] {
        while (answering.hasPendingDatagrams()) {
            const QNetworkDatagram asked = answering.receiveDatagram();
            const bool console = asked.data() == QByteArray::fromStdString("\xff\xff\xff\xffrcon " +
                                                                           password + " status");
            answering.writeDatagram(
                console
                    ? QByteArray(
                          "\xff\xff\xff\xffprint\nmap              : q2dm1\n"
                          "num score ping name            lastmsg address               qport\n"
                          "--- ----- ---- --------------- ------- --------------------- ------\n"
                          "  2     5   40 Ranger                0 10.0.0.5:27901          1234\n"
                          "  6     1   90 Phobos                0 [10.0.0.6]:27901        1235\n")
                    : QByteArray("\xff\xff\xff\xffprint\n\\mapname\\q2dm1\\maxclients\\8\n"
                                 "5 40 \"Ranger\"\n1 90 \"Phobos\"\n"),
                asked.senderAddress(), static_cast<quint16>(asked.senderPort()));
        }
    });
    HostedServerWindow* server = runDeathmatch();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(answering.bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_)));
    ASSERT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
    // The password Run gave the server, as the keyring keeps it for the next Tarnwick.
    password = keyring_["kept server " + std::to_string(port_) + " " +
                        std::to_string(server->processId())];
    ASSERT_EQ(password.size(), 16u);

    auto* players = child<QTreeWidget>(*server, "players");
    const auto slotOf = [&](const QString& name) {
        for (int i = 0; i < players->topLevelItemCount(); ++i)
            if (players->topLevelItem(i)->text(0) == name) return players->topLevelItem(i)->text(3);
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return slotOf("Phobos") == "6"; }, 5000));
    EXPECT_EQ(slotOf("Ranger"), "2");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^The server is running on port %1: q2dm1, "
                                                  "2/8 players, up 0:00:0[0-9]\\.$")
                                       .arg(port_))
                    .match(state(*server))
                    .hasMatch())
        << state(*server).toStdString();

    for (int i = 0; i < players->topLevelItemCount(); ++i)
        if (players->topLevelItem(i)->text(0) == "Phobos")
            players->setCurrentItem(players->topLevelItem(i));
    server->players().kick();
    EXPECT_TRUE(waitForConsole(*server, "] kick 6\nUnknown command \"kick 6\""))
        << "to the engine's console: " << console(*server).toStdString();

    QStringList asked;
    QString answer = "no";
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return answer;
    });
    server->players().ban();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Ban 10.0.0.6 from this server? This kicks the player and keeps the "
                        "address out while Tarnwick runs this server.");
    EXPECT_FALSE(console(*server).contains("sv addip")) << "No bans nobody";
    answer = "yes";
    server->players().ban();
    EXPECT_TRUE(waitForConsole(*server, "] sv addip 10.0.0.6"));
    EXPECT_TRUE(waitForConsole(*server, "] kick 6\nUnknown command \"kick 6\"\n] sv addip"))
        << "kicked at once: " << console(*server).toStdString();
    app_.setAnswerer({});
    // Tarnwick keeps the address out itself: the console still lists him, so he is kicked
    // again at its next look, and the ban is kept with the kept server.
    auto* bans = child<QListWidget>(*server, "bans");
    ASSERT_EQ(bans->count(), 1);
    EXPECT_EQ(bans->item(0)->text(), "10.0.0.6");
    EXPECT_TRUE(QTest::qWaitFor([&] { return console(*server).count("] kick 6") >= 3; },
                                2 * HostedServer::kBanLookMs + 3000))
        << console(*server).toStdString();
    const fs::path state =
        fs::path(KeptServerStore::defaultFolder().toStdString()) / "kept-servers";
    EXPECT_NE(readBytes(state).find("\t10.0.0.6\tDeathmatch"), std::string::npos)
        << readBytes(state);
    EXPECT_FALSE(child<QPushButton>(*server, "lift_ban")->isEnabled()) << "none chosen";
    bans->setCurrentRow(0);
    click(*server, "lift_ban");
    EXPECT_TRUE(waitForConsole(*server, "] sv removeip 10.0.0.6"));
    EXPECT_EQ(bans->count(), 0);
    EXPECT_EQ(readBytes(state).find("10.0.0.6"), std::string::npos) << "the ban is lifted";

    auto* say = child<QLineEdit>(*server, "say");
    say->setText("  back in five  ");
    QTest::keyClick(say, Qt::Key_Return);
    EXPECT_TRUE(waitForConsole(*server, "] say back in five"));
    EXPECT_TRUE(say->text().isEmpty());

    auto* map = child<QComboBox>(*server, "map");
    QStringList offered;
    for (int i = 0; i < map->count(); ++i)
        offered << map->itemText(i);
    EXPECT_EQ(offered, (QStringList{"q2dm1", "q2dm8"})) << "the installation's maps";
    map->setCurrentIndex(1);
    click(*server, "change_map");
    EXPECT_TRUE(waitForConsole(*server, "] gamemap q2dm8"));
    map->setEditText("q2dm1; quit");
    click(*server, "change_map");
    ASSERT_FALSE(errors_.isEmpty());
    EXPECT_EQ(errors_.back(), "\"q2dm1; quit\" is not a map's name.");
    EXPECT_FALSE(console(*server).contains("gamemap q2dm1")) << "nothing else sent";
    EXPECT_TRUE(server->running()) << "the typed quit did not reach the console";
    stopAndWait(*server);
}
} // namespace
