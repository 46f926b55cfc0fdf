// Drives the real launcher's Servers window offscreen as a player would, against real servers
// on this computer, and prints each row it shows:
//   browse_servers internet <port>...   a master of our own on 127.0.0.1 lists the ports; the
//                                       first row is then joined
//   browse_servers lan <port>...        the LAN search must find the servers on <port> (of this
//                                       computer) or <host:port>; every row it lists is printed
//   browse_servers full <port>          the one server listed is full: Join waits for a slot
//                                       and joins once one is free, printing when
//   browse_servers rcon <port> <password>  the server's remote console: a wrong password, then
//                                       `status` and `cvarlist`; prints what the console shows
//   browse_servers join <port> <password>      the one server listed is joined, every question
//   browse_servers spectate <port> <password>  answered with the password; or spectated
// The Quake 2 folder and its program (a recording stand-in) come from the settings.
#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "browser/ServersWindow.h"
#include "console/PlayersPanel.h"
#include "console/RemoteConsoleWindow.h"
#include "joining/SlotWait.h"

#include "core/servers/kept_servers.h"
#include "core/servers/stored_lists.h"
#include "core/settings/registry.h"
#include "printed_boxes.h"
#include "ui/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUdpSocket>

#include <cstdio>
#include <string>
#include <vector>

namespace servers = core::servers;

namespace {
void printRow(const ServerListModel& model, const core::servers::ServerAddress& server) {
    QStringList cells;
    for (int column = 0; column < ServerListModel::ColumnCount; ++column)
        cells << model.cell(server, static_cast<ServerListModel::Column>(column));
    std::printf("row: %s\n", qPrintable(cells.join(QStringLiteral(" | "))));
}
void choose(ServersWindow& window, const servers::ServerAddress& server) {
    auto* list = window.findChild<QTreeView*>(QStringLiteral("server_list"));
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, ServerListModel::Address).data().toString().toStdString() ==
            server.text())
            list->setCurrentIndex(list->model()->index(row, ServerListModel::Name));
}

// Join on a full server: the wait is taken, shown, and ends in the join once a slot is free.
bool joinAfterTheWait(ServersWindow& window, const servers::ServerAddress& server) {
    choose(window, server);
    ui::Application::instance().setAnswerer([](const QString& question) -> std::optional<QString> {
        std::printf("asked: %s\n", qPrintable(question));
        return QStringLiteral("yes");
    });
    window.findChild<QAbstractButton*>(QStringLiteral("join"))->click();
    if (!window.slotWait().waiting()) return false;
    const auto* state = window.slotWait().findChild<QLabel*>(QStringLiteral("slot_wait_state"));
    std::printf("wait: %s\n", qPrintable(state->text()));
    std::fflush(stdout);
    if (!QTest::qWaitFor([&] { return !window.slotWait().waiting(); }, 60000)) return false;
    std::printf("wait ended %.3f: %s\n", QDateTime::currentMSecsSinceEpoch() / 1000.0,
                qPrintable(state->text()));
    return true;
}
// Types into the server's remote console as a player would; a forged reply from another port
// comes in between and must not be shown.
int remoteConsole(LauncherWindows& windows, int port, const QString& password) {
    RemoteConsoleWindow console({"127.0.0.1", port}, QStringLiteral("real"),
                                windows.settings().keyring());
    console.show();
    auto* passwordLine = console.findChild<QLineEdit*>(QStringLiteral("rcon_password"));
    auto* output = console.findChild<QPlainTextEdit*>(QStringLiteral("rcon_output"));
    const auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return output->toPlainText().contains(text); }, 5000);
    };
    passwordLine->setText(QStringLiteral("wrong"));
    console.send(QStringLiteral("status"));
    const bool refused = shows(QStringLiteral("Bad rcon_password."));
    passwordLine->setText(password);
    console.send(QStringLiteral("status"));
    const bool answered = shows(QStringLiteral("holder"));
    QUdpSocket forger;
    forger.bind(QHostAddress(QHostAddress::LocalHost), 0);
    forger.writeDatagram(QByteArray("\xff\xff\xff\xffprint\nforged\n"),
                         QHostAddress(QHostAddress::LocalHost),
                         console.findChild<QUdpSocket*>()->localPort());
    console.send(QStringLiteral("cvarlist"));
    const bool listed = shows(QStringLiteral("maxclients")) && shows(QStringLiteral("cvars"));
    QTest::qWait(500);
    // The scripted client is kicked from its slot; the map changes.
    auto* players = console.findChild<QTreeWidget*>(QStringLiteral("rcon_players"));
    console.findChild<QAbstractButton*>(QStringLiteral("rcon_refresh"))->click();
    const bool seen = QTest::qWaitFor([&] { return players->topLevelItemCount() == 1; }, 5000);
    if (seen) {
        players->setCurrentItem(players->topLevelItem(0));
        console.findChild<PlayersPanel*>()->kick();
    }
    const bool kicked =
        seen && QTest::qWaitFor(
                    [&] {
                        return output->toPlainText().contains(QStringLiteral("kick 0")) &&
                               players->topLevelItemCount() == 0;
                    },
                    5000);
    console.findChild<QComboBox*>(QStringLiteral("rcon_map"))->setEditText(QStringLiteral("q2dm2"));
    console.findChild<QAbstractButton*>(QStringLiteral("rcon_change_map"))->click();
    auto* state = console.findChild<QLabel*>(QStringLiteral("rcon_state"));
    const bool changed = QTest::qWaitFor(
        [&] { return state->text().startsWith(QStringLiteral("Map q2dm2")); }, 8000);
    std::printf("%s\n", qPrintable(output->toPlainText()));
    std::printf("refused %d answered %d listed %d kicked %d changed %d\n", refused, answered,
                listed, kicked, changed);
    return refused && answered && listed && kicked && changed &&
                   !output->toPlainText().contains(QStringLiteral("forged"))
               ? 0
               : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (const auto relay = core::servers::serverLogRelay(argc, argv)) return *relay;
    if (argc < 3) {
        std::fprintf(stderr, "usage: browse_servers internet <port>... | lan <port>\n");
        return 2;
    }
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    PrintedBoxes boxes(application); // counts as boxes come
    const std::string mode = argv[1];
    const bool lan = mode == "lan";
    const bool full = mode == "full";
    const bool spectate = mode == "spectate";
    const bool typed = mode == "join" || spectate; // a password typed for the join
    if (typed) {
        if (argc != 4) return 2;
        const QString password = QString::fromLocal8Bit(argv[3]);
        application.setAnswerer([password](const QString& question) -> std::optional<QString> {
            std::printf("asked: %s\n", qPrintable(question));
            return password;
        });
        --argc; // the password is no port
    }
    if (std::string(argv[1]) == "rcon") {
        LauncherWindows windows;
        return remoteConsole(windows, std::stoi(argv[2]), QString::fromLocal8Bit(argv[3])) == 0 &&
                       boxes.count() == 0
                   ? 0
                   : 1;
    }
    std::vector<servers::ServerAddress> listed;
    for (int i = 2; i < argc; ++i) {
        const std::string server = argv[i];
        const auto colon = server.find(':');
        listed.push_back(colon == std::string::npos
                             ? servers::ServerAddress{"127.0.0.1", std::stoi(server)}
                             : servers::ServerAddress{server.substr(0, colon),
                                                      std::stoi(server.substr(colon + 1))});
    }

    QUdpSocket master; // lists the servers, as a master does
    master.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&master, &QUdpSocket::readyRead, [&] {
        while (master.hasPendingDatagrams()) {
            const QNetworkDatagram asked = master.receiveDatagram();
            QByteArray reply("\xff\xff\xff\xffservers ");
            for (const auto& server : listed)
                reply += QByteArray("\x7f\x00\x00\x01", 4) + static_cast<char>(server.port >> 8) +
                         static_cast<char>(server.port & 0xff);
            master.writeDatagram(reply, asked.senderAddress(), asked.senderPort());
        }
    });
    servers::stored::saveListSources(*core::launcherRegistry(),
                                     {"127.0.0.1:" + std::to_string(master.localPort())});

    LauncherWindows windows;
    windows.start();
    ServersWindow& window = windows.serversWindow();
    auto* source = window.findChild<QComboBox*>(QStringLiteral("source"));
    source->setCurrentIndex(lan ? ServersWindow::Lan : ServersWindow::Internet);
    window.showServers();
    if (lan) emit source->activated(ServersWindow::Lan);

    // Every server listed answers or is given up on; the LAN search finds its one.
    const auto settled = [&] {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const ServerListModel& model = window.model();
            if (!model.find(listed[i]) ||
                (model.cell(listed[i], ServerListModel::Players).isEmpty() &&
                 model.cell(listed[i], ServerListModel::Ping) != QStringLiteral("no answer")))
                return false;
        }
        return true;
    };
    const bool done = QTest::qWaitFor(settled, 10000);
    for (const auto& server : listed)
        printRow(window.model(), server);
    if (!done) return 1;
    if (lan) { // a host outside the networks asked may answer a moment later
        QTest::qWait(1500);
        const ServerListModel& model = window.model();
        for (int row = 0; row < model.rowCount(); ++row)
            std::printf("listed: %s\n",
                        qPrintable(model.index(row, ServerListModel::Address).data().toString()));
    }
    if (full) return joinAfterTheWait(window, listed[0]) && boxes.count() == 0 ? 0 : 1;
    if (!lan) {
        auto* list = window.findChild<QTreeView*>(QStringLiteral("server_list"));
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()
                    ->index(row, ServerListModel::Address)
                    .data()
                    .toString()
                    .toStdString() == listed[0].text())
                list->setCurrentIndex(list->model()->index(row, ServerListModel::Name));
        window
            .findChild<QAbstractButton*>(spectate ? QStringLiteral("spectate")
                                                  : QStringLiteral("join"))
            ->click();
        std::printf("%s %s\n", spectate ? "spectated" : "joined", listed[0].text().c_str());
    }
    return boxes.count() == 0 ? 0 : 1;
}
