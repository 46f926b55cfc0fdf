#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/remote_console.h"
#endif

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>
#include <string>

class QTimer;
class QUdpSocket;

/**
 * The remote console of one server, spoken: each command goes out as
 * `rcon <password> <command>`, at most ten a second (the rest wait their turn), and the
 * server's `print` replies come back as whole lines of plain text, however many datagrams a
 * long one takes. Only replies from the server's own address and port are taken. The reply to
 * a `status` is read into the players once it is whole.
 */
class RconClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RconClient)
  public:
    explicit RconClient(core::servers::ServerAddress server, QObject* parent = nullptr);

    const core::servers::ServerAddress& server() const { return server_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    bool hasPassword() const { return !password_.empty(); }
    /** Why the password cannot go into a request; empty when it can. */
    std::string passwordProblem() const;
    /**
     * Sends `command` as soon as the rate allows. A password or command that no request can
     * carry, or too many commands waiting, throws core::Error saying so.
     */
    void send(const std::string& command);

    static constexpr int kCommandsASecond = 10;
    static constexpr int kWholeAfterMs = 300; ///< a reply's datagrams all come within this
    static constexpr std::size_t kMostQueued = 100;
    /** Replies are taken only this long after the last command went out... */
    static constexpr int kReplyWindowMs = 5000;
    /** ...and at most this many bytes of them after a command. */
    static constexpr std::size_t kMostReplyBytesACommand = 256 * 1024;
    /** Datagrams read a pass of the window thread; the rest wait for the next pass. */
    static constexpr int kDatagramsAPass = 32;

  signals:
    /** Whole lines the server printed, without the last line break. */
    void lines(const QString& text);
    /** A reply came; `refused` when it says the password is wrong. */
    void replied(bool refused);
    /** The players and map of the last `status` sent, once its reply is whole. */
    void statusRead(const core::servers::ConsoleStatus& status);
    /** The server's name was not found: nothing can be sent. */
    void notFound();

  private:
    void lookUp();
    void pump();
    void readReplies();
    void showLines(const std::string& text);
    void readStatus();

    core::servers::ServerAddress server_;
    std::string password_;
    QHostAddress target_; ///< the server's numeric address, once looked up
    std::deque<std::string> queued_;
    std::deque<qint64> sentAt_;    ///< when the last commands went out, for the rate
    bool statusAsked_ = false;     ///< a `status` went out and its reply was not read yet
    qint64 lastSentAt_ = -1;       ///< when the last command went out; -1: none yet
    std::size_t repliedBytes_ = 0; ///< taken since the last command
    bool readingLater_ = false;    ///< a pass to read the rest is on its way
    std::string statusText_;       ///< the replies since
    core::servers::ReplyLines replyLines_;
    QUdpSocket* socket_;
    QTimer* pump_;
    QTimer* lineEnd_;    ///< a line no datagram has ended is shown after this
    QTimer* statusDone_; ///< a status's reply is whole when no datagram came for a moment
};
