#pragma once

#include "core/launch/launch.h"

#include "hosting/RunningServer.h"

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
class ServerProcess final : public RunningServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerProcess)
  public:
    /**
     * The server `start` starts. With a `log`, its console goes into that file too, through a
     * relay (this program, started as such) that goes on writing it when the server is kept
     * past Tarnwick's end.
     */
    explicit ServerProcess(core::LaunchRequest start, QString log = {}, QObject* parent = nullptr);
    /** Lets a kept server go unended; one still running otherwise ends with its object. */
    ~ServerProcess() override;

    /** Starts the server; a start that cannot even be tried ends at once, saying why. */
    void begin() override;
    bool running() const override;
    std::int64_t processId() const override;
    void keepRunning() override { kept_ = true; }
    void setConsoleSecrets(std::vector<std::string> secrets) override {
        secrets_ = std::move(secrets);
    }
    bool stopping() const override;
    /** Writes one line to the server's console; false when it does not run. */
    bool send(const QString& line) override;
    void stop() override;

  private:
    void readOutput();
    void emitLines(QByteArray bytes);
    void finished(int exitCode, QProcess::ExitStatus status);
    /** Says how the server ended once the relay has passed on its last lines. */
    void endAfterRelay(const QString& how);
    void failedToStart(QProcess::ProcessError error);
    void end(const QString& how);
    /** Ends the server and everything it started (a wrapper script's engine too). */
    void killServer();

    /** Starts the relay that writes the console into `log` and passes it on to us. */
    void startRelay(const QString& log);
    /** Where the console comes from: the relay, else the server itself. */
    QProcess& console() const { return relay_ ? *relay_ : *process_; }

    core::LaunchRequest start_;
    QString log_;
    std::vector<std::string> secrets_; ///< masked by the relay
    QProcess* process_;
    QProcess* relay_ = nullptr;
    QTimer* stopDeadline_;
    QByteArray pending_; ///< output after the last line break
    bool kept_ = false;
    bool ended_ = false;
    bool finishing_ = false; ///< ended, its last lines still coming through the relay
#ifdef _WIN32
    void* job_ = nullptr; ///< the job object holding the server and what it starts
#endif
};
