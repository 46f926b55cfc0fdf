// Servers kept running past Tarnwick's end, found again by the next Tarnwick: listed, shown
// from their log, commanded by remote console, stopped; stale entries never taken.
#include "launcher/hosting/server_windows.h"

#include "MainWindow.h"
#include "browser/ServersWindow.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "watch/FavouritesWatch.h"

#include "core/launch/launch.h"
#include "core/servers/kept_servers.h"
#include "support/file_mode.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <csignal>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace testing_support;
using core::servers::KeptServer;

namespace {

/** A remote console on a port: answers `rcon <password> <command>` with "<command> done". */
class RconAnswerer {
  public:
    RconAnswerer(int port, std::string password) : password_(std::move(password)) {
        EXPECT_TRUE(
            socket_.bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port)));
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram asked = socket_.receiveDatagram();
                if (asked.data().startsWith("\xff\xff\xff\xffstatus")) { // as the server says it
                    socket_.writeDatagram(QByteArray("\xff\xff\xff\xffprint\n\\mapname\\q2dm1"
                                                     "\\needpass\\1\\maxclients\\8\n"),
                                          asked.senderAddress(), asked.senderPort());
                    continue;
                }
                const QByteArray prefix =
                    "\xff\xff\xff\xffrcon " + QByteArray::fromStdString(password_) + ' ';
                if (!asked.data().startsWith(prefix)) continue;
                const QByteArray command = asked.data().mid(prefix.size());
                commands_ << command;
                socket_.writeDatagram("\xff\xff\xff\xffprint\n" + command + " done\n",
                                      asked.senderAddress(), asked.senderPort());
            }
        });
    }
    const QList<QByteArray>& commands() const { return commands_; }

  private:
    std::string password_;
    QUdpSocket socket_;
    QList<QByteArray> commands_;
};

class KeptServerWindows : public ServerWindows {
  protected:
    fs::path stateFolder() const { return dir_ / "data" / "tarnwick"; }
    std::string stateFile() const { return readBytes(stateFolder() / "kept-servers"); }
    std::vector<KeptServer> remembered() const {
        return core::servers::readKeptServers(stateFile());
    }

    /** Runs a server and ends this Tarnwick keeping it, as the player's No at the end does. */
    KeptServer runAndKeep() {
        HostedServerWindow* server = runDeathmatch();
        EXPECT_NE(server, nullptr);
        if (!server) return {};
        EXPECT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0"));
        app_.setAnswerer([](const QString&) -> std::optional<QString> { return "no"; });
        windows().hostedServers().askBeforeEnd();
        app_.setAnswerer({});
        windows_.reset(); // Tarnwick ends; the server runs on
        const auto kept = remembered();
        EXPECT_EQ(kept.size(), 1u) << stateFile();
        return kept.empty() ? KeptServer{} : kept.front();
    }

    /** The main window's entry for the server on this test's port; null when not listed. */
    QAction* listed() {
        auto* menu = child<QMenu>(mainWindow(), "ThisComputer1");
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Server on port %1: Deathmatch").arg(port_))
                return action;
        return nullptr;
    }
};

#ifndef _WIN32
TEST_F(KeptServerWindows, AKeptServerIsFoundAgainShownCommandedAndStopped) {
    chooseServer();
    const KeptServer kept = runAndKeep();
    EXPECT_EQ(kept.port, port_);
    EXPECT_EQ(core::processStartTime(kept.processId), kept.startTime) << "the server runs on";
    EXPECT_EQ(kept.rconPassword, "") << "the keyring holds it, not the file";
    const std::string password =
        keyring_["kept server " + std::to_string(port_) + " " + std::to_string(kept.processId)];
    ASSERT_EQ(password.size(), 16u);
    EXPECT_EQ(permissions(stateFolder() / "kept-servers"), 0600);
    EXPECT_EQ(permissions(stateFolder() / kept.logName), 0600);
    EXPECT_NE(readBytes(stateFolder() / kept.logName).find("Fake dedicated server 1.0"),
              std::string::npos)
        << "the console went into the log";

    // The next Tarnwick lists it under Servers; Servers opens a menu now.
    windows().start();
    auto* servers = child<QAction>(mainWindow(), "Servers1");
    EXPECT_EQ(servers->menu<QMenu*>(), child<QMenu>(mainWindow(), "ThisComputer1"));
    // A click on Servers in the menu bar pops the list up.
    mainWindow().show();
    auto* bar = child<QMenuBar>(mainWindow(), "MainMenu1");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(servers).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    EXPECT_EQ(QApplication::activePopupWidget(), child<QMenu>(mainWindow(), "ThisComputer1"));
    QApplication::activePopupWidget()->close();
    QAction* entry = listed();
    ASSERT_NE(entry, nullptr);
    RconAnswerer rcon(port_, password);
    std::string more; // a log longer than the console shows at once
    for (int i = 0; i < 100; ++i)
        more += "log line " + std::to_string(i) + "\n";
    writeBytes(stateFolder() / kept.logName, readBytes(stateFolder() / kept.logName) + more);
    entry->trigger();
    HostedServerWindow* server = windows().serverWindows().window(port_);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->isVisible());
    EXPECT_TRUE(server->running());
    EXPECT_TRUE(waitForConsole(*server, "Fake dedicated server 1.0")) << "the log so far";
    ASSERT_TRUE(waitForConsole(*server, "\nlog line 99"));
    QTest::qWait(50);
    const QScrollBar* scroll = child<QPlainTextEdit>(*server, "console")->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "opened on the log's newest line";
    // Joined as any server of this computer: the game it says it plays, its password asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->server().status().has_value(); }, 5000));
    EXPECT_TRUE(child<QPushButton>(*server, "join_server")->isEnabled());
    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return QStringLiteral("h0st");
    });
    click(*server, "join_server");
    app_.setAnswerer({});
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(readBytes(q2() / "baseq2" / "tarnwick_join.cfg"), "set password \"h0st\"\r\n");
    EXPECT_EQ(
        asked,
        QStringList{
            QStringLiteral("The server on port %1 needs its password to be joined:").arg(port_)});
    const auto joins = game_->waitForStarts();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+exec", "tarnwick_join.cfg",
                                        "+connect", "127.0.0.1:" + std::to_string(port_)}));

    send(*server, "status");
    EXPECT_TRUE(waitForConsole(*server, "] status\nstatus done")) << console(*server).toStdString();

    // Stop: `quit` by remote console; the fake does not hear it, so it is ended after 5 s.
    click(*server, "stop_server");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->running(); }, 8000));
    EXPECT_EQ(rcon.commands(), (QList<QByteArray>{"status", "quit"}));
    EXPECT_EQ(state(*server), "The server has ended.");
    EXPECT_FALSE(core::processStartTime(kept.processId));
    EXPECT_TRUE(remembered().empty()) << "forgotten once ended";
    EXPECT_EQ(keyring_.count("kept server " + std::to_string(port_) + " " +
                             std::to_string(kept.processId)),
              0u);
    // With nothing running, Servers opens the Servers window at once again.
    mainWindow().listThisComputer();
    EXPECT_EQ(child<QAction>(mainWindow(), "Servers1")->menu<QMenu*>(), nullptr);
}

// Where no keyring answers, the owner-only state file holds the password.
TEST_F(KeptServerWindows, WithoutAKeyringThePasswordIsInTheOwnerOnlyFile) {
    chooseServer();
    std::filesystem::create_directories(stateFolder()); // as an earlier Tarnwick made it
    std::filesystem::permissions(stateFolder(), std::filesystem::perms(0755));
    windows().settings().setKeyring(std::make_unique<MemoryKeyring>(keyring_, false));
    windows().start();
    openSetup("Deathmatch");
    const KeptServer kept = runAndKeep();
    EXPECT_EQ(kept.rconPassword.size(), 16u);
    EXPECT_TRUE(keyring_.empty());
    EXPECT_EQ(permissions(stateFolder() / "kept-servers"), 0600);
    EXPECT_EQ(permissions(stateFolder()), 0700) << "the folder of logs and state too";
    core::endProcess(kept.processId);
}

// A Run on the port of a kept server asks first; No starts nothing, Yes stops it and starts.
TEST_F(KeptServerWindows, ARunOnAKeptServersPortAsksToStopIt) {
    chooseServer();
    const KeptServer kept = runAndKeep();
    QStringList asked;
    QString answer = "no";
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return answer;
    });
    windows().start();
    openSetup("Deathmatch");
    EXPECT_EQ(runDeathmatch(), nullptr);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("A server is already running on port %1. Stop it and "
                                       "start the new one?")
                            .arg(port_));
    EXPECT_TRUE(core::processStartTime(kept.processId)) << "No leaves it running";
    EXPECT_EQ(server_->starts().size(), 1u);

    answer = "yes";
    HostedServerWindow* fresh = runDeathmatch();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(core::processStartTime(kept.processId)) << "stopped before the new one";
    EXPECT_EQ(server_->waitForStarts(2).size(), 2u);
    const auto now = remembered();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].processId, fresh->processId());
    app_.setAnswerer({});
}

// Entries whose process ended, whose id another process has now, or that name the system's first
// process, another program than the one started or a process leading no group, are not taken
// and are forgotten; logs of servers gone for over a week are removed, newer ones kept.
TEST_F(KeptServerWindows, StaleEntriesAreNotTaken) {
    QProcess sleeper; // a server that still runs, in a group of its own as servers are started
    sleeper.setChildProcessModifier([] { ::setsid(); });
    sleeper.start("sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const std::int64_t live = sleeper.processId();
    QProcess follower; // a process of the test's own group
    follower.start("sleep", {"30"});
    ASSERT_TRUE(follower.waitForStarted());
    std::ifstream init("/proc/1/cmdline");
    std::string initProgram;
    std::getline(init, initProgram, '\0');
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::int64_t self = ::getpid();

    const std::vector<KeptServer> entries = {
        {27001, live, *core::processStartTime(live), 1, "Deathmatch", "server-27001-1.log", "",
         "sleep"},
        {27002, ended, 12345, 1, "Deathmatch", "server-27002-1.log", "", "sleep"},
        {27003, self, *core::processStartTime(self) + 1, 1, "Deathmatch", "server-27003-1.log", "",
         "launcher_tests"},
        // Right start times, but: the system's first process, another program, no group leader.
        {27005, 1, *core::processStartTime(1), 1, "Deathmatch", "server-27005-1.log", "",
         fs::path(initProgram).filename().string()},
        {27006, live, *core::processStartTime(live), 1, "Deathmatch", "server-27006-1.log", "",
         "q2ded"},
        {27007, follower.processId(), *core::processStartTime(follower.processId()), 1,
         "Deathmatch", "server-27007-1.log", "", "sleep"},
    };
    fs::create_directories(stateFolder());
    writeBytes(stateFolder() / "kept-servers", core::servers::writeKeptServers(entries));
    const auto weekOld = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);
    for (const char* log : {"server-27001-1.log", "server-27002-1.log", "server-27003-1.log"}) {
        writeBytes(stateFolder() / log, "log\n");
        fs::last_write_time(stateFolder() / log, weekOld);
    }
    writeBytes(stateFolder() / "server-27004-1.log", "a server ended yesterday\n");
    keyring_["kept server 27002 " + std::to_string(ended)] = "old";

    const auto running = windows().hostedServers().thisComputer();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].port, 27001);
    EXPECT_EQ(remembered().size(), entries.size()) << "a read never writes";
    bool tidied = false; // as a moment after Tarnwick's start
    windows().hostedServers().store().tidy([&] { tidied = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tidied; }));
    EXPECT_EQ(remembered(), running) << "the stale ones are forgotten";
    EXPECT_TRUE(keyring_.empty()) << "with their passwords";
    EXPECT_TRUE(fs::exists(stateFolder() / "server-27001-1.log")) << "its server still runs";
    EXPECT_FALSE(fs::exists(stateFolder() / "server-27002-1.log"));
    EXPECT_FALSE(fs::exists(stateFolder() / "server-27003-1.log"));
    EXPECT_TRUE(fs::exists(stateFolder() / "server-27004-1.log")) << "kept for a week";
    for (QProcess* process : {&sleeper, &follower}) {
        process->kill();
        process->waitForFinished();
    }
}

// A server an earlier Tarnwick kept, which no window shows, is told once when it ends on its
// own (killed), even with the Servers window active, and is forgotten.
TEST_F(KeptServerWindows, AKeptServerThatEndsOnItsOwnIsToldOnce) {
    QProcess killed, stopped; // servers in groups of their own, as servers are started
    for (QProcess* server : {&killed, &stopped}) {
        server->setChildProcessModifier([] { ::setsid(); });
        server->start("sleep", {"30"});
        ASSERT_TRUE(server->waitForStarted());
    }
    const std::vector<KeptServer> entries = {
        {27001, killed.processId(), *core::processStartTime(killed.processId()), 1, "Deathmatch",
         "server-27001-1.log", "", "sleep"},
        {27002, stopped.processId(), *core::processStartTime(stopped.processId()), 1,
         "Catch the Chicken", "server-27002-1.log", "", "sleep"}};
    fs::create_directories(stateFolder());
    writeBytes(stateFolder() / "kept-servers", core::servers::writeKeptServers(entries));
    windows().start();
    std::vector<core::servers::WatchNotice> told;
    QObject::connect(&windows().watch(), &FavouritesWatch::told,
                     [&](const core::servers::WatchNotice& notice) { told.push_back(notice); });
    windows().serversWindow().showServers(); // the Servers window open and active
    windows().serversWindow().activateWindow();
    windows().hostedServers().watchKept(); // as a moment after the start
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    killed.waitForFinished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
    QTest::qWait(2 * HostedServers::kKeptLookMs);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], core::servers::serverEndedNotice(27001, "Deathmatch"));
    EXPECT_EQ(remembered().size(), 1u) << "the ended server is forgotten";
    stopped.kill();
    stopped.waitForFinished();
}

// The Servers window's "This computer" lists them; its remote console opens the Server window.
TEST_F(KeptServerWindows, ThisComputerInTheServersWindowListsThem) {
    chooseServer();
    const KeptServer kept = runAndKeep();
    windows().start();
    ServersWindow& servers = windows().serversWindow();
    servers.showServers();
    auto* source = child<QComboBox>(servers, "source");
    source->setCurrentIndex(source->findText("This computer"));
    servers.sourceChange();
    const auto row = servers.model().find({"127.0.0.1", port_});
    ASSERT_TRUE(row.has_value());
    auto* list = child<QTreeView>(servers, "server_list");
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_EQ(servers.chosen(), (core::servers::ServerAddress{"127.0.0.1", port_}));
    click(servers, "remote_console");
    HostedServerWindow* server = windows().serverWindows().window(port_);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->isVisible());
    core::endProcess(kept.processId);
}
#endif

} // namespace
