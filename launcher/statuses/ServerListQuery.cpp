#include "statuses/ServerListQuery.h"

#include "ui/background.h"

#include "statuses/ListDownloads.h"
#include "statuses/ServerStatuses.h"
#include "statuses/UnmappedAddress.h"

#include "core/servers/address.h"
#include "core/servers/hosting.h"
#include "core/servers/server_lists.h"
#include "core/servers/status.h"
#include "ui/text.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>

namespace servers = core::servers;
using servers::ServerAddress;

namespace {
constexpr int kMasterWaitMs = 3000; // how long masters, lists and LAN servers have to answer
// The ports a LAN search asks, as the engines use them.
// The ports a LAN search asks: the default server port and the next four.
int lanFirstPort = servers::kDefaultServerPort;
int lanLastPort = servers::kDefaultServerPort + 4;
constexpr int kMostLanServers = 1000;    // LAN replies taken a round
constexpr std::size_t kAddedAPass = 500; // servers listed a pass of the window thread
constexpr int kRepliesAPass = 256;       // datagrams read a pass of the window thread

ServerAddress fromSender(const QHostAddress& sender, quint16 port) {
    return {unmapped(sender).toString().toStdString(), port};
}

// Name look-ups: on threads of their own that are never waited for, so that neither a silent
// resolver nor Tarnwick's end waits for them.
QThreadPool& resolvers() {
    static auto* pool = [] {
        auto* threads = new QThreadPool; // deliberately never destroyed
        threads->setMaxThreadCount(8);
        return threads;
    }();
    return *pool;
}

// A name looked up for a round: the numeric address first found, IPv4 first; nullopt: none.
// A look-up of a round that has ended is not made.
std::optional<QHostAddress> lookUp(const QString& name, const std::atomic<unsigned>& live,
                                   unsigned round) {
    if (live.load() != round) return std::nullopt;
    QList<QHostAddress> found = QHostInfo::fromName(name).addresses();
    // A name may stand for an address no server has (broadcast, multicast): never asked.
    found.removeIf([](const QHostAddress& address) {
        return !servers::isServerAddress({unmapped(address).toString().toStdString()});
    });
    for (const QHostAddress& address : found)
        if (address.protocol() == QAbstractSocket::IPv4Protocol) return address;
    if (found.isEmpty()) return std::nullopt;
    return found.front();
}
} // namespace

ServerListQuery::ServerListQuery(ServerStatuses& statuses, QObject* parent)
    : QObject(parent), statuses_(statuses), liveRound_(std::make_shared<std::atomic<unsigned>>(0)),
      lists_(new ListDownloads(this)), pump_(new QTimer(this)), listTimeout_(new QTimer(this)) {
    clock_.start();
    query4_ = triesSocket(QAbstractSocket::IPv4Protocol, 1);
    query6_ = triesSocket(QAbstractSocket::IPv6Protocol, 1);
    pump_->setSingleShot(true); // armed for the plan's next moment: idle, nothing wakes
    pump_->setTimerType(Qt::PreciseTimer);
    connect(pump_, &QTimer::timeout, this, &ServerListQuery::pump);
    listTimeout_->setSingleShot(true);
    listTimeout_->setInterval(kMasterWaitMs);
    connect(listTimeout_, &QTimer::timeout, this, &ServerListQuery::listsTimedOut);
}

QUdpSocket* ServerListQuery::triesSocket(QAbstractSocket::NetworkLayerProtocol protocol,
                                         int tryNumber) {
    auto& sockets = protocol == QAbstractSocket::IPv6Protocol ? tries6_ : tries4_;
    if (sockets.size() < static_cast<std::size_t>(tryNumber)) sockets.resize(tryNumber, nullptr);
    QUdpSocket*& socket = sockets[static_cast<std::size_t>(tryNumber - 1)];
    if (socket) return socket;
    socket = new QUdpSocket(this);
    socket->bind(QHostAddress(protocol == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                        : QHostAddress::AnyIPv4),
                 0);
    connect(socket, &QUdpSocket::readyRead, this,
            [this, socket, tryNumber] { readReplies(socket, tryNumber); });
    return socket;
}

void ServerListQuery::setLanPorts(int first, int last) {
    lanFirstPort = first;
    lanLastPort = last;
}

ServerListQuery::~ServerListQuery() {
    endRound(); // what is under way is dropped, never waited for
}

void ServerListQuery::stop() {
    endRound();
    statuses_.stopAsking();
    emit changed();
}

void ServerListQuery::listsTimedOut() {
    for (const ServerAddress& master : masters_)
        problem(QStringLiteral("%1 did not answer").arg(ui::fromPlainText(master.text())));
    pendingSources_ -= static_cast<int>(masters_.size());
    masters_.clear();
    lanAskedAt_ = -1; // the LAN search is over
    emit changed();
}

void ServerListQuery::endRound() {
    ++round_; // lists, look-ups and replies still under way are not taken
    liveRound_->store(round_);
    resolvers().clear(); // look-ups not begun are dropped
    toAdd_.clear();
    lists_->abortAll();
    plan_.stop();
    waiting_.clear();
    masters_.clear();
    lanAskedAt_ = -1;
    pendingSources_ = 0;
    listTimeout_->stop();
    pump_->stop();
}

void ServerListQuery::newRound() {
    endRound();
    statuses_.clear();
    shownAs_.clear();
    lanAnswered_.clear();
    portsAHost_ = {};
    plan_ = servers::QueryPlan({.tries = tries_, .inFlight = queriesInFlight_});
    problems_.clear();
    emit changed();
}

void ServerListQuery::addServers(const std::vector<ServerAddress>& addresses) {
    // A master's ten thousand are listed a few hundred a pass of the window thread, which
    // stays free for the replies in between.
    const bool draining = !toAdd_.empty();
    toAdd_.insert(toAdd_.end(), addresses.begin(), addresses.end());
    if (!draining) addSome();
}

void ServerListQuery::addServer(const ServerAddress& address) {
    if (statuses_.find(address)) return;
    statuses_.add(address);
    askAgain(address);
}

void ServerListQuery::addSome() {
    const unsigned round = round_;
    std::vector<ServerAddress> fresh;
    while (!toAdd_.empty() && fresh.size() < kAddedAPass) {
        // A list's many ports of one address are not all asked: no scan of a third party.
        if (!statuses_.find(toAdd_.front()) && portsAHost_.take(toAdd_.front()))
            fresh.push_back(toAdd_.front());
        toAdd_.pop_front();
    }
    statuses_.add(fresh);
    for (const ServerAddress& address : fresh)
        askAgain(address);
    if (!toAdd_.empty())
        QTimer::singleShot(0, this, [this, round] {
            if (round == round_) addSome();
        });
}

void ServerListQuery::askAgain(const ServerAddress& address) {
    const QHostAddress numeric(ui::fromPlainText(address.host));
    if (!numeric.isNull()) {
        plan(address, fromSender(numeric, static_cast<quint16>(address.port)));
        return;
    }
    if (const auto row = statuses_.find(address))
        statuses_.setState(*row, ServerStatuses::State::Asking);
    const unsigned round = round_;
    const QString name = ui::fromPlainText(address.host);
    ui::runThenCallback(
        this, [live = liveRound_, round, name] { return lookUp(name, *live, round); },
        [this, round, address](const std::optional<std::optional<QHostAddress>>& looked) {
            if (round != round_) return;
            const auto row = statuses_.find(address);
            if (!row) return;
            if (const auto found = looked.value_or(std::nullopt))
                plan(address, fromSender(*found, static_cast<quint16>(address.port)));
            else
                statuses_.setState(*row, ServerStatuses::State::NotFound);
            emit changed();
        },
        resolvers());
}

void ServerListQuery::plan(const ServerAddress& shown, const ServerAddress& asked) {
    const auto row = statuses_.find(shown);
    if (!row) return;
    if (const auto other = shownAs_.find(asked);
        other != shownAs_.end() && other->second != shown) {
        // The same server under two names: one row, under the name rather than the number.
        const auto kept = statuses_.find(other->second);
        if (kept) {
            const bool named = QHostAddress(ui::fromPlainText(shown.host)).isNull();
            const bool keptNamed = QHostAddress(ui::fromPlainText(other->second.host)).isNull();
            statuses_.remove(*row);
            if (named && !keptNamed) {
                const auto at = *statuses_.find(other->second);
                statuses_.setAddress(at, shown);
                other->second = shown;
            }
            emit changed();
            return;
        }
    }
    shownAs_[asked] = shown;
    statuses_.setState(*row, ServerStatuses::State::Asking);
    waiting_.insert(plan_.add(asked));
    if (!pump_->isActive())
        pump();
    else if (pump_->remainingTime() > 0)
        pump_->start(0); // armed for a later moment: this server is sent now
}

void ServerListQuery::askLists(const std::vector<std::string>& sources) {
    for (const std::string& entry : sources) {
        const auto listed = servers::readListSource(entry);
        if (!listed) continue;
        if (listed->kind == servers::ListSource::Kind::Master)
            askMaster(listed->master);
        else
            fetchList(listed->url, listed->kind == servers::ListSource::Kind::RecordList);
    }
    if (pendingSources_ > 0) listTimeout_->start();
}

void ServerListQuery::askMaster(const ServerAddress& master) {
    ++pendingSources_;
    const auto ask = [this, master](const QHostAddress& found) {
        const ServerAddress numeric = fromSender(found, static_cast<quint16>(master.port));
        masters_.insert(numeric);
        sendTo(numeric, servers::masterRequest());
    };
    const QHostAddress numeric(ui::fromPlainText(master.host));
    if (!numeric.isNull()) {
        ask(numeric);
        return;
    }
    const unsigned round = round_;
    ui::runThenCallback(
        this,
        [live = liveRound_, round, name = ui::fromPlainText(master.host)] {
            return lookUp(name, *live, round);
        },
        [this, round, master, ask](const std::optional<std::optional<QHostAddress>>& looked) {
            if (round != round_) return;
            if (const auto found = looked.value_or(std::nullopt)) {
                ask(*found);
                return;
            }
            problem(QStringLiteral("%1 not found").arg(ui::fromPlainText(master.text())));
            --pendingSources_;
            emit changed();
        },
        resolvers());
}

void ServerListQuery::fetchList(const std::string& url, bool records) {
    ++pendingSources_;
    const unsigned round = round_;
    lists_->fetch(url, records,
                  [this, round](const std::vector<ServerAddress>& listed, const QString& why) {
                      if (round != round_) return;
                      --pendingSources_;
                      if (!why.isEmpty()) problem(why);
                      addServers(listed);
                      if (masters_.empty() && pendingSources_ <= 0) listTimeout_->stop();
                      emit changed();
                  });
}

void ServerListQuery::askLan() {
    // Every network's broadcast address, and this computer's own servers.
    QList<QHostAddress> targets{QHostAddress(QHostAddress::Broadcast),
                                QHostAddress(QHostAddress::LocalHost)};
    lanNetworks_.clear();
    ownAddresses_ = QNetworkInterface::allAddresses();
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces())
        if (face.flags().testFlag(QNetworkInterface::IsUp))
            for (const QNetworkAddressEntry& entry : face.addressEntries()) {
                if (entry.broadcast().isNull()) continue;
                lanNetworks_.append({entry.ip(), entry.prefixLength()});
                if (!targets.contains(entry.broadcast())) targets << entry.broadcast();
            }
    const std::string request = servers::statusRequest();
    lanAskedAt_ = now();
    for (int port = lanFirstPort; port <= lanLastPort; ++port)
        for (const QHostAddress& target : targets)
            query4_->writeDatagram(request.data(), static_cast<qint64>(request.size()), target,
                                   static_cast<quint16>(port));
    listTimeout_->start(); // the replies to this broadcast are taken until then
}

void ServerListQuery::sendTo(const ServerAddress& numeric, const std::string& bytes,
                             int tryNumber) {
    const QHostAddress target(ui::fromPlainText(numeric.host));
    QUdpSocket* socket = triesSocket(target.protocol() == QAbstractSocket::IPv6Protocol
                                         ? QAbstractSocket::IPv6Protocol
                                         : QAbstractSocket::IPv4Protocol,
                                     tryNumber);
    if (socket->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), target,
                              static_cast<quint16>(numeric.port)) < 0 &&
        socket->error() == QAbstractSocket::NetworkError)
        problem(QStringLiteral("no network"));
}

void ServerListQuery::problem(const QString& text) {
    if (!problems_.contains(text)) problems_ << text;
}

void ServerListQuery::pump() {
    sendDue();
    settle(); // the round's timeouts are found here, when the plan says one falls due
    armPump(true);
    emit changed();
}

void ServerListQuery::armPump(bool justPumped) {
    const std::int64_t t = now();
    const auto due = plan_.nextDue(t);
    if (!due) {
        pump_->stop();
        return;
    }
    // Just after a pump, what is due now was sent already: the clock's next tick at the least.
    const auto wait = static_cast<int>(std::max<std::int64_t>(*due - t, justPumped ? 1 : 0));
    if (pump_->isActive() && pump_->remainingTime() <= wait) return;
    pump_->start(wait);
}

void ServerListQuery::sendDue() {
    const std::int64_t t = now();
    while (const auto next = plan_.next(t)) {
        // Each try from a port of its own: its reply names it.
        sendTo(plan_.address(*next), servers::statusRequest(), plan_.triesSent(*next));
        if (const auto shown = shownAs_.find(plan_.address(*next)); shown != shownAs_.end())
            emit statusAsked(shown->second);
    }
}

void ServerListQuery::readReplies(QUdpSocket* socket, int tryNumber) {
    // In slices: a flood of replies never holds the window thread.
    for (int read = 0; read < kRepliesAPass && socket->hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = socket->receiveDatagram(servers::kMostReplyBytes);
        const ServerAddress from =
            fromSender(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        const QByteArray bytes = datagram.data();
        const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
        if (masters_.count(from)) {
            masters_.erase(from);
            --pendingSources_;
            std::size_t beyond = 0;
            addServers(servers::readMasterReply(view, &beyond));
            if (beyond > 0) problem(cutNote(ui::fromPlainText(from.text()), beyond));
            if (masters_.empty() && pendingSources_ <= 0) listTimeout_->stop();
        } else if (const auto index = plan_.find(from)) {
            // A server that answered already is not read again: only the reply awaited.
            if (!plan_.awaits(*index)) continue;
            // Only a readable status answers: anything else leaves the tries going.
            auto status = servers::readStatus(view);
            if (!status) continue;
            const auto ping = plan_.answered(*index, tryNumber, now());
            const auto shown = shownAs_.find(from);
            if (!ping || shown == shownAs_.end()) continue;
            if (const auto row = statuses_.find(shown->second)) {
                statuses_.setStatus(*row, std::move(*status), *ping);
                emit answered(shown->second);
            }
        } else if (lanAskedAt_ >= 0 && from.port >= lanFirstPort && from.port <= lanLastPort) {
            takeLanReply(datagram.senderAddress(), from, bytes);
        } // anything else was not asked for: ignored
    }
    if (socket->hasPendingDatagrams() && !readingLater_.contains(socket)) {
        readingLater_.insert(socket);
        QTimer::singleShot(0, this, [this, socket, tryNumber] {
            readingLater_.remove(socket);
            readReplies(socket, tryNumber);
        });
    }
    sendDue(); // the places the replies freed are taken at once
    settle();
    armPump(false);
    emit changed();
}

void ServerListQuery::takeLanReply(const QHostAddress& sender, ServerAddress from,
                                   const QByteArray& bytes) {
    // Only this computer and the networks asked answer a LAN search: a host elsewhere that
    // learnt the query's port lists nothing.
    const QHostAddress address = unmapped(sender);
    const bool own = address.isLoopback() || ownAddresses_.contains(address);
    if (!own && std::none_of(lanNetworks_.begin(), lanNetworks_.end(),
                             [&](const auto& network) { return address.isInSubnet(network); }))
        return;
    // A server of this computer answers from each of its addresses: one row, on loopback.
    if (own) from.host = "127.0.0.1";
    if (lanAnswered_.size() >= kMostLanServers || lanAnswered_.count(from)) return;
    auto status =
        servers::readStatus(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (!status) return;
    lanAnswered_.insert(from);
    const int row = statuses_.add(from);
    statuses_.setStatus(row, std::move(*status), static_cast<int>(now() - lanAskedAt_));
    emit answered(from); // marked and offered to the game filter as any answered row
}

void ServerListQuery::settle() {
    for (auto index = waiting_.begin(); index != waiting_.end();) {
        const auto state = plan_.state(*index);
        if (state == servers::QueryPlan::State::Asked ||
            state == servers::QueryPlan::State::Waiting) {
            ++index;
            continue;
        }
        if (state == servers::QueryPlan::State::NoAnswer)
            if (const auto shown = shownAs_.find(plan_.address(*index)); shown != shownAs_.end()) {
                if (const auto row = statuses_.find(shown->second))
                    statuses_.setState(*row, ServerStatuses::State::NoAnswer);
                emit noAnswer(shown->second);
            }
        index = waiting_.erase(index);
    }
}

ServerListQuery::Progress ServerListQuery::progress() const {
    Progress progress;
    progress.listed = statuses_.size();
    for (int row = 0; row < statuses_.size(); ++row) {
        switch (statuses_.entry(row).state) {
        case ServerStatuses::State::Answered:
            ++progress.answered;
            break;
        case ServerStatuses::State::NoAnswer:
        case ServerStatuses::State::NotFound:
            ++progress.silent;
            break;
        case ServerStatuses::State::Asking:
            ++progress.asking;
            break;
        case ServerStatuses::State::Stopped:
            break;
        }
    }
    progress.listsPending = pendingSources_ > 0;
    progress.problems = problems_;
    progress.leftOut = portsAHost_.leftOut();
    return progress;
}
