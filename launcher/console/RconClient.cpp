/*
 * Queues console commands for one server, sends them over UDP at a limited rate and gathers the
 * replies. `send` checks and queues, and `pump` empties the queue once `lookUp` has set `target_`,
 * with a timer to retry while commands wait. `readReplies` filters the datagrams, passes their
 * text on as lines, and also collects it while a `status` is awaited. As UDP marks no end of a
 * reply, two single-shot timers, restarted by arriving datagrams, decide when a line or a status
 * is complete. All of it works on the event loop of the object's thread.
 */
#include "console/RconClient.h"

#include "statuses/UnmappedAddress.h"

#include "core/errors.h"
#include "core/servers/status.h"
#include "ui/text.h"

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace servers = core::servers;

namespace {
// How often `pump` tries again while commands wait for the rate or for the server's address.
constexpr int kPumpMs = 20;
} // namespace

RconClient::RconClient(servers::ServerAddress server, QObject* parent)
    : QObject(parent), server_(std::move(server)), socket_(new QUdpSocket(this)),
      pump_(new QTimer(this)), lineEnd_(new QTimer(this)), statusDone_(new QTimer(this)) {
    // Both kinds of address on one socket where the system has them, else IPv4.
    if (!socket_->bind(QHostAddress(QHostAddress::Any), 0))
        socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(socket_, &QUdpSocket::readyRead, this, &RconClient::readReplies);
    pump_->setInterval(kPumpMs);
    connect(pump_, &QTimer::timeout, this, &RconClient::pump);
    lineEnd_->setSingleShot(true);
    lineEnd_->setInterval(kWholeAfterMs);
    // Shows the held end of a reply that came without a line break, such as a prompt.
    connect(lineEnd_, &QTimer::timeout, this, [this] { showLines(replyLines_.flush()); });
    statusDone_->setSingleShot(true);
    statusDone_->setInterval(kWholeAfterMs);
    connect(statusDone_, &QTimer::timeout, this, &RconClient::readStatus);
    lookUp();
}

// A numeric host sets `target_` at once. A name is looked up in the background, and commands sent
// meanwhile stay in `queued_`.
void RconClient::lookUp() {
    const QString host = ui::fromPlainText(server_.host);
    if (const QHostAddress numeric(host); !numeric.isNull()) {
        target_ = unmapped(numeric);
        return;
    }
    QHostInfo::lookupHost(host, this, [this](const QHostInfo& found) {
        for (const QHostAddress& address : found.addresses()) {
            if (!servers::isServerAddress({unmapped(address).toString().toStdString()}))
                continue; // a name that stands for a broadcast or multicast address
            target_ = unmapped(address);
            // IPv4 is preferred: the first usable IPv4 address ends the search, otherwise the last
            // usable address found stays.
            if (address.protocol() == QAbstractSocket::IPv4Protocol) break;
        }
        if (target_.isNull())
            emit notFound();
        else
            pump();
    });
}

std::string RconClient::passwordProblem() const {
    return servers::rconPasswordProblem(password_);
}

void RconClient::send(const std::string& command) {
    // All checks come before the queue is touched, so a command that throws leaves no trace.
    if (std::string problem = passwordProblem(); !problem.empty()) throw core::Error(problem);
    if (std::string problem = servers::rconCommandProblem(command); !problem.empty())
        throw core::Error(problem);
    if (queued_.size() >= kMostQueued) throw core::Error("Too many commands wait to be sent");
    queued_.push_back(command);
    if (command == "status") {
        statusAsked_ = true;
        // Text gathered for an earlier `status` is dropped, so that two replies are not read as
        // one.
        statusText_.clear();
        statusDone_->stop(); // started by the reply
    }
    pump();
}

// Sends what is queued as the rate allows: at most kCommandsASecond in any second.
void RconClient::pump() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Times a second old or more no longer count. If ten commands went out at 0 ms, the eleventh
    // waits until the first tick at 1000 ms or later.
    while (!sentAt_.empty() && now - sentAt_.front() >= 1000)
        sentAt_.pop_front();
    while (!queued_.empty() && !target_.isNull() && sentAt_.size() < kCommandsASecond) {
        const std::string request = servers::rconRequest(password_, queued_.front());
        socket_->writeDatagram(request.data(), static_cast<qint64>(request.size()), target_,
                               static_cast<quint16>(server_.port));
        queued_.pop_front();
        sentAt_.push_back(now);
        lastSentAt_ = now;
        // Each command opens a new allowance of reply bytes, and `lastSentAt_` a new time window.
        repliedBytes_ = 0;
    }
    if (queued_.empty())
        pump_->stop();
    else if (!pump_->isActive())
        pump_->start();
}

void RconClient::readReplies() {
    // In slices: a server that sprays replies never holds the window thread.
    for (int read = 0; read < kDatagramsAPass && socket_->hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(servers::kMostReplyBytes);
        // Only the server asked answers, while a command is under way and within the bytes a
        // reply may have; anything else is dropped unread.
        if (unmapped(datagram.senderAddress()) != target_ || datagram.senderPort() != server_.port)
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Compares the bytes taken before this datagram, so the one that reaches the limit is
        // still taken whole.
        if (lastSentAt_ < 0 || now - lastSentAt_ > kReplyWindowMs ||
            repliedBytes_ >= kMostReplyBytesACommand)
            continue;
        const QByteArray bytes = datagram.data();
        repliedBytes_ += static_cast<std::size_t>(bytes.size());
        const auto text =
            servers::readRconReply({bytes.data(), static_cast<std::size_t>(bytes.size())});
        if (!text) continue;
        showLines(replyLines_.take(*text));
        // Each datagram that leaves a line open restarts the wait, and one that completes it
        // cancels the wait.
        if (replyLines_.holding())
            lineEnd_->start();
        else
            lineEnd_->stop();
        // The size check keeps a stream of replies from growing the text without end. Every piece
        // added restarts the quiet time after which `readStatus` runs.
        if (statusAsked_ && statusText_.size() < servers::kMostReplyBytes * 4) {
            statusText_ += *text;
            statusDone_->start();
        }
        emit replied(text->rfind(servers::kBadRconPassword, 0) == 0);
    }
    // Qt does not signal `readyRead` again while earlier datagrams lie unread, so the rest needs a
    // pass of its own. The flag keeps it to one scheduled pass at a time.
    if (socket_->hasPendingDatagrams() && !readingLater_) {
        readingLater_ = true;
        QTimer::singleShot(0, this, [this] {
            readingLater_ = false;
            readReplies();
        });
    }
}

void RconClient::showLines(const std::string& text) {
    if (text.empty()) return;
    QString shown = ui::fromPlainText(text);
    if (shown.endsWith('\n')) shown.chop(1);
    emit lines(shown);
}

void RconClient::readStatus() {
    // The text is taken out whether or not it can be read. If not, `statusAsked_` stays true and
    // later replies are gathered from an empty text.
    const auto status = servers::readConsoleStatus(std::exchange(statusText_, {}));
    if (!status) return; // another reply came first: the status's may still come
    statusAsked_ = false;
    emit statusRead(*status);
}
