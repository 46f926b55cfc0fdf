#pragma once

#include "hosting/RunningServer.h"

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/kept_servers.h"
#include "core/servers/remote_console.h"
#endif

#include <QString>

#include <string>

class QTimer;
class QUdpSocket;

/**
 * A server an earlier Tarnwick started and kept running, found again: its console is its log
 * file, read as it grows; commands go to it by remote console, and their replies come back
 * into the console. It runs while its process id names the process that started then; Stop
 * sends `quit` and ends that process after five seconds.
 */
class KeptServerWatch final : public RunningServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptServerWatch)
  public:
    KeptServerWatch(core::servers::KeptServer server, QString log, QObject* parent = nullptr);
    /** Stops the server, unless it was kept running again. */
    ~KeptServerWatch() override;

    /** Shows the log so far and follows it. */
    void watch();
    /** The remote console password; without one, commands cannot be sent. */
    void setPassword(std::string password) { password_ = std::move(password); }

    bool running() const override;
    std::int64_t processId() const override;
    bool stopping() const override;
    void keepRunning() override { kept_ = true; }
    bool send(const QString& line) override;
    void stop() override;
    void stopAndWait() override;

    static constexpr int kLogPollMs = 250;
    static constexpr int kLineEndMs = 300; ///< a reply's datagrams all come within this
    static constexpr int kAlivePollMs = 1000;

  private:
    void readLog();
    void readReplies();
    void checkAlive();
    void kill();
    void showLines(const std::string& lines);

    core::servers::KeptServer server_;
    QString log_;
    qint64 logRead_ = 0;     ///< how much of the log is shown
    QByteArray pending_;     ///< log text after its last line break
    std::string password_;
    bool alive_ = true;
    bool kept_ = false;
    QTimer* logPoll_;
    QTimer* alivePoll_;
    QTimer* stopDeadline_;
    QUdpSocket* socket_;
    core::servers::ReplyLines replyLines_; ///< the replies' datagrams joined into lines
    QTimer* lineEnd_;                      ///< a line no datagram has ended is shown after this
};
