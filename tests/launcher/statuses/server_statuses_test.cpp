// The store of server statuses and the list query that fills it, without a window; and the
// table model over the store under Qt's rules for models.
#include "browser/ServerListModel.h"
#include "statuses/ServerListQuery.h"
#include "statuses/ServerStatuses.h"

#include "support/fake_servers.h"

#include <QAbstractItemModelTester>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace testing_support;
namespace servers = core::servers;
using servers::ServerAddress;
using State = ServerStatuses::State;

namespace {

servers::Status answered(const std::string& name) {
    return *servers::readStatus("\xff\xff\xff\xffprint\n\\hostname\\" + name + "\n");
}

// Entries are added once and found by address; what a server said stays through later states,
// a second name moves its entry, and a removal is told while the entry is still there.
TEST(ServerStatusStore, KeepsOneEntryAServerAndTellsEveryChange) {
    ServerStatuses statuses;
    QSignalSpy added(&statuses, &ServerStatuses::added);
    QSignalSpy changed(&statuses, &ServerStatuses::statusChanged);
    QSignalSpy states(&statuses, &ServerStatuses::statesChanged);
    const ServerAddress a{"10.0.0.1", 27910}, b{"10.0.0.2", 27910}, named{"alpha", 27910};
    EXPECT_EQ(statuses.add({a, b, a}), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(statuses.add(b), 1);
    ASSERT_EQ(added.size(), 1) << "one insertion for the new ones, none for the known";
    EXPECT_EQ(added[0], (QList<QVariant>{0, 1}));

    statuses.setStatus(0, answered("Alpha"), 40);
    statuses.setState(0, State::NoAnswer);
    EXPECT_EQ(statuses.entry(0).state, State::Answered) << "what it said stays";
    statuses.setStatus(0, answered("Alpha"), -1);
    EXPECT_EQ(statuses.entry(0).ping, 40) << "a reply without a ping keeps the one measured";
    statuses.setAddress(0, named);
    EXPECT_EQ(statuses.find(named), 0);
    EXPECT_EQ(statuses.find(a), std::nullopt);
    EXPECT_EQ(statuses.statusOf(named)->rule("hostname"), "Alpha");
    EXPECT_EQ(changed.size(), 3);

    statuses.stopAsking();
    EXPECT_EQ(statuses.entry(1).state, State::Stopped);
    EXPECT_EQ(states.size(), 1) << "one stop for all, and nothing for the state that did not stick";

    std::vector<ServerAddress> seenBeforeRemoval;
    QObject::connect(&statuses, &ServerStatuses::aboutToRemove,
                     [&](int at) { seenBeforeRemoval.push_back(statuses.entry(at).address); });
    statuses.remove(0);
    EXPECT_EQ(seenBeforeRemoval, std::vector<ServerAddress>{named});
    EXPECT_EQ(statuses.find(b), 0) << "the entries after it moved up";
    statuses.clear();
    EXPECT_EQ(statuses.size(), 0);
    EXPECT_EQ(statuses.find(b), std::nullopt);
}

// The query fills the store with what real sockets answer: the live server's status and ping,
// the silent one given up on, with no window anywhere.
TEST(ServerStatusStore, TheQueryFillsItWithoutAWindow) {
    FakeServer live(
        statusReply("\\hostname\\Live\\mapname\\q2dm1\\maxclients\\8", "3 40 \"Ranger\"\n"));
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const ServerAddress quiet{"127.0.0.1", silent.localPort()};
    ServerStatuses statuses;
    ServerListQuery query(statuses);
    query.setTries(1);
    QSignalSpy answers(&query, &ServerListQuery::answered);
    query.newRound();
    query.addServers({live.address(), quiet});
    ASSERT_TRUE(QTest::qWaitFor([&] { return query.progress().asking == 0; }, 10000));
    ASSERT_EQ(statuses.size(), 2);
    const auto status = statuses.statusOf(live.address());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rule("hostname"), "Live");
    EXPECT_EQ(status->players.size(), 1u);
    EXPECT_GE(statuses.entry(*statuses.find(live.address())).ping, 0);
    EXPECT_EQ(statuses.entry(*statuses.find(quiet)).state, State::NoAnswer);
    EXPECT_EQ(answers.size(), 1);
    const auto progress = query.progress();
    EXPECT_EQ(progress.answered, 1);
    EXPECT_EQ(progress.silent, 1);
}

// Each try goes from a port of its own, so a reply that comes after a retry names the try it
// answers: a server 1.7 s away (longer than a first try waits) shows its true round trip.
TEST(ServerStatusStore, AReplyAfterARetryGivesTheRoundTripOfTheTryItAnswers) {
    QUdpSocket slow;
    ASSERT_TRUE(slow.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QList<quint16> fromPorts;
    QObject::connect(&slow, &QUdpSocket::readyRead, [&] {
        while (slow.hasPendingDatagrams()) {
            const QNetworkDatagram asked = slow.receiveDatagram();
            fromPorts << static_cast<quint16>(asked.senderPort());
            QTimer::singleShot(1700, &slow, [&slow, asked] {
                slow.writeDatagram(statusReply("\\hostname\\Slow"), asked.senderAddress(),
                                   static_cast<quint16>(asked.senderPort()));
            });
        }
    });
    const ServerAddress address{"127.0.0.1", slow.localPort()};
    ServerStatuses statuses;
    ServerListQuery query(statuses);
    query.newRound();
    query.addServers({address});
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.statusOf(address).has_value(); }, 6000));
    const int ping = statuses.entry(*statuses.find(address)).ping;
    EXPECT_GE(ping, 1690);
    EXPECT_LT(ping, 2200) << "the first try's round trip, not the retry's 200 ms";
    ASSERT_EQ(fromPorts.size(), 2) << "asked again once its first try had its time";
    EXPECT_NE(fromPorts[0], fromPorts[1]) << "each try from a port of its own";
}

// The table model follows the store row for row, every change told as Qt's model rules ask,
// and a model made over a filled store shows what it holds.
TEST(ServerStatusStore, TheTableModelFollowsItUnderQtsRules) {
    ServerStatuses statuses;
    statuses.add(ServerAddress{"10.0.0.9", 27910});
    ServerListModel model(statuses);
    QAbstractItemModelTester rules(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 1) << "what the store held before the model";
    const ServerAddress a{"10.0.0.1", 27910}, b{"10.0.0.2", 27911};
    statuses.add({a, b});
    EXPECT_EQ(model.rowCount(), 3);
    statuses.setStatus(*statuses.find(b), answered("Beta"), 25);
    model.flush();
    EXPECT_EQ(model.cell(b, ServerListModel::Name), "Beta");
    EXPECT_EQ(model.cell(b, ServerListModel::Ping), "25");
    statuses.remove(*statuses.find(a));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cell(b, ServerListModel::Name), "Beta") << "the rows after it moved up";
    statuses.stopAsking();
    statuses.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
