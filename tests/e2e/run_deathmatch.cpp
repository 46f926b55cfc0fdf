// Drives the real launcher offscreen as a player would: the stored Quake 2 folder and engine,
// Deathmatch, the limits given on the command line, Run. A dedicated engine then runs in its
// Server window: this program asks its variables (cvarlist) and its status through the
// window's command line, stops it with the window's button, and prints the window's console
// and its last state line for the end-to-end script to read. Before that, while nobody has
// joined, it asks the server for its status from outside, as a player's browser would, and
// prints the reply.
//   run_deathmatch <maxclients> <fraglimit> <timelimit> <port> <name> <password>
// With `keep` after those, the server is kept running as Tarnwick ends instead of stopped; with
// `join`, the window's "Join the server" starts the game, which must show in the window's
// players before the server is stopped (the script ends the game); with `ban`, it prints
// "ready", waits for a player with a slot in the window's players (the script starts one),
// bans him from the players' menu as the player answers Yes, prints "banned", and keeps the
// server running for 20 s more before it stops it; with `record`, it prints "ready", waits for a
// player in the window's players, records a demo for 3 s with the window's "Record a demo" and
// prints the recording's state;
//   run_deathmatch found <port>
// then plays the next Tarnwick: it opens that server from the main window's Servers menu, asks
// its status through the window's command line (the remote console), stops it and prints the
// window's console.
#include "LauncherWindows.h"
#include "MainWindow.h"
#include "console/PlayersPanel.h"
#include "hosting/HostedServerWindow.h"
#include "hosting/HostedServerWindows.h"
#include "hosting/HostedServers.h"
#include "hosting/KeptServerStore.h"
#include "setups/DM.h"

#include "core/servers/kept_servers.h"
#include "printed_boxes.h"
#include "ui/application.h"
#include "ui/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace {
/** Lets the event loop run until `done` holds or `ms` have passed; whether it held. */
bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

/** Types a command into the Server window's command line. */
void send(HostedServerWindow& server, const char* text) {
    auto* command = server.findChild<QLineEdit*>(QStringLiteral("command"));
    command->setText(QString::fromLatin1(text));
    QTest::keyClick(command, Qt::Key_Return);
}

/** Whether the console shows, after the last `] status`, the server's answer to it. */
bool answeredStatus(const QPlainTextEdit& console) {
    const QString text = console.toPlainText();
    const qsizetype asked = text.lastIndexOf(QStringLiteral("] status"));
    return asked >= 0 && (text.indexOf(QStringLiteral("No server running"), asked) > 0 ||
                          text.indexOf(QStringLiteral("map "), asked) > 0);
}

/** Stops the server with the window's button; prints the console, the state and the time. */
bool stopAndPrint(HostedServerWindow& server) {
    QElapsedTimer stopping;
    stopping.start();
    server.findChild<QAbstractButton*>(QStringLiteral("stop_server"))->click();
    const bool ok = waitFor([&] { return !server.running(); }, 8000);
    const qint64 stopMs = stopping.elapsed();
    waitFor([] { return false; }, 200); // the last output and the end line
    std::printf(
        "%s\n",
        qPrintable(server.findChild<QPlainTextEdit*>(QStringLiteral("console"))->toPlainText()));
    std::printf("state: %s\n",
                qPrintable(server.findChild<QLabel*>(QStringLiteral("server_state"))->text()));
    std::printf("stopped in %lld ms\n", static_cast<long long>(stopMs));
    return ok;
}

/** Bans the first player listed with a slot, as the player answers Yes; then lets Tarnwick
 *  keep him out for 20 s. */
bool banThePlayer(HostedServerWindow& server, ui::Application& application) {
    std::printf("ready\n");
    std::fflush(stdout);
    auto* players = server.players().findChild<QTreeWidget*>(QStringLiteral("players"));
    const bool listed = waitFor(
        [&] {
            return players->topLevelItemCount() > 0 && !players->topLevelItem(0)->text(3).isEmpty();
        },
        30000);
    if (!listed) {
        std::fprintf(stderr, "no player was listed with a slot\n");
        return false;
    }
    players->setCurrentItem(players->topLevelItem(0));
    application.setAnswerer([](const QString& question) -> std::optional<QString> {
        std::printf("asked: %s\n", qPrintable(question));
        return "yes";
    });
    server.players().ban();
    application.setAnswerer({});
    std::printf("banned\n");
    std::fflush(stdout);
    waitFor([] { return false; }, 20000);
    return true;
}

/** Records a demo with the window's button while a player is in: 3 s of it. */
bool recordADemo(HostedServerWindow& server) {
    std::printf("ready\n");
    std::fflush(stdout);
    auto* players = server.players().findChild<QTreeWidget*>(QStringLiteral("players"));
    if (!waitFor([&] { return players->topLevelItemCount() > 0; }, 30000)) {
        std::fprintf(stderr, "no player came\n");
        return false;
    }
    auto* record = server.findChild<QAbstractButton*>(QStringLiteral("record_demo"));
    auto* state = server.findChild<QLabel*>(QStringLiteral("recording_state"));
    record->click();
    bool ok = waitFor([&] { return record->text() == QStringLiteral("Stop recording"); }, 5000);
    std::printf("recording: %s\n", qPrintable(state->text()));
    waitFor([] { return false; }, 3000);
    record->click();
    ok = waitFor([&] { return record->text() == QStringLiteral("Record a demo"); }, 5000) && ok;
    std::printf("recording: %s\n", qPrintable(state->text()));
    return ok;
}

/** The next Tarnwick: the kept server on `port` opened from Servers, asked and stopped. */
int findKept(LauncherWindows& windows, int port) {
    windows.start();
    auto* menu = windows.mainWindow().findChild<QMenu*>(QStringLiteral("ThisComputer1"));
    emit menu->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Server on port %1: Deathmatch").arg(port))
            entry = action;
    if (!entry) {
        std::fprintf(stderr, "the kept server is not listed under Servers\n");
        return 1;
    }
    entry->trigger();
    HostedServerWindow* server = windows.serverWindows().window(port);
    auto* console = server->findChild<QPlainTextEdit*>(QStringLiteral("console"));
    bool ok =
        waitFor([&] { return console->toPlainText().contains("execing tarnwick.cfg"); }, 5000);
    ok = waitFor(
             [&] {
                 return server->findChild<QAbstractButton*>(QStringLiteral("remote_console"))
                     ->isEnabled();
             },
             5000) &&
         ok;
    send(*server, "status");
    ok = waitFor([&] { return answeredStatus(*console); }, 5000) && ok;
    return stopAndPrint(*server) && ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (const auto relay = core::servers::serverLogRelay(argc, argv)) return *relay;
    const bool found = argc == 3 && std::string_view(argv[1]) == "found";
    const bool keep = argc == 8 && std::string_view(argv[7]) == "keep";
    const bool join = argc == 8 && std::string_view(argv[7]) == "join";
    const bool ban = argc == 8 && std::string_view(argv[7]) == "ban";
    const bool record = argc == 8 && std::string_view(argv[7]) == "record";
    if (argc != 7 && !keep && !join && !ban && !record && !found) {
        std::fprintf(stderr, "usage: run_deathmatch <maxclients> <fraglimit> <timelimit> <port> "
                             "<name> <password> [keep|join|ban|record] | found <port>\n");
        return 2;
    }
    const int port = std::atoi(argv[found ? 2 : 4]);
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    PrintedBoxes boxes(application); // counts as boxes come
    LauncherWindows windows;
    if (found) return findKept(windows, port) == 0 && boxes.count() == 0 ? 0 : 1;
    windows.start();
    auto& main = windows.mainWindow();
    main.findChild<ui::RadioGroup*>(QStringLiteral("Game_type"))->button(0)->click();
    main.findChild<QAbstractButton*>(QStringLiteral("Next_but"))->click();
    auto& dm = windows.deathmatchSetup();
    dm.findChild<ui::NumberBox*>(QStringLiteral("MAX_CLIENTS"))->setText(argv[1]);
    dm.findChild<ui::NumberBox*>(QStringLiteral("FRAG_LIMIT"))->setText(argv[2]);
    dm.findChild<ui::NumberBox*>(QStringLiteral("TIME_LIMIT"))->setText(argv[3]);
    dm.findChild<ui::NumberBox*>(QStringLiteral("port"))->setText(argv[4]);
    dm.findChild<QLineEdit*>(QStringLiteral("hostname"))->setText(argv[5]);
    dm.findChild<QLineEdit*>(QStringLiteral("server_password"))->setText(argv[6]);
    dm.findChild<QAbstractButton*>(QStringLiteral("Runn_but"))->click();

    HostedServerWindow* server = windows.serverWindows().window(port);
    if (!server) {
        std::fprintf(stderr, "no Server window opened\n");
        return 1;
    }
    auto* console = server->findChild<QPlainTextEdit*>(QStringLiteral("console"));
    const auto shows = [&](const char* text) {
        return [=] { return console->toPlainText().contains(QLatin1String(text)); };
    };
    bool ok = waitFor(shows("execing tarnwick.cfg"), 15000);
    QUdpSocket browser;
    browser.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QByteArray status;
    ok = waitFor(
             [&] {
                 if (browser.hasPendingDatagrams()) status = browser.receiveDatagram().data();
                 if (!status.isEmpty()) return true;
                 browser.writeDatagram(QByteArray("\xff\xff\xff\xffstatus\n"),
                                       QHostAddress(QHostAddress::LocalHost),
                                       static_cast<quint16>(port));
                 QTest::qWait(200);
                 return false;
             },
             10000) &&
         ok;
    std::printf("status: %s\n", status.mid(4).simplified().constData()); // after the four 0xff
    send(*server, "cvarlist");
    ok = waitFor(shows("fraglimit"), 5000) && ok;
    send(*server, "status");
    ok = waitFor([&] { return answeredStatus(*console); }, 5000) && ok;
    if (keep) { // the player's No to "Stop it?" as Tarnwick ends
        application.setAnswerer([](const QString&) -> std::optional<QString> { return "no"; });
        windows.hostedServers().askBeforeEnd();
        // Its password is kept by the keyring, or where none answers, in the state file.
        waitFor([] { return false; }, 1500);
        std::printf("kept: %lld\n", static_cast<long long>(server->processId()));
        return ok && boxes.count() == 0 ? 0 : 1;
    }
    if (join) { // the game joins; the window's players list it, from the console's status
        server->findChild<QAbstractButton*>(QStringLiteral("join_server"))->click();
        auto* players = server->players().findChild<QTreeWidget*>(QStringLiteral("players"));
        // Listed with a slot: its slot from the console's status, asked by remote console.
        const bool listed = waitFor(
            [&] {
                return players->topLevelItemCount() > 0 &&
                       !players->topLevelItem(0)->text(3).isEmpty();
            },
            30000);
        for (int row = 0; row < players->topLevelItemCount(); ++row)
            std::printf("player: %s\n", qPrintable(players->topLevelItem(row)->text(0)));
        ok = listed && ok;
    }
    if (ban) ok = banThePlayer(*server, application) && ok;
    if (record) ok = recordADemo(*server) && ok;
    return stopAndPrint(*server) && ok && boxes.count() == 0 ? 0 : 1;
}
