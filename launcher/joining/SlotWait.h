#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/status.h"
#endif

#include <QElapsedTimer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

/**
 * The wait for a free slot on a full server, shown as a bar in the Servers window: the server
 * is asked again every five seconds (through the window's query, so its rate holds) and joined
 * as soon as a slot is free. The wait ends on Cancel, when its time is up, or when the server
 * stops answering; the last two leave a line in the bar. One wait at a time.
 */
class SlotWait final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlotWait)
  public:
    explicit SlotWait(QWidget* parent = nullptr);

    /**
     * Asks whether to wait for a slot on the full server at `address` (and to replace a wait
     * under way), then its password, and starts the wait.
     */
    void offer(const core::servers::ServerAddress& address, const core::servers::Status& status,
               int minutes);
    /** Waits for `address`, shown as `name`; the password is kept for the join, in memory. */
    void start(const core::servers::ServerAddress& address, const QString& name,
               std::string password, int players, int most, int minutes);
    bool waiting() const { return waiting_; }
    bool waitsFor(const core::servers::ServerAddress& address) const;
    /** The server waited for; nullopt while no wait runs. */
    std::optional<core::servers::ServerAddress> waitedFor() const {
        return waiting_ ? std::optional(address_) : std::nullopt;
    }
    const QString& serverName() const { return name_; }
    /** The minutes a wait lasts, as the box shows them. */
    int minutes() const;
    /** Ends the wait under way at `ms` after its start; for a wait set shorter than a minute. */
    void setLimitMs(qint64 ms) { limitMs_ = ms; }

    /** The server answered with `status`. */
    void answered(const core::servers::Status& status);
    /** The server did not answer its tries. */
    void noAnswer();
    void cancel_waitClick();

    static constexpr int kAskEveryMs = 5000;

  signals:
    /** Ask the server again. */
    void askAgain(const core::servers::ServerAddress& address);
    /** A slot is free: join now. */
    void slotFree(const core::servers::ServerAddress& address, const std::string& password);
    /** The player changed how many minutes a wait lasts. */
    void minutesChanged(int minutes);

  private:
    void tick();
    void showState();
    /** Ends the wait; a line that says why stays in the bar until it is closed. */
    void end(const QString& line);
    /** The controls of a wait under way, or the Close of a wait that ended. */
    void showControls(bool waiting);

    bool waiting_ = false;
    core::servers::ServerAddress address_;
    QString name_;
    std::string password_;
    int players_ = 0;
    int most_ = 0;
    qint64 limitMs_ = 0;
    qint64 lastAsked_ = 0;
    QElapsedTimer clock_;
    QTimer* ticks_;
    QLabel* slot_wait_state;
    QLabel* waitLabel_;
    QSpinBox* wait_minutes;
    QPushButton* cancel_wait;
};
