/*
 * Shows one HostedServer in a window of its own and turns clicks and typed commands into calls on
 * it. What the server does comes back by its signals, connected in connectServer, and those
 * refresh the console, the player panel, the ban list and the state line. Whether a demo is being
 * recorded is read from the console lines, not assumed from the click. The server is held by
 * reference and must outlive the window's use of it. Closing the window only hides it, so it can
 * be shown again.
 */
#include "hosting/HostedServerWindow.h"

#include "console/PlayersPanel.h"
#include "console/RemoteConsoleWindow.h"
#include "hosting/HostedServer.h"

#include "core/errors.h"
#include "core/quake2/demos.h"
#include "core/servers/status.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/placement.h"
#include "ui/text.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

using ui::named;

namespace {
/** A running time as hours, minutes and seconds: "27:04:09". */
QString runningTime(qint64 ms) {
    // Hours are not wrapped at a day: 97449000 ms are 97449 s, so 27 hours, 1624 % 60 = 4 minutes
    // and 9 seconds. A start time ahead of the clock gives 0:00:00, not negative parts.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// The server may have been running, or have ended, before its window is made. The state its
// signals would have brought is therefore read from it once here, and the signals keep it current
// from then on.
HostedServerWindow::HostedServerWindow(HostedServer& server)
    : QWidget(nullptr, Qt::Window), server_(server),
      console(named(new QPlainTextEdit(this), "console")),
      command(named(new QLineEdit(this), "command")),
      players_(new PlayersPanel(PlayersPanel::Kind::ServerWindow, this)),
      server_state(named(new QLabel(this), "server_state")),
      stop_server(named(new QPushButton(QStringLiteral("Stop the server"), this), "stop_server")),
      join_server(named(new QPushButton(QStringLiteral("Join the server"), this), "join_server")),
      remote_console(
          named(new QPushButton(QStringLiteral("Remote console..."), this), "remote_console")),
      show_password(named(new QPushButton(QStringLiteral("Password..."), this), "show_password")),
      bans(named(new QListWidget(this), "bans")),
      lift_ban(named(new QPushButton(QStringLiteral("Lift the ban"), this), "lift_ban")),
      recording_state(named(new QLabel(this), "recording_state")),
      record_demo(named(new QPushButton(QStringLiteral("Record a demo"), this), "record_demo")) {
    setObjectName(QStringLiteral("server_window"));
    setAttribute(Qt::WA_QuitOnClose, false); // the main window alone ends Tarnwick
    setWindowTitle(QStringLiteral("Server: %1 on port %2").arg(server.gameType()).arg(port()));

    console->setReadOnly(true);
    console->setMaximumBlockCount(kConsoleLines);
    console->setLineWrapMode(QPlainTextEdit::NoWrap);
    console->setFont(ui::fixedFont());
    console->setAccessibleName(QStringLiteral("Server console"));
    command->setPlaceholderText(QStringLiteral("Console command, such as status or map q2dm2"));
    command->setAccessibleName(QStringLiteral("Console command"));
    command->installEventFilter(this);

    if (!server.joinable()) {
        join_server->setEnabled(false);
        join_server->setToolTip(server.whyNotJoinable());
    }

    bans->setAccessibleName(QStringLiteral("Banned addresses"));
    bans->setMaximumHeight(bans->fontMetrics().height() * 4 + 8);
    lift_ban->setEnabled(false);
    auto* side = new QWidget(this);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->addWidget(players_, 1);
    auto* banRow = new QHBoxLayout;
    banRow->addWidget(ui::labelFor(new QLabel(QStringLiteral("&Banned:"), side), bans));
    banRow->addStretch(1);
    banRow->addWidget(lift_ban);
    sideColumn->addLayout(banRow);
    sideColumn->addWidget(bans);

    auto* split = new QSplitter(this);
    split->addWidget(console);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(server_state, 1);
    buttons->addWidget(show_password);
    buttons->addWidget(remote_console);
    buttons->addWidget(join_server);
    buttons->addWidget(stop_server);
    remote_console->setEnabled(!server.rconPassword().empty());
    show_password->setEnabled(!server.rconPassword().empty());
    show_password->setToolTip(
        QStringLiteral("Shows the server's remote console password and copies it"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(split, 1);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(command, 1);
    commandRow->addWidget(recording_state);
    commandRow->addWidget(record_demo);
    column->addLayout(commandRow);
    column->addLayout(buttons);
    resize(760, 480);

    players_->setMaps(server.maps());
    // `ended` was emitted before this window could hear it, so showEnd will not run; the controls
    // it would switch off are switched off here.
    if (server.hasEnded()) {
        stop_server->setEnabled(false);
        join_server->setEnabled(false);
        command->setEnabled(false);
        record_demo->setEnabled(false);
        players_->ended();
    } else {
        server_state->setText(
            server.running() ? QStringLiteral("The server is running on port %1.").arg(port())
                             : QStringLiteral("The server is starting on port %1.").arg(port()));
    }
    connectServer();
    followConsole();
    ui::connectHandler(stop_server, &QPushButton::clicked, this,
                       &HostedServerWindow::stop_serverClick);
    ui::connectHandler(join_server, &QPushButton::clicked, this,
                       &HostedServerWindow::join_serverClick);
    ui::connectHandler(command, &QLineEdit::returnPressed, this,
                       &HostedServerWindow::commandReturn);
    ui::connectHandler(remote_console, &QPushButton::clicked, this,
                       &HostedServerWindow::remote_consoleClick);
    ui::connectHandler(record_demo, &QPushButton::clicked, this,
                       &HostedServerWindow::record_demoClick);
    record_demo->setToolTip(QStringLiteral(
        "The server records the game into its demos folder; the Demos window lists it."));
    // HostedServer::send echoes a line whether or not the server runs, so the check here keeps
    // commands for a stopped one out of the console.
    connect(players_, &PlayersPanel::command, this, [this](const QString& line) {
        if (running()) server_.send(line);
    });
    connect(players_, &PlayersPanel::banned, this,
            [this](const QString& ip) { server_.addBan(ip.toStdString()); });
    ui::connectHandler(lift_ban, &QPushButton::clicked, this, &HostedServerWindow::lift_banClick);
    ui::connectHandler(show_password, &QPushButton::clicked, this,
                       &HostedServerWindow::show_passwordClick);
    connect(bans, &QListWidget::currentRowChanged, this,
            [this](int row) { lift_ban->setEnabled(row >= 0); });
    listBans();
}

void HostedServerWindow::listBans() {
    bans->clear();
    for (const std::string& ip : server_.bans())
        bans->addItem(QString::fromStdString(ip));
    // Clearing the list took the chosen row with it, so the button waits for a new choice.
    lift_ban->setEnabled(false);
}

void HostedServerWindow::show_passwordClick() {
    const QString password = QString::fromStdString(server_.rconPassword());
    if (password.isEmpty()) throw core::Error("The server has no remote console password");
    QGuiApplication::clipboard()->setText(password);
    // The password is filled in last: a later arg() would take a `%1` inside it for a place to
    // fill.
    ui::Application::instance().showMessage(
        QStringLiteral("The remote console password of the server on port %1 is %2\n\nIt is "
                       "copied to the clipboard, for your own remote console tools.")
            .arg(port())
            .arg(password));
}

void HostedServerWindow::lift_banClick() {
    const QListWidgetItem* chosen = bans->currentItem();
    if (!chosen) throw core::Error("Choose a banned address first");
    // liftBan emits bansChanged, and listBans then clears the list and deletes the item behind
    // `chosen`. The text is copied out before the call, and `chosen` must not be used after it.
    server_.liftBan(chosen->text().toStdString());
}

// output has two listeners, called in the order connected: a line is in the console before
// followRecording reads it. Qt drops these connections when either object is destroyed.
void HostedServerWindow::connectServer() {
    connect(&server_, &HostedServer::output, this, &HostedServerWindow::appendToConsole);
    connect(&server_, &HostedServer::output, this, &HostedServerWindow::followRecording);
    connect(&server_, &HostedServer::ended, this, &HostedServerWindow::showEnd);
    connect(&server_, &HostedServer::started, this, [this] {
        server_state->setText(QStringLiteral("The server is running on port %1.").arg(port()));
    });
    connect(&server_, &HostedServer::statusRead, this, &HostedServerWindow::showRunning);
    connect(&server_, &HostedServer::playersChanged, this,
            [this] { players_->showPlayers(server_.players()); });
    connect(&server_, &HostedServer::mapsChanged, this,
            [this] { players_->setMaps(server_.maps()); });
    connect(&server_, &HostedServer::bansChanged, this, &HostedServerWindow::listBans);
    connect(&server_, &HostedServer::remoteConsoleGiven, this, [this] {
        remote_console->setEnabled(!server_.rconPassword().empty());
        show_password->setEnabled(!server_.rconPassword().empty());
    });
}

// Defaulted here, where RemoteConsoleWindow is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
HostedServerWindow::~HostedServerWindow() = default;

int HostedServerWindow::port() const {
    return server_.port();
}

bool HostedServerWindow::running() const {
    return server_.running();
}

std::int64_t HostedServerWindow::processId() const {
    return server_.processId();
}

void HostedServerWindow::remote_consoleClick() {
    // Made on the first click with the address and password of that moment, then reused, so
    // closing it and clicking again shows the same window.
    if (!remoteConsole_)
        remoteConsole_ =
            std::make_unique<RemoteConsoleWindow>(core::servers::ServerAddress{"127.0.0.1", port()},
                                                  windowTitle(), server_.rconPassword());
    remoteConsole_->show();
    remoteConsole_->raise();
    remoteConsole_->activateWindow();
}

void HostedServerWindow::stop_serverClick() {
    if (!running()) return;
    // Set before the call, so that an end reported during it has the last word. While stopping()
    // holds, showRunning leaves this text alone.
    server_state->setText(QStringLiteral("Stopping the server..."));
    server_.stop();
}

void HostedServerWindow::join_serverClick() {
    server_.join();
}

void HostedServerWindow::commandReturn() {
    const QString text = command->text().trimmed();
    if (text.isEmpty() || !running()) return;
    server_.send(text);
    // The history keeps what send passes on, without line breaks. A repeated command moves to the
    // end instead of being listed twice: after `status` and `map q2dm2`, another `status` leaves
    // `map q2dm2`, `status`.
    QString line = text;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    history_.removeAll(line);
    history_.append(line);
    while (history_.size() > kCommandHistory)
        history_.removeFirst();
    // One past the newest entry, which stands for the empty line; the first Up then gives the
    // newest.
    historyAt_ = static_cast<int>(history_.size());
    command->clear();
}

void HostedServerWindow::closeEvent(QCloseEvent* event) {
    if (running() && !server_.stopping()) {
        const bool stop = ui::Application::instance().askYesNo(
            QStringLiteral("The server on port %1 is still running. Stop it? No keeps it running "
                           "in the background.")
                .arg(port()));
        // stop_serverClick checks running() again, as the server may have ended while the question
        // was open.
        if (stop) stop_serverClick(); // else it runs on, its window hidden
    }
    event->accept();
}

bool HostedServerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == command && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepHistory(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// historyAt_ runs from 0, the oldest command, to the size, the empty line. With three commands it
// starts at 3: Up gives 2, the newest, and further Ups stop at 0; Down from 2 gives 3 and clears
// the line. With no history, typed text is left alone.
void HostedServerWindow::stepHistory(int step) {
    if (history_.isEmpty()) return;
    historyAt_ = std::clamp(historyAt_ + step, 0, static_cast<int>(history_.size()));
    command->setText(historyAt_ < history_.size() ? history_[historyAt_] : QString());
}

void HostedServerWindow::appendToConsole(const QStringList& lines) {
    for (const QString& line : lines)
        console->appendPlainText(line);
}

void HostedServerWindow::followConsole() {
    // The console follows its newest line until the player scrolls away from it, and again
    // once the player scrolls back to the end. Whatever grows the text or shrinks the view
    // (new lines, the window manager sizing the window once shown) keeps a following console
    // at its end.
    QScrollBar* bar = console->verticalScrollBar();
    // Scrolling done by the handler below also lands here; keepingAtEnd_ keeps it from being taken
    // for the player's.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!keepingAtEnd_) following_ = value >= bar->maximum();
    });
    // Say the view is at 100 of 100 and new lines raise the maximum to 140: following_ is still
    // true, so the bar goes to 140. Had the player scrolled up to 90, the view would stay there.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!following_) return;
        keepingAtEnd_ = true;
        bar->setValue(maximum);
        keepingAtEnd_ = false;
    });
}

void HostedServerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // restored from the task bar: as the player left it
    // Only the first showing centres the window. Later ones keep its place, but keepInsideScreen
    // still runs, as the screens may have changed since.
    if (!placed_) ui::centreInsideScreen(*this);
    ui::keepInsideScreen(*this);
    placed_ = true;
    // Opened on the newest output, as a console is read, and following it from there.
    following_ = true;
    console->moveCursor(QTextCursor::End);
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
}

void HostedServerWindow::showEnd(const QString& how) {
    appendToConsole({how});
    server_state->setText(how);
    stop_server->setEnabled(false);
    join_server->setEnabled(false);
    command->setEnabled(false);
    players_->ended();
    // A server that ended may not have reported the recording's stop, so it is taken as stopped
    // here, and the label turns from Recording to Recorded.
    if (recording_) {
        recording_ = false;
        showRecording();
    }
    record_demo->setEnabled(false);
}

// The click only sends a command; recording_ changes when followRecording reads the server's
// answer, so a command the server refuses leaves the button as it was.
void HostedServerWindow::record_demoClick() {
    if (!running()) return;
    if (recording_) {
        server_.send(QStringLiteral("serverstop"));
        return; // the console says when it has stopped
    }
    const std::time_t now = std::time(nullptr);
    // The reentrant forms fill `local` instead of shared storage; Windows takes the target first,
    // POSIX last.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    const std::string map =
        server_.status() ? core::servers::plainText(server_.status()->rule("mapname"), 64) : "";
    recordingName_ = QString::fromStdString(core::quake2::demos::recordingName(map, local));
    server_.send(QStringLiteral("serverrecord ") + recordingName_);
}

void HostedServerWindow::followRecording(const QStringList& lines) {
    // The whole batch is read, so when it holds both a start and a stop the last one counts. A
    // line that gives no value changes nothing.
    for (const QString& line : lines)
        if (const auto said = core::quake2::demos::recordingSaid(line.toStdString())) {
            recording_ = *said;
            showRecording();
        }
}

void HostedServerWindow::showRecording() {
    record_demo->setText(recording_ ? QStringLiteral("Stop recording")
                                    : QStringLiteral("Record a demo"));
    // A recording started by a typed `serverrecord` before any click has no name here, so only the
    // button's word changes.
    if (recordingName_.isEmpty()) return;
    recording_state->setText(recording_ ? QStringLiteral("Recording %1.dm2").arg(recordingName_)
                                        : QStringLiteral("Recorded %1.dm2").arg(recordingName_));
}

void HostedServerWindow::showRunning(const core::servers::Status& status) {
    // A status answer still on its way would otherwise write over the stopping or ended text.
    if (server_.hasEnded() || server_.stopping()) return;
    const QString mapName =
        QString::fromLatin1(core::servers::plainText(status.rule("mapname"), 64));
    const QString most =
        QString::fromLatin1(core::servers::plainText(status.rule("maxclients"), 8));
    // With port 27910, q2dm1, 3 players, maxclients 8 and 725000 ms of running, this reads "The
    // server is running on port 27910: q2dm1, 3/8 players, up 0:12:05." An empty map name shows as
    // `no map`, an empty maxclients as `?`.
    server_state->setText(
        QStringLiteral("The server is running on port %1: %2, %3/%4 players, up %5.")
            .arg(port())
            .arg(mapName.isEmpty() ? QStringLiteral("no map") : mapName)
            .arg(status.players.size())
            .arg(most.isEmpty() ? QStringLiteral("?") : most)
            .arg(runningTime(QDateTime::currentMSecsSinceEpoch() - server_.startedAt())));
}
