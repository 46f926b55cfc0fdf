// The Servers window against 1,000 servers on this computer: a responder of its own (one
// process answering status on 1,000 UDP ports, but for the last `silent` of them) behind a
// master of the bench's, at the default settings. Prints the time until every live row is
// filled and until the round is over (the silent ones given up), the window thread's longest
// stall while the replies come in, how long Stop takes in the middle of a second round, and the
// program's memory before and after; then, where Debian's qstat is installed, the time it takes
// over the same servers. Not a test: nothing fails on time. With `maps`, the Quake 2 folder's
// baseq2 holds a pack of that many maps, and every server names a game of its own (as a host
// that sets a `gamedir` a server does), so each row's map is marked against the installation.
//   servers_window_bench [servers [silent [maps]]]
#include "LauncherWindows.h"
#include "browser/ServersWindow.h"

#include "core/servers/stored_lists.h"
#include "core/settings/registry.h"
#include "core/settings/settings_store.h"
#include "support/pack.h"
#include "ui/application.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Binds the ports, prints them, then answers every status request on any of them.
const char* kResponder = R"(
import selectors, socket, sys
count = int(sys.argv[1])
silent = int(sys.argv[2])
games = int(sys.argv[3])
sel = selectors.DefaultSelector()
ports = []
keep = []
for i in range(count):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setblocking(False)
    if i < count - silent:
        sel.register(s, selectors.EVENT_READ)
    keep.append(s)
    ports.append(s.getsockname()[1])
print(" ".join(map(str, ports)), flush=True)
while True:
    for key, _ in sel.select():
        s = key.fileobj
        try:
            data, sender = s.recvfrom(2048)
        except BlockingIOError:
            continue
        port = s.getsockname()[1]
        # With games: a game of its own, and a map of the pack or (about a third) one it lacks.
        game = b"\\gamedir\\game%d" % port if games else b""
        mapname = b"map%d" % (port % 30000) if games else b"q2dm1"
        s.sendto(b"\xff\xff\xff\xffprint\n\\hostname\\Server %d" % port + game +
                 b"\\mapname\\" + mapname + b"\\maxclients\\16\n3 50 \"Ranger\"\n",
                 sender)
)";

} // namespace

int main(int argc, char** argv) {
    const auto number = [&](int at, int otherwise) { // other arguments are other benchmarks'
        return argc > at && std::isdigit(static_cast<unsigned char>(argv[at][0]))
                   ? std::stoi(argv[at])
                   : otherwise;
    };
    const int count = number(1, 1000);
    const int silent = std::min(count, number(2, 0));
    const int live = count - silent;
    const int packMaps = number(3, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QTemporaryDir settings;
    qputenv("TARNWICK_REGISTRY", (settings.path() + "/registry.reg").toLocal8Bit());
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    application.setBoxRecorder([](ui::BoxKind, const QString&, const QString& text) {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    });

    QProcess responder;
    responder.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QString::fromLatin1(kResponder), QString::number(count),
                     QString::number(silent), QString::number(packMaps > 0 ? 1 : 0)});
    if (!responder.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the responder did not start\n");
        return 1;
    }
    std::vector<int> ports;
    for (const QByteArray& port : responder.readLine().trimmed().split(' '))
        ports.push_back(port.toInt());

    QUdpSocket master;
    master.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&master, &QUdpSocket::readyRead, [&] {
        while (master.hasPendingDatagrams()) {
            const QNetworkDatagram asked = master.receiveDatagram();
            QByteArray reply("\xff\xff\xff\xffservers ");
            for (const int port : ports)
                reply += QByteArray("\x7f\x00\x00\x01", 4) + static_cast<char>(port >> 8) +
                         static_cast<char>(port & 0xff);
            master.writeDatagram(reply, asked.senderAddress(), asked.senderPort());
        }
    });
    core::servers::stored::saveListSources(*core::launcherRegistry(),
                                           {"127.0.0.1:" + std::to_string(master.localPort())});

    if (packMaps > 0) {
        const std::filesystem::path quake2 = settings.path().toStdString() + "/quake2";
        std::filesystem::create_directories(quake2 / "baseq2");
        std::vector<std::string> maps;
        for (int i = 0; i < packMaps; ++i)
            maps.push_back("maps/map" + std::to_string(i) + ".bsp");
        std::ofstream(quake2 / "baseq2" / "pak0.pak", std::ios::binary)
            << testing_support::makePack(maps);
        core::store::writeDirectory(*core::launcherRegistry(), core::store::kQuake2Key,
                                    quake2.string());
    }

    LauncherWindows windows;
    ServersWindow& window = windows.serversWindow();
    const long before = residentKiB();
    // The window thread's longest stall: the largest gap between ticks of a 5 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart() - 5); });
    QElapsedTimer filling;
    filling.start();
    sinceTick.start();
    ticks.start(5);
    window.showServers();
    const auto rowsFilled = [&] {
        int rows = 0;
        for (int i = 0; i < live; ++i)
            rows += window.model()
                            .cell({"127.0.0.1", ports[static_cast<std::size_t>(i)]},
                                  ServerListModel::Players)
                            .isEmpty()
                        ? 0
                        : 1;
        return rows;
    };
    const auto givenUp = [&] {
        for (int i = live; i < count; ++i)
            if (window.model().cell({"127.0.0.1", ports[static_cast<std::size_t>(i)]},
                                    ServerListModel::Ping) != QLatin1String("no answer"))
                return false;
        return true;
    };
    qint64 liveMs = -1;
    QTimer check;
    bool done = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (liveMs < 0 && rowsFilled() == live) liveMs = filling.elapsed();
        if ((liveMs >= 0 && givenUp()) || filling.elapsed() > 120000) {
            done = liveMs >= 0 && givenUp();
            QCoreApplication::quit();
        }
    });
    check.start(10);
    QApplication::exec();
    check.stop();
    const qint64 ms = filling.elapsed(); // the round over
    const long after = residentKiB();
    const int rows = rowsFilled();
    int marked = 0; // rows whose map the installation lacks
    for (int row = 0; row < window.model().rowCount(); ++row)
        if (!window.model().index(row, ServerListModel::Map).data(Qt::ToolTipRole).isNull())
            ++marked;
    const qint64 fillingStall = longestStall;
    // Sorting the whole list, by ping then by name, as a click on a heading does.
    auto* list = window.findChild<QTreeView*>(QStringLiteral("server_list"));
    QElapsedTimer sorting;
    sorting.start();
    list->sortByColumn(ServerListModel::Ping, Qt::AscendingOrder);
    list->sortByColumn(ServerListModel::Name, Qt::DescendingOrder);
    const qint64 sortMs = sorting.elapsed() / 2;
    // Stop, halfway through asking again.
    longestStall = 0;
    sinceTick.restart();
    window.refreshClick();
    QTimer::singleShot(count * 5, [] { QCoreApplication::quit(); });
    QApplication::exec();
    QElapsedTimer stopping;
    stopping.start();
    window.stopClick();
    const qint64 stopMs = stopping.elapsed();
    const qint64 refreshStall = longestStall;
    // qstat over the same servers, where it is installed: the reference for how fast a list
    // can be read.
    QString qstat;
    const QString quakestat = QStandardPaths::findExecutable(QStringLiteral("quakestat"));
    if (!quakestat.isEmpty()) {
        QFile list(settings.path() + QStringLiteral("/servers.txt"));
        list.open(QIODevice::WriteOnly);
        for (int i = 0; i < live; ++i)
            list.write(QStringLiteral("Q2S 127.0.0.1:%1\n")
                           .arg(ports[static_cast<std::size_t>(i)])
                           .toLatin1());
        list.close();
        QElapsedTimer reading;
        reading.start();
        QProcess run;
        run.start(quakestat, {QStringLiteral("-f"), list.fileName(), QStringLiteral("-nh"),
                              QStringLiteral("-raw"), QStringLiteral(",")});
        run.waitForFinished(120000);
        const int answered = static_cast<int>(run.readAllStandardOutput().count('\n'));
        qstat = QStringLiteral("; qstat over the %1 live servers: %2 s (%3 lines)")
                    .arg(live)
                    .arg(reading.elapsed() / 1000.0, 0, 'f', 2)
                    .arg(answered);
    }
    responder.kill();
    responder.waitForFinished();
    std::printf(
        "Servers window, %d servers on loopback (%d silent%s), default settings: %s; live rows "
        "filled in %.2f s, the round over in %.2f s; longest stall of the window thread %lld ms "
        "(%lld ms while a Refresh lists them again); a sort %lld ms; Stop %lld ms; %d maps marked "
        "not installed; memory %ld KiB before, %ld KiB after%s\n",
        count, silent,
        packMaps > 0
            ? qPrintable(QStringLiteral(", each of its own game, a %1-map pack").arg(packMaps))
            : "",
        done ? "every row filled" : qPrintable(QStringLiteral("%1 rows filled").arg(rows)),
        liveMs / 1000.0, ms / 1000.0, static_cast<long long>(fillingStall),
        static_cast<long long>(refreshStall), static_cast<long long>(sortMs),
        static_cast<long long>(stopMs), marked, before, after, qPrintable(qstat));
    return done ? 0 : 1;
}
