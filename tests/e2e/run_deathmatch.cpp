// Drives the real launcher offscreen as a player would: the stored Quake 2 folder and engine,
// Deathmatch, the limits given on the command line, Run. A dedicated engine then runs in its
// Server window: this program asks its variables (cvarlist) and its status through the
// window's command line, stops it with the window's button, and prints the window's console
// and its last state line for the end-to-end script to read. Before that, while nobody has
// joined, it asks the server for its status from outside, as a player's browser would, and
// prints the reply.
//   run_deathmatch <maxclients> <fraglimit> <timelimit> <port> <name> <password>
#include "setups/DM.h"
#include "servers/HostedServers.h"
#include "LauncherWindows.h"
#include "servers/HostedServerWindow.h"
#include "quake2.h"

#include "core/servers/kept_servers.h"
#include "ui/application.h"
#include "ui/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
/** Lets the event loop run until `done` holds or `ms` have passed; whether it held. */
bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}
} // namespace

int main(int argc, char** argv) {
    if (const auto relay = core::servers::serverLogRelay(argc, argv)) return *relay;
    if (argc != 7) {
        std::fprintf(stderr, "usage: run_deathmatch <maxclients> <fraglimit> <timelimit> <port> "
                             "<name> <password>\n");
        return 2;
    }
    const int port = std::atoi(argv[4]);
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    int boxes = 0;
    application.setBoxRecorder([&](ui::BoxKind, const QString& caption, const QString& text) {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
        ++boxes;
    });
    LauncherWindows windows;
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

    HostedServerWindow* server = windows.hostedServers().window(port);
    if (!server) {
        std::fprintf(stderr, "no Server window opened\n");
        return 1;
    }
    auto* console = server->findChild<QPlainTextEdit*>(QStringLiteral("console"));
    auto* command = server->findChild<QLineEdit*>(QStringLiteral("command"));
    const auto shows = [&](const char* text) {
        return [=] { return console->toPlainText().contains(QLatin1String(text)); };
    };
    const auto send = [&](const char* text) {
        command->setText(QString::fromLatin1(text));
        QTest::keyClick(command, Qt::Key_Return);
    };
    bool ok = waitFor(shows("execing tarnwick.cfg"), 15000);
    QUdpSocket browser;
    browser.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QByteArray status;
    ok = waitFor([&] {
        if (browser.hasPendingDatagrams()) status = browser.receiveDatagram().data();
        if (!status.isEmpty()) return true;
        browser.writeDatagram(QByteArray("\xff\xff\xff\xffstatus\n"),
                              QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
        QTest::qWait(200);
        return false;
    }, 10000) && ok;
    std::printf("status: %s\n", status.mid(4).simplified().constData()); // after the four 0xff
    send("cvarlist");
    ok = waitFor(shows("fraglimit"), 5000) && ok;
    send("status");
    ok = waitFor([&] {
        const QString text = console->toPlainText();
        const qsizetype asked = text.indexOf(QStringLiteral("] status"));
        return asked >= 0 && (text.indexOf(QStringLiteral("No server running"), asked) > 0 ||
                              text.indexOf(QStringLiteral("map "), asked) > 0);
    }, 5000) && ok;
    QElapsedTimer stopping;
    stopping.start();
    server->findChild<QAbstractButton*>(QStringLiteral("stop_server"))->click();
    ok = waitFor([&] { return !server->running(); }, 8000) && ok;
    const qint64 stopMs = stopping.elapsed();
    waitFor([] { return false; }, 200); // the last output and the end line
    std::printf("%s\n", qPrintable(console->toPlainText()));
    std::printf("state: %s\n", qPrintable(server->findChild<QLabel*>(QStringLiteral("server_state"))->text()));
    std::printf("stopped in %lld ms\n", static_cast<long long>(stopMs));
    return ok && boxes == 0 ? 0 : 1;
}
