/*
 * Runs one dedicated server through a RunningServer and keeps a picture of who plays on it. A
 * timer sends a public status request over UDP; the answer goes from readPlayers to showPlayers,
 * which asks the remote console for slots when the names change, and readSlots merges that reply
 * by calling showPlayers again. Console text from the process and lines given to send both pass
 * showLines for masking before output is emitted. begin starts the process and the polling; once
 * end has set ended_, later answers no longer change the players shown.
 */
#include "hosting/HostedServer.h"

#include "SecretFiles.h"
#include "console/RconClient.h"
#include "hosting/RunningServer.h"

#include "core/errors.h"
#include "core/servers/kept_servers.h"
#include "core/servers/player_commands.h"
#include "core/servers/remote_console.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

HostedServer::HostedServer(QString gameType, int port, Join join,
                           std::unique_ptr<RunningServer> process, SecretFiles& secrets,
                           QObject* parent)
    : QObject(parent), gameType_(std::move(gameType)), port_(port), join_(std::move(join)),
      secrets_(secrets), process_(std::move(process)), playerPoll_(new QTimer(this)),
      query_(new QUdpSocket(this)), slotAsk_(new RconClient({"127.0.0.1", port}, this)) {
    connect(process_.get(), &RunningServer::started, this, &HostedServer::started);
    connect(process_.get(), &RunningServer::output, this, &HostedServer::showLines);
    connect(process_.get(), &RunningServer::ended, this, &HostedServer::end);
    playerPoll_->setInterval(kPlayerPollMs);
    connect(playerPoll_, &QTimer::timeout, this, &HostedServer::askForPlayers);
    connect(query_, &QUdpSocket::readyRead, this, &HostedServer::readPlayers);
    connect(slotAsk_, &RconClient::statusRead, this, &HostedServer::readSlots);
}

HostedServer::~HostedServer() {
    // Signals are cut first, so nothing the process reports can reach an object half destroyed.
    process_->disconnect(this);
    if (kept_ || !process_->running()) return;
    // The process object ends the server by itself (`quit`, then ended after five seconds)
    // and goes once it has ended.
    process_->stop();
    // Released from the unique_ptr, or the process object would be deleted here before its server
    // had ended. The application becomes its parent and deletes it at exit if `ended` never comes.
    RunningServer* process = process_.release();
    process->setParent(QCoreApplication::instance());
    connect(process, &RunningServer::ended, process, &QObject::deleteLater);
}

bool HostedServer::running() const {
    return process_->running();
}

bool HostedServer::stopping() const {
    return process_->stopping();
}

std::int64_t HostedServer::processId() const {
    return process_->processId();
}

void HostedServer::begin(std::int64_t startedAt, PortClaim claim) {
    startedAt_ = startedAt;
    portClaim_ = std::move(claim);
    // Without this a server that never answers would hold the claim for as long as it runs;
    // readPlayers and end let it go earlier.
    if (portClaim_) QTimer::singleShot(kBindWaitMs, this, [this] { portClaim_.reset(); });
    // If this reports the end before it returns, end has already run and the poll must not be
    // started after it.
    process_->begin();
    if (ended_) return; // it could not even be tried
    query_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    playerPoll_->start();
}

void HostedServer::stop() {
    if (!running()) return;
    stopAsked_ = true;
    process_->stop();
}

void HostedServer::keepRunning() {
    kept_ = true;
    process_->keepRunning();
}

void HostedServer::send(const QString& text) {
    // One line to the console: a line break would start another command.
    QString line = text;
    // `say hi`, a line break and `quit` become the one command `say hiquit`.
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    showLines({QStringLiteral("] ") + line});
    process_->send(line);
}

void HostedServer::showLines(const QStringList& lines) {
    // One masking step for whatever the console shows: the relay's lines, a log read again,
    // remote console replies and what the player typed.
    std::vector<std::string> secrets = joinSecrets_;
    secrets.push_back(rconPassword_);
    QStringList masked;
    masked.reserve(lines.size());
    for (const QString& line : lines)
        masked << QString::fromLatin1(
            core::servers::maskedConsoleLine(line.toLatin1().toStdString(), secrets));
    emit output(masked);
}

void HostedServer::setJoinSecrets(std::vector<std::string> secrets) {
    joinSecrets_ = std::move(secrets);
}

void HostedServer::giveRemoteConsole(std::string password) {
    rconPassword_ = std::move(password);
    process_->setPassword(rconPassword_);
    slotAsk_->setPassword(rconPassword_);
    emit remoteConsoleGiven();
}

void HostedServer::join() {
    if (!joinable()) throw core::Error(join_.unavailable.toStdString());
    if (ended_) throw core::Error("The server has ended");
    secrets_.launch(join_.plan());
}

void HostedServer::setMaps(QStringList maps) {
    maps_ = std::move(maps);
    emit mapsChanged();
}

void HostedServer::end(const QString& how) {
    // Set before the signal, so that listeners already see hasEnded() and a late answer no longer
    // fills the player list. status_ keeps the last answer.
    ended_ = true;
    portClaim_.reset();
    playerPoll_->stop();
    players_.clear();
    emit ended(how);
}

void HostedServer::askForPlayers() {
    const std::string request = core::servers::statusRequest();
    query_->writeDatagram(request.data(), static_cast<qint64>(request.size()),
                          QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
}

void HostedServer::readPlayers() {
    while (query_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = query_->receiveDatagram();
        // Only the server asked answers: anything else on the socket is ignored.
        if (datagram.senderPort() != port_ ||
            !datagram.senderAddress().isEqual(QHostAddress(QHostAddress::LocalHost),
                                              QHostAddress::TolerantConversion))
            continue;
        portClaim_.reset(); // the server has its port: another may look for it now
        const QByteArray bytes = datagram.data();
        const auto status = core::servers::readStatus(std::string_view(bytes.data(), bytes.size()));
        if (!status || ended_) continue;
        showPlayers(*status);
        emit statusRead(*status);
    }
}

// Runs for each fresh answer, and again from readSlots with the stored status to fill in the
// slots. Slots are matched by name; a player the console has not listed yet gets -1. The second
// run finds the same names, so it does not count as a change and ask again.
void HostedServer::showPlayers(const core::servers::Status& status) {
    status_ = status;
    players_.clear();
    QStringList names;
    for (const auto& player : status.players) {
        core::servers::ConsolePlayer shown;
        shown.name = player.name;
        shown.score = player.frags;
        shown.ping = std::to_string(player.ping);
        const auto slot = slots_.find(player.name);
        shown.slot = slot == slots_.end() ? -1 : slot->second.slot;
        if (slot != slots_.end()) shown.address = slot->second.address;
        players_.push_back(std::move(shown));
        names << QString::fromLatin1(player.name);
    }
    emit playersChanged();
    // Sorted, so that the same players answered in another order are no change: B, A after A, B
    // compares equal.
    names.sort();
    const bool changed = names != std::exchange(playing_, names);
    if (names.isEmpty()) return;
    // With bans kept, who plays is looked at now and then too: a banned player who came back
    // under the same name is out within seconds.
    const bool banLook =
        !bans_.empty() && (!sinceSlotsAsked_.isValid() || sinceSlotsAsked_.elapsed() >= kBanLookMs);
    // With a poll every 2000 ms and kBanLookMs at 3000, a steady game with bans is looked at on
    // about every second poll: 2000 is too soon, 4000 is due.
    if (changed || banLook) askSlots();
}

bool HostedServer::askSlots() {
    if (rconPassword_.empty()) return false;
    try {
        slotAsk_->send("status");
    } catch (const core::Error&) {
        return false; // a password no request carries: the slots stay unknown
    }
    // Started only once the request went out, so a failed try does not delay the next ban look.
    sinceSlotsAsked_.start();
    return true;
}

void HostedServer::readSlots(const core::servers::ConsoleStatus& status) {
    slots_.clear();
    for (const auto& player : status.players)
        slots_[player.name] = player;
    if (!ended_) {
        core::servers::ConsoleStatus playing = status;
        // A ZMBI row is a client already dropped whose slot is not free yet, so there is nobody
        // left to kick.
        std::erase_if(playing.players, [](const auto& player) { return player.ping == "ZMBI"; });
        for (const int slot : core::servers::player_commands::bannedSlots(playing, bans_))
            send(QString::fromStdString(core::servers::player_commands::kick(slot)));
    }
    if (status_ && !ended_) showPlayers(*status_);
}

void HostedServer::addBan(const std::string& ip) {
    if (!core::servers::player_commands::isBannedAddress(ip)) return;
    // A known address or a full list adds nothing, yet the signal and the look at the console
    // still follow.
    if (std::find(bans_.begin(), bans_.end(), ip) == bans_.end() &&
        bans_.size() < core::servers::kMostBans)
        bans_.push_back(ip);
    emit bansChanged();
    askSlots(); // who plays from there goes now
}

void HostedServer::liftBan(const std::string& ip) {
    // Built first, so a refused address leaves the server and the list untouched.
    const std::string line = core::servers::player_commands::liftBan(ip); // checked: throws
    if (running()) send(QString::fromStdString(line));
    std::erase(bans_, ip);
    emit bansChanged();
}

void HostedServer::setBans(std::vector<std::string> bans) {
    // The list is replaced, not added to. No look at the console is asked here; showPlayers does
    // that on a later answer that has players.
    std::erase_if(bans, [](const std::string& ip) {
        return !core::servers::player_commands::isBannedAddress(ip);
    });
    bans_ = std::move(bans);
    emit bansChanged();
}
