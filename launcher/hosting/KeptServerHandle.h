#pragma once

#include "hosting/RunningServer.h"

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/kept_servers.h"
#endif

#include <QString>

#include <string>

class QTimer;
class RconClient;

/**
 * A server an earlier Tarnwick started and kept running, found again: its console is its log
 * file, read as it grows; commands go to it by remote console, and their replies come back
 * into the console. It runs while its process id names the process that started then; Stop
 * sends `quit` and ends that process after five seconds.
 */
class KeptServerHandle final : public RunningServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptServerHandle)
  public:
    KeptServerHandle(core::servers::KeptServer server, QString log, QObject* parent = nullptr);
    /** Asks the server to quit, unless it was kept running again. */
    ~KeptServerHandle() override;

    /** Shows the log so far and follows it. */
    void begin() override;
    /** The remote console password; without one, commands cannot be sent. */
    void setPassword(const std::string& password) override;

    bool running() const override;
    std::int64_t processId() const override;
    bool stopping() const override;
    void keepRunning() override { kept_ = true; }
    bool send(const QString& line) override;
    void stop() override;

    static constexpr int kLogPollMs = 250;
    static constexpr int kAlivePollMs = 1000;
    static constexpr int kEndPollMs = 20; ///< how often an ended process is looked for

  private:
    void readLog();
    void checkAlive();
    void kill();
    /** Whether the process that started the server still runs. */
    bool processAlive() const;

    core::servers::KeptServer server_;
    QString log_;
    qint64 logRead_ = 0; ///< how much of the log is shown
    QByteArray pending_; ///< log text after its last line break
    bool alive_ = true;
    bool kept_ = false;
    QTimer* logPoll_;
    QTimer* alivePoll_;
    QTimer* stopDeadline_;
    RconClient* console_;
};
