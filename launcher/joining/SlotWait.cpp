/*
 * Keeps a wait for a free slot and draws it as a bar. offer asks the player and calls start; a
 * one-second timer then drives tick until the time limit, an answer with a free slot, a missing
 * answer or the button leads to end. It sends no query and joins nothing itself: askAgain and
 * slotFree ask the owner to do so, and the owner reports back through answered and noAnswer.
 */
#include "joining/SlotWait.h"

#include "joining/ServerJoiner.h"

#include "core/servers/row_text.h"
#include "core/servers/stored_lists.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using ui::named;

SlotWait::SlotWait(QWidget* parent)
    : QWidget(parent), ticks_(new QTimer(this)),
      slot_wait_state(named(new QLabel(this), "slot_wait_state")),
      wait_minutes(named(new QSpinBox(this), "wait_minutes")),
      cancel_wait(named(new QPushButton(QStringLiteral("Cancel"), this), "cancel_wait")) {
    setObjectName(QStringLiteral("slot_wait"));
    slot_wait_state->setTextFormat(Qt::PlainText);
    wait_minutes->setRange(1, core::servers::stored::kLongestSlotWaitMinutes);
    wait_minutes->setSuffix(QStringLiteral(" min"));
    wait_minutes->setAccessibleName(QStringLiteral("Minutes to wait for a slot"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(slot_wait_state, 1);
    waitLabel_ = ui::labelFor(new QLabel(QStringLiteral("Give up after"), this), wait_minutes);
    row->addWidget(waitLabel_);
    row->addWidget(wait_minutes);
    row->addWidget(cancel_wait);
    // Needs the label and the button created above. The bar then stays hidden until start() shows
    // it.
    showControls(true);
    hide();
    ticks_->setInterval(1000);
    connect(ticks_, &QTimer::timeout, this, &SlotWait::tick);
    ui::connectHandler(cancel_wait, &QPushButton::clicked, this, &SlotWait::cancel_waitClick);
    connect(wait_minutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        // A change during a wait takes effect at once and counts from the wait's start: going from
        // 10 to 5 minutes after 6 have passed ends it at the next tick.
        limitMs_ = static_cast<qint64>(minutes) * 60000;
        emit minutesChanged(minutes);
    });
}

void SlotWait::offer(const core::servers::ServerAddress& address,
                     const core::servers::Status& status, int minutes) {
    auto& app = ui::Application::instance();
    if (!app.askYesNo(QStringLiteral("This server is full. Wait for a free slot?"))) return;
    // Waiting again for the same server needs no second question. Each refusal in this method
    // returns before start(), so a wait under way goes on unchanged.
    if (waiting() && !waitsFor(address) &&
        !app.askYesNo(QStringLiteral("Tarnwick is waiting for a slot on %1. Wait for this server "
                                     "instead?")
                          .arg(name_)))
        return;
    const auto password = ServerJoiner::askPassword(address, status);
    if (!password) return;
    const core::servers::RowText shown = core::servers::rowText(address, status);
    start(address, ui::fromPlainText(shown.name), *password, shown.playerCount, shown.most,
          minutes);
}

void SlotWait::start(const core::servers::ServerAddress& address, const QString& name,
                     std::string password, int players, int most, int minutes) {
    // A wait under way is simply overwritten: every field it used is set again here, and no
    // closing line is shown for it.
    waiting_ = true;
    address_ = address;
    name_ = name;
    password_ = std::move(password);
    players_ = players;
    most_ = most;
    {
        const QSignalBlocker quiet(wait_minutes); // shows the kept minutes, keeps nothing
        wait_minutes->setValue(minutes);
    }
    // The blocked signal did not set the limit, so it is set here. It is read back from the box,
    // which clamps to its range: 0 minutes become 1, or 60000 ms.
    limitMs_ = static_cast<qint64>(wait_minutes->value()) * 60000;
    clock_.start();
    // Counted on clock_, so the first askAgain comes about five seconds after the start, not at
    // once.
    lastAsked_ = 0;
    ticks_->start();
    showState();
    showControls(true);
    show();
}

bool SlotWait::waitsFor(const core::servers::ServerAddress& address) const {
    return waiting_ && address == address_;
}

int SlotWait::minutes() const {
    return wait_minutes->value();
}

void SlotWait::answered(const core::servers::Status& status) {
    // An answer can arrive after the wait has ended and must not revive the bar.
    if (!waiting_) return;
    const core::servers::RowText row = core::servers::rowText(address_, status);
    players_ = row.playerCount;
    most_ = row.most;
    if (!row.full) {
        // The address and password are taken out first because end() clears the password. end()
        // runs before the signal, so a receiver already finds waiting() false and may start a new
        // wait.
        const auto address = address_;
        const std::string password = std::exchange(password_, {});
        end(QString());
        emit slotFree(address, password);
        return;
    }
    showState();
}

void SlotWait::noAnswer() {
    if (waiting_) end(QStringLiteral("Stopped waiting for a slot on %1: no answer.").arg(name_));
}

void SlotWait::cancel_waitClick() {
    end(QString()); // after an end that left its line, the same button closes the bar
}

void SlotWait::tick() {
    // Tested before asking, so no query goes out once the time is up.
    if (clock_.elapsed() >= limitMs_) {
        // Rounds up to whole minutes: a limit of 90000 ms gives 149999 / 60000, told as 2, and
        // 60000 ms stays 1.
        const qint64 minutes = (limitMs_ + 59999) / 60000;
        end(QStringLiteral("Gave up waiting for a slot on %1 after %2 min.")
                .arg(name_)
                .arg(minutes));
        return;
    }
    if (clock_.elapsed() - lastAsked_ >= kAskEveryMs) {
        // Set to the actual time, not moved on by five seconds, so late ticks never make two
        // queries follow closely.
        lastAsked_ = clock_.elapsed();
        emit askAgain(address_);
    }
    showState();
}

void SlotWait::showState() {
    // After 125 seconds the line ends in 2:05, the seconds padded to two digits.
    const qint64 seconds = clock_.elapsed() / 1000;
    slot_wait_state->setText(QStringLiteral("Waiting for a slot on %1: %2/%3, %4:%5")
                                 .arg(name_)
                                 .arg(players_)
                                 .arg(most_)
                                 .arg(seconds / 60)
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void SlotWait::end(const QString& line) {
    waiting_ = false;
    // Every way a wait ends passes through here, so the password does not outlast the wait.
    password_.clear();
    ticks_->stop();
    if (line.isEmpty()) {
        hide();
        return;
    }
    // The bar stays with the line, so a player who came back later reads why.
    slot_wait_state->setText(line);
    showControls(false);
}

void SlotWait::showControls(bool waiting) {
    // The same button cancels a wait or closes the line left by one, so its text and accessible
    // name change together.
    waitLabel_->setVisible(waiting);
    wait_minutes->setVisible(waiting);
    cancel_wait->setText(waiting ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    cancel_wait->setAccessibleName(waiting ? QStringLiteral("Stop waiting for a slot")
                                           : QStringLiteral("Close the line about the wait"));
}
