#include "hosting/HostedServerWindow.h"

#include "console/RemoteConsoleWindow.h"
#include "console/PlayersPanel.h"
#include "hosting/KeptServerWatch.h"
#include "SecretFiles.h"
#include "hosting/ServerProcess.h"

#include "../../ui/application.h"
#include "../../ui/controls.h"
#include "../../ui/handler.h"
#include "../../ui/text.h"
#include "core/errors.h"
#include "core/launch/run_plan.h"
#include "core/servers/status.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>

using ui::named;

namespace {
constexpr int kPlayerPollMs = 2000; // how often the server is asked who plays
constexpr int kBindWaitMs = 15000;  // how long a starting server holds its port's claim

/** A running time as hours, minutes and seconds: "27:04:09". */
QString runningTime(qint64 ms) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

HostedServerWindow::HostedServerWindow(const QString& gameType, int port, Join join)
    : HostedServerWindow(gameType, port, std::move(join), new ServerProcess) {}

HostedServerWindow::HostedServerWindow(const QString& gameType, int port, Join join,
                                       std::unique_ptr<KeptServerWatch> kept)
    : HostedServerWindow(gameType, port, std::move(join), kept.release()) {}

HostedServerWindow::HostedServerWindow(const QString& gameType, int port, Join join,
                                       RunningServer* server)
    : QWidget(nullptr, Qt::Window), port_(port), join_(std::move(join)), process_(server),
      playerPoll_(new QTimer(this)),
      query_(new QUdpSocket(this)), console(named(new QPlainTextEdit(this), "console")),
      command(named(new QLineEdit(this), "command")),
      players_(new HostedPlayers(port, this)),
      server_state(named(new QLabel(this), "server_state")),
      stop_server(named(new QPushButton(QStringLiteral("Stop the server"), this), "stop_server")),
      join_server(named(new QPushButton(QStringLiteral("Join the server"), this), "join_server")),
      remote_console(
          named(new QPushButton(QStringLiteral("Remote console..."), this), "remote_console")) {
    process_->setParent(this);
    setObjectName(QStringLiteral("server_window"));
    setAttribute(Qt::WA_QuitOnClose, false); // the main window alone ends Tarnwick
    setWindowTitle(QStringLiteral("Server: %1 on port %2").arg(gameType).arg(port));

    console->setReadOnly(true);
    console->setMaximumBlockCount(kConsoleLines);
    console->setLineWrapMode(QPlainTextEdit::NoWrap);
    console->setFont(ui::fixedFont());
    console->setAccessibleName(QStringLiteral("Server console"));
    command->setPlaceholderText(QStringLiteral("Console command, such as status or map q2dm2"));
    command->setAccessibleName(QStringLiteral("Console command"));
    command->installEventFilter(this);

    if (join_.plan.start.program.empty()) {
        join_server->setEnabled(false);
        join_server->setToolTip(join_.unavailable);
    }

    auto* split = new QSplitter(this);
    split->addWidget(console);
    split->addWidget(players_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(server_state, 1);
    buttons->addWidget(remote_console);
    buttons->addWidget(join_server);
    buttons->addWidget(stop_server);
    remote_console->setEnabled(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(split, 1);
    column->addWidget(command);
    column->addLayout(buttons);
    resize(760, 480);

    connect(process_, &RunningServer::output, this, &HostedServerWindow::appendToConsole);
    connect(process_, &RunningServer::ended, this, &HostedServerWindow::showEnd);
    connect(process_, &RunningServer::started, this, [this] {
        server_state->setText(QStringLiteral("The server is running on port %1.").arg(port_));
    });
    playerPoll_->setInterval(kPlayerPollMs);
    connect(playerPoll_, &QTimer::timeout, this, &HostedServerWindow::askForPlayers);
    connect(query_, &QUdpSocket::readyRead, this, &HostedServerWindow::readPlayers);
    ui::connectHandler(stop_server, &QPushButton::clicked, this,
                       &HostedServerWindow::stop_serverClick);
    ui::connectHandler(join_server, &QPushButton::clicked, this,
                       &HostedServerWindow::join_serverClick);
    ui::connectHandler(command, &QLineEdit::returnPressed, this,
                       &HostedServerWindow::commandReturn);
    ui::connectHandler(remote_console, &QPushButton::clicked, this,
                       &HostedServerWindow::remote_consoleClick);
    connect(players_, &HostedPlayers::command, this, [this](const QString& line) {
        if (running()) sendCommand(line);
    });
}

void HostedServerWindow::setMaps(const QStringList& maps) {
    players_->setMaps(maps);
}

void HostedServerWindow::giveRemoteConsole(std::string password) {
    rconPassword_ = std::move(password);
    remote_console->setEnabled(!rconPassword_.empty());
    players_->setPassword(rconPassword_);
    if (auto* kept = qobject_cast<KeptServerWatch*>(process_)) kept->setPassword(rconPassword_);
}

void HostedServerWindow::remote_consoleClick() {
    if (!remoteConsole_)
        remoteConsole_ = std::make_unique<RemoteConsoleWindow>(
            core::servers::ServerAddress{"127.0.0.1", port_}, windowTitle(), rconPassword_);
    remoteConsole_->show();
    remoteConsole_->raise();
    remoteConsole_->activateWindow();
}

HostedServerWindow::~HostedServerWindow() {
    delete process_; // the server ends (unless kept) while its window is whole
}

void HostedServerWindow::keepRunning() {
    process_->keepRunning();
}

void HostedServerWindow::stopAndWait() {
    process_->stopAndWait();
}

void HostedServerWindow::start(const core::LaunchRequest& server,
                               std::unique_ptr<QLockFile> portClaim, const QString& log) {
    portClaim_ = std::move(portClaim);
    if (portClaim_) QTimer::singleShot(kBindWaitMs, this, [this] { portClaim_.reset(); });
    server_state->setText(QStringLiteral("The server is starting on port %1.").arg(port_));
    startedAt_ = QDateTime::currentMSecsSinceEpoch();
    static_cast<ServerProcess*>(process_)->start(server, log);
    show();
    if (ended_) return; // it could not even be tried: the window says why
    query_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    playerPoll_->start();
    raise();
}

void HostedServerWindow::watch(std::int64_t startedAt) {
    startedAt_ = startedAt;
    static_cast<KeptServerWatch*>(process_)->watch();
    show();
    if (ended_) return;
    query_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    playerPoll_->start();
    raise();
}

std::int64_t HostedServerWindow::processId() const {
    return process_->processId();
}

bool HostedServerWindow::running() const {
    return process_->running();
}

void HostedServerWindow::stop_serverClick() {
    if (!running()) return;
    server_state->setText(QStringLiteral("Stopping the server..."));
    process_->stop();
}

void HostedServerWindow::join_serverClick() {
    if (join_.plan.start.program.empty()) throw core::Error(join_.unavailable.toStdString());
    if (ended_) throw core::Error("The server has ended");
    core::run_plan::writeFiles(join_.plan);
    std::int64_t game = 0;
    ui::Application::instance().launch(join_.plan.start, &game);
    if (join_.secrets) join_.secrets->started(join_.plan, game);
}

void HostedServerWindow::sendCommand(const QString& text) {
    // One line to the console: a line break would start another command.
    QString line = text;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    appendToConsole({QStringLiteral("] ") + line});
    process_->send(line);
}

void HostedServerWindow::commandReturn() {
    const QString text = command->text().trimmed();
    if (text.isEmpty() || !running()) return;
    sendCommand(text);
    QString line = text;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    history_.removeAll(line);
    history_.append(line);
    while (history_.size() > kCommandHistory)
        history_.removeFirst();
    historyAt_ = static_cast<int>(history_.size());
    command->clear();
}

void HostedServerWindow::closeEvent(QCloseEvent* event) {
    if (running() && !process_->stopping()) {
        const bool stop = ui::Application::instance().askYesNo(
            QStringLiteral("The server on port %1 is still running. Stop it? No keeps it running "
                           "in the background.")
                .arg(port_));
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

void HostedServerWindow::stepHistory(int step) {
    if (history_.isEmpty()) return;
    historyAt_ = std::clamp(historyAt_ + step, 0, static_cast<int>(history_.size()));
    command->setText(historyAt_ < history_.size() ? history_[historyAt_] : QString());
}

void HostedServerWindow::appendToConsole(const QStringList& lines) {
    const QScrollBar* bar = console->verticalScrollBar();
    const bool following = !console->isVisible() || bar->value() == bar->maximum();
    for (const QString& line : lines)
        console->appendPlainText(line);
    if (following) {
        console->moveCursor(QTextCursor::End);
        console->ensureCursorVisible();
    }
}

void HostedServerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened on the newest output, as a console is read.
    console->moveCursor(QTextCursor::End);
    console->ensureCursorVisible();
}

void HostedServerWindow::showEnd(const QString& how) {
    ended_ = true;
    portClaim_.reset();
    playerPoll_->stop();
    appendToConsole({how});
    server_state->setText(how);
    stop_server->setEnabled(false);
    join_server->setEnabled(false);
    command->setEnabled(false);
    players_->ended();
    emit serverEnded();
}

void HostedServerWindow::askForPlayers() {
    const std::string request = core::servers::statusRequest();
    query_->writeDatagram(request.data(), static_cast<qint64>(request.size()),
                          QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
}

void HostedServerWindow::readPlayers() {
    while (query_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = query_->receiveDatagram();
        // Only the server asked answers: anything else on the socket is ignored.
        if (datagram.senderPort() != port_ ||
            !datagram.senderAddress().isEqual(QHostAddress(QHostAddress::LocalHost),
                                              QHostAddress::TolerantConversion))
            continue;
        portClaim_.reset(); // the server has its port: another may look for it now
        const QByteArray bytes = datagram.data();
        const auto status = core::servers::readStatus(std::string_view(bytes.data(), bytes.size()));
        if (!status) continue;
        players_->show(*status);
        showRunning(*status);
    }
}


void HostedServerWindow::showRunning(const core::servers::Status& status) {
    if (ended_ || process_->stopping()) return;
    const QString mapName = QString::fromLatin1(core::servers::plainText(status.rule("mapname"), 64));
    const QString most = QString::fromLatin1(core::servers::plainText(status.rule("maxclients"), 8));
    server_state->setText(
        QStringLiteral("The server is running on port %1: %2, %3/%4 players, up %5.")
            .arg(port_)
            .arg(mapName.isEmpty() ? QStringLiteral("no map") : mapName)
            .arg(status.players.size())
            .arg(most.isEmpty() ? QStringLiteral("?") : most)
            .arg(runningTime(QDateTime::currentMSecsSinceEpoch() - startedAt_)));
}
