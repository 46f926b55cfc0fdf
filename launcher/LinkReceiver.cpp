#include "LinkReceiver.h"

#include "ui/application.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 kMostLinkBytes = 2048; // a link is far shorter: more is not a link
constexpr int kWaitMs = 2000;
constexpr int kRelistenMs = 60'000;

/** Whether the process at the other end runs as this user. */
bool sameUser(const QLocalSocket* peer) {
#ifdef _WIN32
    static_cast<void>(peer); // the pipe's access list admits this user only
    return true;
#else
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
#endif
}
} // namespace

LinkReceiver::LinkReceiver(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)), server_(new QLocalServer(this)),
      relisten_(new QTimer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* sender = server_->nextPendingConnection())
            take(sender);
        keepListening();
    });
    relisten_->setInterval(kRelistenMs); // for descriptors freed elsewhere: seldom, not idle
    relisten_->setTimerType(Qt::VeryCoarseTimer);
    connect(relisten_, &QTimer::timeout, this, &LinkReceiver::keepListening);
}

bool LinkReceiver::listen() {
    if (name_.isEmpty()) return false; // no folder of the user's own for the socket
    // Asked first: listening would replace the socket of a Tarnwick that runs.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kWaitMs)) return false;
    QLocalServer::removeServer(name_); // left by one that ended without closing it
    const bool listening = server_->listen(name_);
    if (listening) relisten_->start();
    return listening;
}

void LinkReceiver::keepListening() {
    if (server_->isListening() || !relisten_->isActive()) return;
    // Qt closes a listener whose accept failed (no descriptor left): it listens again once
    // descriptors are free, unless another Tarnwick took the socket meanwhile.
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(100)) {
        relisten_->stop();
        return;
    }
    QLocalServer::removeServer(name_);
    server_->listen(name_);
}

void LinkReceiver::take(QLocalSocket* sender) {
    connect(sender, &QLocalSocket::disconnected, sender, &QObject::deleteLater);
    if (open_ >= kMostConnections || !sameUser(sender)) {
        sender->abort();
        sender->deleteLater();
        return;
    }
    ++open_;
    connect(sender, &QObject::destroyed, this, [this] {
        --open_;
        keepListening(); // a descriptor freed: a listener lost for the want of one comes back
    });
    // A sender that says nothing (or too slowly) keeps no descriptor.
    QTimer::singleShot(kLineWaitMs, sender, [sender] {
        sender->abort();
        sender->deleteLater();
    });
    connect(sender, &QLocalSocket::readyRead, this, [this, sender] {
        if (!sender->canReadLine()) {
            if (sender->bytesAvailable() > kMostLinkBytes) sender->abort();
            return;
        }
        const QByteArray line = sender->readLine(kMostLinkBytes + 1).trimmed();
        sender->disconnectFromServer(); // one link a connection; the sender waits for this
        const std::string text = line.toStdString();
        if (text == kShowRequest) return emit showAsked();
        if (text == kTrayRequest) return; // it runs, in the tray or not: nothing to show
        if (text.starts_with(kDemoRequest))
            return emit demoGiven(QString::fromLocal8Bit(line.mid(std::strlen(kDemoRequest))));
        if (!core::servers::isLink(text)) return;
        if (const auto address = core::servers::readLink(text).address) emit linked(*address);
    });
}

QString linkSocketName() {
#ifdef _WIN32
    // Pipes share one namespace: the user's name keeps users apart, the access list the rest.
    return QStringLiteral("tarnwick-links-") +
           qEnvironmentVariable("USERNAME").replace(QLatin1Char('\\'), QLatin1Char('_'));
#else
    return ui::runtimeFile(QStringLiteral("tarnwick-links"));
#endif
}

bool handOverLink(const QString& name, const std::string& link) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs) || !sameUser(&socket)) return false;
    socket.write(QByteArray::fromStdString(link) + '\n');
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    // Taken once the receiver has read it and closed.
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kWaitMs);
}
