#pragma once

// Servers, a master and web servers on 127.0.0.1, on ports of their own, for the tests of the
// windows that find and ask servers.

#include "core/servers/address.h"
#include "core/servers/server_lists.h"
#include "core/servers/status.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

using core::servers::ServerAddress;

/**
 * The requests as Quake 2 servers and masters take them, written out here rather than asked
 * of the code under test: a request the launcher got wrong fails the test that sends it.
 */
inline const QByteArray kStatusRequest("\xff\xff\xff\xffstatus", 10);
inline const QByteArray kMasterQuery("query");

/**
 * A server on 127.0.0.1 that answers status requests with its reply (or stays silent); any
 * other datagram fails the test.
 */
class FakeServer {
  public:
    explicit FakeServer(QByteArray reply = {}, quint16 port = 0) : reply_(std::move(reply)) {
        bound_ = socket_.bind(QHostAddress(QHostAddress::LocalHost), port);
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram asked = socket_.receiveDatagram();
                ++asked_;
                askedFrom_ = asked.senderPort();
                if (asked.data() != kStatusRequest) {
                    ADD_FAILURE() << "a server was sent what no server answers: "
                                  << asked.data().toHex().toStdString();
                    continue;
                }
                if (!reply_.isEmpty())
                    socket_.writeDatagram(reply_, asked.senderAddress(), asked.senderPort());
            }
        });
    }
    bool bound() const { return bound_; }
    ServerAddress address() const { return {"127.0.0.1", socket_.localPort()}; }
    int asked() const { return asked_; }
    quint16 askedFrom() const { return askedFrom_; }
    /** What the server answers from now on. */
    void setReply(QByteArray reply) { reply_ = std::move(reply); }

  private:
    QByteArray reply_;
    QUdpSocket socket_;
    bool bound_ = false;
    int asked_ = 0;
    quint16 askedFrom_ = 0;
};

// The player lines are appended as given, so the caller supplies their line breaks; without any,
// the reply ends after the settings line.
inline QByteArray statusReply(const std::string& settings, const std::string& playerLines = {}) {
    return QByteArray::fromStdString("\xff\xff\xff\xffprint\n" + settings + "\n" + playerLines);
}

/** A master on 127.0.0.1 that lists the servers it is given; any other request fails the test. */
class FakeMaster {
  public:
    explicit FakeMaster(std::vector<ServerAddress> listed) {
        socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this, listed] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram asked = socket_.receiveDatagram();
                if (asked.data() != kMasterQuery) {
                    ADD_FAILURE() << "a master was sent what no master answers: "
                                  << asked.data().toHex().toStdString();
                    continue;
                }
                ++queries_;
                QByteArray reply("\xff\xff\xff\xffservers ");
                for (const ServerAddress& server : listed) {
                    reply += QByteArray("\x7f\x00\x00\x01", 4);
                    reply += static_cast<char>(server.port >> 8);
                    reply += static_cast<char>(server.port & 0xff);
                }
                socket_.writeDatagram(reply, asked.senderAddress(), asked.senderPort());
            }
        });
    }
    std::string entry() const { return "127.0.0.1:" + std::to_string(socket_.localPort()); }
    int queries() const { return queries_; }

  private:
    QUdpSocket socket_;
    int queries_ = 0;
};

/** A web server on 127.0.0.1 that serves one body at every path but /missing (404). */
class FakeWebServer {
  public:
    explicit FakeWebServer(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    const QByteArray request = client->readAll();
                    // Compares only the start of the request, so a longer path such as /missing/a
                    // gets the 404 too.
                    const bool missing = request.startsWith("GET /missing");
                    const QByteArray body = missing ? QByteArray("not here") : body_;
                    client->write((missing ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection.
                    client->disconnectFromHost();
                });
            }
        });
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

  private:
    QByteArray body_;
    QTcpServer server_;
};

/** A web server on 127.0.0.1 that answers every request as `answer` says, on its connection. */
class RawWebServer {
  public:
    explicit RawWebServer(std::function<void(QTcpSocket*)> answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                ++connections_;
                QObject::connect(client, &QTcpSocket::disconnected, [this] { ++closed_; });
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    client->readAll();
                    answer_(client);
                });
            }
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/list";
    }
    int connections() const { return connections_; }
    int closed() const { return closed_; }

  private:
    std::function<void(QTcpSocket*)> answer_;
    QTcpServer server_;
    int connections_ = 0;
    int closed_ = 0;
};

} // namespace testing_support
