#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>

/**
 * A dedicated server in a Server window: one this Tarnwick started (ServerProcess), or one an
 * earlier Tarnwick kept running (KeptServerWatch).
 */
class RunningServer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningServer)
  public:
    using QObject::QObject;

    virtual bool running() const = 0;
    /** The server's process; 0 when it does not run. */
    virtual std::int64_t processId() const = 0;
    virtual bool stopping() const = 0;
    /** Leaves the server running when this object goes. */
    virtual void keepRunning() = 0;
    /** Sends one line to the server's console; false when it cannot. */
    virtual bool send(const QString& line) = 0;
    /** Sends `quit`, and ends the process if it is still there after five seconds. */
    virtual void stop() = 0;
    /** The same, waiting for the end; for a new server on the port, or Tarnwick's end. */
    virtual void stopAndWait() = 0;

    static constexpr int kStopWaitMs = 5000; ///< how long a server has to end after `quit`

  signals:
    void started();
    /** Lines of the server's console, as plain text. */
    void output(const QStringList& lines);
    /** The server ended, or could not start; `how` says which, as a sentence. */
    void ended(const QString& how);
};
