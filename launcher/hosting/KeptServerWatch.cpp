/*
 * Follows a server that is not this process's child, so everything is learned by polling: its log
 * file for output, its process id and start time for its end. Commands leave as remote console
 * datagrams over loopback, and the replies are joined into lines and emitted through the same
 * `output` signal as the log. watch starts the polling, and checkAlive is the one place that marks
 * the server as ended and emits `ended`. stop lets a timer lead to kill, while stopAndWait blocks,
 * and both finish in checkAlive.
 */
#include "hosting/KeptServerWatch.h"

#include "core/errors.h"
#include "core/launch/launch.h"
#include "core/servers/remote_console.h"
#include "core/servers/status.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

namespace {
constexpr std::size_t kMostLineBytes = 4096;

// Text with n breaks gives n + 1 lines, so callers drop the final break first: "a\nb\n" would
// otherwise show an empty third line.
QStringList plainLines(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n'))
        lines << QString::fromLatin1(core::servers::plainText(
                     std::string_view(line.data(), line.size()), kMostLineBytes));
    return lines;
}
} // namespace

// Only sets things up; the log and the process are not looked at until watch. Port 0 lets the
// system pick a free port, to which the server's replies come back.
KeptServerWatch::KeptServerWatch(core::servers::KeptServer server, QString log, QObject* parent)
    : RunningServer(parent), server_(std::move(server)), log_(std::move(log)),
      logPoll_(new QTimer(this)), alivePoll_(new QTimer(this)), stopDeadline_(new QTimer(this)),
      socket_(new QUdpSocket(this)), lineEnd_(new QTimer(this)) {
    logPoll_->setInterval(kLogPollMs);
    connect(logPoll_, &QTimer::timeout, this, &KeptServerWatch::readLog);
    alivePoll_->setInterval(kAlivePollMs);
    connect(alivePoll_, &QTimer::timeout, this, &KeptServerWatch::checkAlive);
    stopDeadline_->setSingleShot(true);
    stopDeadline_->setInterval(kStopWaitMs);
    connect(stopDeadline_, &QTimer::timeout, this, &KeptServerWatch::kill);
    socket_->bind(QHostAddress(QHostAddress::LocalHost), 0);
    connect(socket_, &QUdpSocket::readyRead, this, &KeptServerWatch::readReplies);
    lineEnd_->setSingleShot(true);
    lineEnd_->setInterval(kLineEndMs);
    connect(lineEnd_, &QTimer::timeout, this, [this] { showLines(replyLines_.flush()); });
}

KeptServerWatch::~KeptServerWatch() {
    // May block for some seconds, and `output` and `ended` can still be emitted from here while
    // the object is being destroyed.
    if (!kept_) stopAndWait();
}

void KeptServerWatch::watch() {
    readLog();
    logPoll_->start();
    alivePoll_->start();
    // Comes after the timers start, because it stops them if the server has already gone; then
    // `ended` is emitted and `started` is not.
    checkAlive();
    if (alive_) emit started();
}

bool KeptServerWatch::running() const {
    return alive_;
}

std::int64_t KeptServerWatch::processId() const {
    return alive_ ? server_.processId : 0;
}

bool KeptServerWatch::stopping() const {
    return stopDeadline_->isActive();
}

void KeptServerWatch::checkAlive() {
    if (!alive_) return;
    if (core::serverStartTime(server_.processId, server_.program) == server_.startTime) return;
    // Cleared before any signal, so that receivers see running() as false, and a later call
    // returns at once: `ended` comes only once.
    alive_ = false;
    // Takes in what the log gained since the last poll, so that those lines come before `ended`.
    readLog();
    logPoll_->stop();
    alivePoll_->stop();
    stopDeadline_->stop();
    emit ended(QStringLiteral("The server has ended."));
}

void KeptServerWatch::readLog() {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Written again shorter (its start dropped): what it holds now is read on from its end.
    if (file.size() < logRead_) logRead_ = file.size();
    file.seek(logRead_);
    QByteArray bytes = pending_ + file.readAll();
    logRead_ = file.pos();
    // Only whole lines are shown. After reading "ab\ncd", "ab" is emitted and "cd" waits in
    // `pending_`; a later "e\n" then gives "cde". With no break, lastBreak is -1 and all of it
    // waits.
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    pending_ = bytes.mid(lastBreak + 1);
    // A line without an end must not grow in memory for ever: past 4096 bytes the held part is
    // dropped.
    if (pending_.size() > static_cast<qsizetype>(kMostLineBytes)) pending_.clear();
    if (lastBreak < 0) return;
    bytes.truncate(lastBreak);
    if (bytes.endsWith('\r')) bytes.chop(1);
    emit output(plainLines(bytes));
}

bool KeptServerWatch::send(const QString& line) {
    if (!alive_) return false;
    if (password_.empty()) {
        emit output({QStringLiteral(
            "The remote console password of this server is not known: the command was not sent.")});
        return false;
    }
    std::string request;
    try {
        request = core::servers::rconRequest(password_, line.toStdString());
    } catch (const core::Error& error) {
        emit output({QString::fromStdString(error.what())});
        return false;
    }
    socket_->writeDatagram(request.data(), static_cast<qint64>(request.size()),
                           QHostAddress(QHostAddress::LocalHost),
                           static_cast<quint16>(server_.port));
    // Says only that the request was handed to the socket; UDP does not tell whether the server
    // got it.
    return true;
}

void KeptServerWatch::readReplies() {
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (datagram.senderPort() != server_.port) continue; // only the server asked answers
        const QByteArray bytes = datagram.data();
        const auto text = core::servers::readRconReply(std::string_view(bytes.data(), bytes.size()));
        if (!text || text->empty()) continue;
        // While part of a line is held, each datagram starts the 300 ms anew, so the part is shown
        // only once the replies pause.
        showLines(replyLines_.take(*text));
        if (replyLines_.holding())
            lineEnd_->start();
        else
            lineEnd_->stop();
    }
}

void KeptServerWatch::showLines(const std::string& lines) {
    if (lines.empty()) return;
    QByteArray reply = QByteArray::fromStdString(lines);
    if (reply.endsWith('\n')) reply.chop(1);
    emit output(plainLines(reply));
}

void KeptServerWatch::stop() {
    // A second stop does not push back the deadline of the first.
    if (!alive_ || stopping()) return;
    // The result is not needed: if `quit` could not be sent, for want of a password, the deadline
    // still ends the process.
    send(QStringLiteral("quit"));
    stopDeadline_->start();
}

// The event loop does not run during this wait, so neither `alivePoll_` nor `stopDeadline_` can
// fire, and the process is checked here every 50 ms.
void KeptServerWatch::stopAndWait() {
    if (!alive_) return;
    send(QStringLiteral("quit"));
    const QDeadlineTimer deadline(kStopWaitMs);
    while (!deadline.hasExpired() &&
           core::serverStartTime(server_.processId, server_.program) == server_.startTime)
        QThread::msleep(50);
    kill();
}

void KeptServerWatch::kill() {
    // Asked again right before ending it: the server may have gone meanwhile and its id passed to
    // another process.
    if (core::serverStartTime(server_.processId, server_.program) == server_.startTime)
        core::endProcess(server_.processId);
    const QDeadlineTimer deadline(1000);
    while (!deadline.hasExpired() &&
           core::serverStartTime(server_.processId, server_.program) == server_.startTime)
        QThread::msleep(20);
    // If the process is still there after the second's wait, `alive_` stays true and the regular
    // poll goes on looking.
    checkAlive();
}
