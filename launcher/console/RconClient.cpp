#include "console/RconClient.h"

#include "core/errors.h"
#include "core/servers/status.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

ConsoleStatusAsk::ConsoleStatusAsk(int port, QObject* parent)
    : QObject(parent), port_(port), socket_(new QUdpSocket(this)), whole_(new QTimer(this)) {
    socket_->bind(QHostAddress(QHostAddress::LocalHost), 0);
    whole_->setSingleShot(true);
    whole_->setInterval(kWholeAfterMs);
    connect(socket_, &QUdpSocket::readyRead, this, &ConsoleStatusAsk::readReplies);
    connect(whole_, &QTimer::timeout, this, [this] {
        if (const auto status = core::servers::readConsoleStatus(std::exchange(text_, {})))
            emit answered(*status);
    });
}

void ConsoleStatusAsk::ask(const std::string& password) {
    if (password.empty()) return;
    std::string request;
    try {
        request = core::servers::rconRequest(password, "status");
    } catch (const core::Error&) {
        return; // a password no request carries: nothing can be asked
    }
    text_.clear();
    socket_->writeDatagram(request.data(), static_cast<qint64>(request.size()),
                           QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
}

void ConsoleStatusAsk::readReplies() {
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (datagram.senderPort() != port_) continue; // only the server asked answers
        const QByteArray bytes = datagram.data();
        const auto text = core::servers::readRconReply(std::string_view(bytes.data(), bytes.size()));
        if (!text || text_.size() > core::servers::kMostReplyBytes * 4) continue;
        text_ += *text;
        whole_->start();
    }
}
