#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/remote_console.h"
#endif

#include <QObject>

#include <string>

class QTimer;
class QUdpSocket;

/**
 * Asks a server on this computer its console's `status` by remote console, for the players'
 * slots and addresses, which the public status lacks. The reply may come in several
 * datagrams; it is read once none came for a moment. Only the server's port is listened to.
 */
class ConsoleStatusAsk final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleStatusAsk)
  public:
    ConsoleStatusAsk(int port, QObject* parent);

    /** Asks, with the server's remote console password; nothing without one. */
    void ask(const std::string& password);

    static constexpr int kWholeAfterMs = 300;

  signals:
    void answered(const core::servers::ConsoleStatus& status);

  private:
    void readReplies();

    int port_;
    std::string text_;
    QUdpSocket* socket_;
    QTimer* whole_;
};
