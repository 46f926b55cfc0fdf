#pragma once

#include "core/launch/launch.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <cstdint>

class QTimer;

/**
 * A dedicated server's process: started as the plan says, its console output read line by
 * line as plain text, commands written to its console, stopped with `quit` and ended (with
 * everything it started) when it does not end in time. A server kept for after Tarnwick ends
 * is let go unended.
 */
class ServerProcess final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerProcess)
  public:
    explicit ServerProcess(QObject* parent = nullptr);
    /** Stops the server and waits for its end, unless it was kept running. */
    ~ServerProcess() override;

    /** Starts the server; a start that cannot even be tried ends at once, saying why. */
    void start(const core::LaunchRequest& server);
    bool running() const;
    /** The server's process; 0 when it does not run. */
    std::int64_t processId() const;
    /** Leaves the server running when this object goes. */
    void keepRunning() { kept_ = true; }
    bool stopping() const;

    /** Writes one line to the server's console; false when it does not run. */
    bool send(const QString& line);
    /** Sends `quit`, and ends the process if it is still there after five seconds. */
    void stop();
    /** The same, waiting for the end; for a new server on the port, or Tarnwick's end. */
    void stopAndWait();

    static constexpr int kStopWaitMs = 5000; ///< how long a server has to end after `quit`

  signals:
    void started();
    /** Lines of the server's console, as plain text. */
    void output(const QStringList& lines);
    /** The server ended, or could not start; `how` says which, as a sentence. */
    void ended(const QString& how);

  private:
    void readOutput();
    void emitLines(QByteArray bytes);
    void finished(int exitCode, QProcess::ExitStatus status);
    void failedToStart(QProcess::ProcessError error);
    void end(const QString& how);
    /** Ends the server and everything it started (a wrapper script's engine too). */
    void killServer();

    QProcess* process_;
    QTimer* stopDeadline_;
    QByteArray pending_; ///< output after the last line break
    bool kept_ = false;
    bool ended_ = false;
#ifdef _WIN32
    void* job_ = nullptr; ///< the job object holding the server and what it starts
#endif
};
