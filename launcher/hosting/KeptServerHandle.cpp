/*
 * Handles a server process that this program did not start itself, through its log file, its
 * process id and the remote console. Three timers drive it: one reads the log, one looks whether
 * the process lives, and one limits how long a stop may take. Every end passes through
 * `checkAlive`, which alone emits `ended`.
 */
#include "hosting/KeptServerHandle.h"

#include "console/RconClient.h"
#include "hosting/ConsoleLines.h"

#include "core/errors.h"
#include "core/launch/launch.h"

#include <QFile>
#include <QTimer>

KeptServerHandle::KeptServerHandle(core::servers::KeptServer server, QString log, QObject* parent)
    : RunningServer(parent), server_(std::move(server)), log_(std::move(log)),
      logPoll_(new QTimer(this)), alivePoll_(new QTimer(this)), stopDeadline_(new QTimer(this)),
      console_(new RconClient({"127.0.0.1", server_.port}, this)) {
    logPoll_->setInterval(kLogPollMs);
    connect(logPoll_, &QTimer::timeout, this, &KeptServerHandle::readLog);
    alivePoll_->setInterval(kAlivePollMs);
    connect(alivePoll_, &QTimer::timeout, this, &KeptServerHandle::checkAlive);
    stopDeadline_->setSingleShot(true);
    stopDeadline_->setInterval(kStopWaitMs);
    connect(stopDeadline_, &QTimer::timeout, this, &KeptServerHandle::kill);
    connect(console_, &RconClient::lines, this,
            [this](const QString& text) { emit output(consoleLines(text.toLatin1())); });
}

KeptServerHandle::~KeptServerHandle() {
    // Only at the program's very end: a server stopped is let go by its owner until it ended.
    if (!kept_ && alive_ && !stopping()) send(QStringLiteral("quit"));
}

void KeptServerHandle::begin() {
    readLog();
    logPoll_->start();
    alivePoll_->start();
    // Checked before `started` is told: a process already gone gives `ended` and no `started`.
    checkAlive();
    if (alive_) emit started();
}

void KeptServerHandle::setPassword(const std::string& password) {
    console_->setPassword(password);
}

bool KeptServerHandle::running() const {
    return alive_;
}

std::int64_t KeptServerHandle::processId() const {
    return alive_ ? server_.processId : 0;
}

bool KeptServerHandle::stopping() const {
    return stopDeadline_->isActive();
}

// The id alone is not enough, as the system may have given it to another process; the start time
// must match too.
bool KeptServerHandle::processAlive() const {
    return core::serverStartTime(server_.processId, server_.program) == server_.startTime;
}

void KeptServerHandle::checkAlive() {
    if (!alive_ || processAlive()) return;
    // Cleared first, so that `ended` is emitted only once; the log is then read a last time for
    // the server's final lines.
    alive_ = false;
    readLog();
    logPoll_->stop();
    alivePoll_->stop();
    stopDeadline_->stop();
    emit ended(QStringLiteral("The server has ended."));
}

void KeptServerHandle::readLog() {
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Written again shorter (its start dropped): what it holds now is read on from its end.
    if (file.size() < logRead_) logRead_ = file.size();
    file.seek(logRead_);
    QByteArray bytes = pending_ + file.readAll();
    logRead_ = file.pos();
    // Only whole lines are shown. From "ab\ncd\nef" the last break is at 5: "ab\ncd" goes out and
    // "ef" waits in `pending_` for the next read. Without a break everything waits, unless it
    // grows past the limit and is dropped.
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    pending_ = bytes.mid(lastBreak + 1);
    if (pending_.size() > static_cast<qsizetype>(kMostConsoleLineBytes)) pending_.clear();
    if (lastBreak < 0) return;
    bytes.truncate(lastBreak);
    if (bytes.endsWith('\r')) bytes.chop(1);
    emit output(consoleLines(bytes));
}

bool KeptServerHandle::send(const QString& line) {
    if (!alive_) return false;
    if (!console_->hasPassword()) {
        emit output({QStringLiteral(
            "The remote console password of this server is not known: the command was not sent.")});
        return false;
    }
    try {
        console_->send(line.toStdString());
    } catch (const core::Error& error) {
        emit output({QString::fromStdString(error.what())});
        return false;
    }
    return true;
}

void KeptServerHandle::stop() {
    if (!alive_ || stopping()) return;
    send(QStringLiteral("quit"));
    // Runs whether or not `quit` could be sent, so a server without a known password is ended at
    // the deadline. An active deadline is also what `stopping` reports.
    stopDeadline_->start();
    alivePoll_->start(kEndPollMs); // its end is told as soon as it comes
}

void KeptServerHandle::kill() {
    // Checked just before, so that a process which has since taken over the id is not ended.
    if (processAlive()) core::endProcess(server_.processId);
    checkAlive(); // else told by the next look, a moment later
}
