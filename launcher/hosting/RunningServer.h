#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

/**
 * A hosted server's process behind one interface: one this Tarnwick starts (ServerProcess), or
 * one an earlier Tarnwick kept running, found again (KeptServerHandle).
 */
class RunningServer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningServer)
  public:
    using QObject::QObject;

    /** Starts the server, or begins to watch the one found; `started` or `ended` follows. */
    virtual void begin() = 0;
    virtual bool running() const = 0;
    /** The server's process; 0 when it does not run. */
    virtual std::int64_t processId() const = 0;
    virtual bool stopping() const = 0;
    /** Leaves the server running when this object goes. */
    virtual void keepRunning() = 0;
    /** The remote console password, for a server reached only by its remote console. */
    virtual void setPassword(const std::string& password) { static_cast<void>(password); }
    /** The secrets its console's relay masks in the log (before begin); none by default. */
    virtual void setConsoleSecrets(std::vector<std::string> secrets) { static_cast<void>(secrets); }
    /** Sends one line to the server's console; false when it cannot. */
    virtual bool send(const QString& line) = 0;
    /**
     * Sends `quit`, and ends the process if it is still there after five seconds; `ended`
     * says when it has gone. Nothing waits for it.
     */
    virtual void stop() = 0;

    static constexpr int kStopWaitMs = 5000; ///< how long a server has to end after `quit`

  signals:
    void started();
    /** Lines of the server's console, as plain text. */
    void output(const QStringList& lines);
    /** The server ended, or could not start; `how` says which, as a sentence. */
    void ended(const QString& how);
};
