// The list query against servers on this computer that answer as far ones do: a responder of
// its own (one process on `servers` UDP ports) answers each status request after the port's
// delay, spread evenly from `lo` to `hi` ms, drops `loss` percent of the requests, and never
// answers the `silent` ones; the servers are asked in a shuffled order, as a master lists them.
// Prints when the round was over, how many answered rows have a ping and how many of those
// are within 10% or 15 ms of the server's delay, the requests a server, and, where Debian's
// qstat is installed, its time over the same servers. Not a test: nothing fails on time.
//   query_bench [servers [lo hi [loss [silent]]]]
#include "statuses/ServerListQuery.h"
#include "statuses/ServerStatuses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Binds the ports, prints them and their delays, then answers as the arguments say; "count"
// on its input prints the requests received since the last count.
const char* kResponder = R"(
import heapq, random, selectors, socket, sys, time
count, lo, hi, loss, silent = (int(a) for a in sys.argv[1:6])
random.seed(7)
sel = selectors.DefaultSelector()
sel.register(sys.stdin, selectors.EVENT_READ)
delay, ports, keep = {}, [], []
for i in range(count):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setblocking(False)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 16)
    if i < count - silent:
        sel.register(s, selectors.EVENT_READ)
    keep.append(s)
    port = s.getsockname()[1]
    ports.append(port)
    delay[port] = lo + (i * 7919) % (hi - lo + 1)
print(" ".join(map(str, ports)), flush=True)
print(" ".join(str(delay[p]) for p in ports), flush=True)
due, asked = [], 0
while True:
    wait = None if not due else max(0.0, due[0][0] - time.monotonic())
    for key, _ in sel.select(wait):
        if key.fileobj is sys.stdin:
            if not sys.stdin.readline():
                sys.exit(0)
            print(asked, flush=True)
            asked = 0
            continue
        s = key.fileobj
        try:
            data, sender = s.recvfrom(2048)
        except BlockingIOError:
            continue
        asked += 1
        if random.random() * 100 < loss:
            continue
        port = s.getsockname()[1]
        heapq.heappush(due, (time.monotonic() + delay[port] / 1000.0, id(s), s, sender))
    now = time.monotonic()
    while due and due[0][0] <= now:
        _, _, s, sender = heapq.heappop(due)
        port = s.getsockname()[1]
        s.sendto(b"\xff\xff\xff\xffprint\n\\hostname\\Server %d\\mapname\\q2dm1\\maxclients\\16\n"
                 % port, sender)
)";

int number(int argc, char** argv, int at, int otherwise) {
    return argc > at && std::isdigit(static_cast<unsigned char>(argv[at][0])) ? std::atoi(argv[at])
                                                                              : otherwise;
}

} // namespace

int main(int argc, char** argv) {
    const int count = number(argc, argv, 1, 1000);
    const int lo = number(argc, argv, 2, 50), hi = std::max(lo, number(argc, argv, 3, 900));
    const int loss = number(argc, argv, 4, 5);
    const int silent = std::min(count, number(argc, argv, 5, 0));
    const int live = count - silent;
    QCoreApplication qt(argc, argv);

    QProcess responder;
    responder.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QString::fromLatin1(kResponder), QString::number(count),
                     QString::number(lo), QString::number(hi), QString::number(loss),
                     QString::number(silent)});
    std::vector<int> ports, delays;
    for (auto* numbers : {&ports, &delays}) {
        while (!responder.canReadLine() && responder.waitForReadyRead(30000)) {
        }
        for (const QByteArray& value : responder.readLine().trimmed().split(' '))
            numbers->push_back(value.toInt());
    }
    if (ports.size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "the responder did not start\n");
        return 1;
    }
    const auto requests = [&] {
        responder.write("count\n");
        while (!responder.canReadLine() && responder.waitForReadyRead(5000)) {
        }
        return responder.readLine().trimmed().toLong();
    };

    std::vector<core::servers::ServerAddress> listed;
    for (const int port : ports)
        listed.push_back({"127.0.0.1", port});
    std::shuffle(listed.begin(), listed.end(), std::mt19937(42)); // the dead ones among the rest

    ServerStatuses statuses;
    ServerListQuery query(statuses);
    QElapsedTimer round;
    round.start();
    query.newRound();
    query.addServers(listed);
    qint64 liveFilled = -1;
    const auto answered = [&] {
        int rows = 0;
        for (int at = 0; at < statuses.size(); ++at)
            rows += statuses.entry(at).status ? 1 : 0;
        return rows;
    };
    const bool over = QTest::qWaitFor(
        [&] {
            if (liveFilled < 0 && answered() >= live) liveFilled = round.elapsed();
            const auto progress = query.progress();
            return progress.listed == count && progress.asking == 0;
        },
        300000);
    const qint64 roundMs = round.elapsed();
    const long sent = requests();

    int withPing = 0, near = 0;
    for (int at = 0; at < statuses.size(); ++at) {
        const auto& entry = statuses.entry(at);
        if (!entry.status || entry.ping < 0) continue;
        ++withPing;
        const auto index =
            std::find(ports.begin(), ports.end(), entry.address.port) - ports.begin();
        const int delay = delays[static_cast<std::size_t>(index)];
        if (std::abs(entry.ping - delay) <= std::max(15, delay / 10)) ++near;
    }

    QString qstat;
    const QString quakestat = QStandardPaths::findExecutable(QStringLiteral("quakestat"));
    if (!quakestat.isEmpty()) {
        QTemporaryDir dir;
        QFile list(dir.path() + QStringLiteral("/servers.txt"));
        list.open(QIODevice::WriteOnly);
        for (const auto& server : listed)
            list.write(("Q2S " + server.text() + "\n").c_str());
        list.close();
        QElapsedTimer reading;
        reading.start();
        QProcess run;
        run.start(quakestat, {QStringLiteral("-f"), list.fileName(), QStringLiteral("-nh"),
                              QStringLiteral("-raw"), QStringLiteral(",")});
        run.waitForFinished(300000);
        const qint64 qstatMs = reading.elapsed();
        int qstatAnswered = 0;
        for (const QByteArray& line : run.readAllStandardOutput().split('\n'))
            qstatAnswered +=
                line.startsWith("Q2S,") && !line.contains(",DOWN") && !line.contains(",TIMEOUT")
                    ? 1
                    : 0;
        qstat = QStringLiteral("; qstat: %1 s, %2 answered, %3 requests a server")
                    .arg(qstatMs / 1000.0, 0, 'f', 2)
                    .arg(qstatAnswered)
                    .arg(static_cast<double>(requests()) / count, 0, 'f', 2);
    }
    responder.closeWriteChannel();
    responder.waitForFinished(3000);
    std::printf("List query, %d servers %d-%d ms away, %d%% of requests lost, %d silent, shuffled: "
                "the round %s in %.2f s (the live rows answered in %.2f s); %d rows answered, "
                "%d with a ping, %d of those within 10%% or 15 ms of the server's delay; %.2f "
                "requests a server%s\n",
                count, lo, hi, loss, silent, over ? "over" : "still not over", roundMs / 1000.0,
                liveFilled / 1000.0, answered(), withPing, near, static_cast<double>(sent) / count,
                qPrintable(qstat));
    return 0;
}
