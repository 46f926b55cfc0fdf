/*
 * Runs one dedicated server as a child process and shows its console, its players and its state.
 * Output arrives through readOutput, typed commands go to the server's input, and a timer sends
 * status requests over UDP whose answers fill the player list. Stopping is a request first, `quit`
 * on the console, and a kill when the deadline passes. The ways a server can end meet in showEnd,
 * which leaves the window readable but inactive, so a window serves a single start.
 */
#include "ServerWindow.h"

#include "SecretFiles.h"

#include "core/errors.h"
#include "core/run_plan.h"
#include "core/servers/status.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QCloseEvent>
#include <QScopeGuard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

using ui::named;

namespace {
constexpr int kStopWaitMs = 5000;   // how long a server has to end after `quit`
constexpr int kPlayerPollMs = 2000; // how often the server is asked who plays
constexpr std::size_t kMostLineBytes = 4096;
constexpr int kBindWaitMs = 15000;  // how long a starting server holds its port's claim

/** A number cell that sorts as a number. */
class NumberItem final : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Names compare without regard to case, the other columns as integers: 9 sorts before 10,
    // where as text "10" would come first.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0) return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
        return text(column).toInt() < other.text(column).toInt();
    }
};
} // namespace

ServerWindow::ServerWindow(const QString& gameType, int port, Join join)
    : QWidget(nullptr, Qt::Window), port_(port), join_(std::move(join)),
      process_(new QProcess(this)), stopDeadline_(new QTimer(this)),
      playerPoll_(new QTimer(this)), query_(new QUdpSocket(this)),
      console(named(new QPlainTextEdit(this), "console")),
      command(named(new QLineEdit(this), "command")),
      players(named(new QTreeWidget(this), "players")),
      server_state(named(new QLabel(this), "server_state")),
      stop_server(named(new QPushButton(QStringLiteral("Stop the server"), this), "stop_server")),
      join_server(named(new QPushButton(QStringLiteral("Join the server"), this), "join_server")) {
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
    // A line edit has no history of its own, so eventFilter takes the Up and Down keys.
    command->installEventFilter(this);

    players->setColumnCount(3);
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"),
                              QStringLiteral("Ping")});
    players->setRootIsDecorated(false);
    players->setSortingEnabled(true);
    players->sortByColumn(1, Qt::DescendingOrder);
    players->header()->setStretchLastSection(false);
    players->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    players->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    players->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    players->setMinimumWidth(players->fontMetrics().horizontalAdvance(
                                 QStringLiteral("Player name here Frags Ping")) + 40);
    players->setAccessibleName(QStringLiteral("Players on the server"));

    // An empty program means that this server cannot be joined, and `unavailable` says why.
    // join_serverClick makes the same test.
    if (join_.plan.start.program.empty()) {
        join_server->setEnabled(false);
        join_server->setToolTip(join_.unavailable);
    }

    auto* split = new QSplitter(this);
    split->addWidget(console);
    split->addWidget(players);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(server_state, 1);
    buttons->addWidget(join_server);
    buttons->addWidget(stop_server);
    auto* column = new QVBoxLayout(this);
    column->addWidget(split, 1);
    column->addWidget(command);
    column->addLayout(buttons);
    resize(760, 480);

    // Error output joins the standard output, so readOutput alone sees both.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &ServerWindow::readOutput);
    connect(process_, &QProcess::finished, this, &ServerWindow::ended);
    connect(process_, &QProcess::errorOccurred, this, &ServerWindow::failedToStart);
    connect(process_, &QProcess::started, this, [this] {
#ifdef _WIN32
        // A job holds the server and whatever it starts, so that Stop ends them all. It is
        // not ended with its handle: a server kept for after Tarnwick runs on.
        job_ = ::CreateJobObjectW(nullptr, nullptr);
        // Only the two rights that assigning a process to a job requires are asked for.
        if (HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                           static_cast<DWORD>(process_->processId()))) {
            if (job_) ::AssignProcessToJobObject(job_, process);
            ::CloseHandle(process);
        }
#endif
        server_state->setText(QStringLiteral("The server is running on port %1.").arg(port_));
    });
    stopDeadline_->setSingleShot(true);
    stopDeadline_->setTimerType(Qt::PreciseTimer); // the server has its five seconds in full
    stopDeadline_->setInterval(kStopWaitMs);
    connect(stopDeadline_, &QTimer::timeout, this, &ServerWindow::killServer);
    playerPoll_->setInterval(kPlayerPollMs);
    connect(playerPoll_, &QTimer::timeout, this, &ServerWindow::askForPlayers);
    connect(query_, &QUdpSocket::readyRead, this, &ServerWindow::readPlayers);
    ui::connectHandler(stop_server, &QPushButton::clicked, this, &ServerWindow::stop_serverClick);
    ui::connectHandler(join_server, &QPushButton::clicked, this, &ServerWindow::join_serverClick);
    ui::connectHandler(command, &QLineEdit::returnPressed, this, &ServerWindow::commandReturn);
}

// A server that has ended needs nothing more, a kept one is let go, and another is stopped while
// this call waits.
ServerWindow::~ServerWindow() {
#ifdef _WIN32
    // Runs on each way out and after the body, so stopAndWait can still end the job through the
    // handle.
    const auto closeJob = qScopeGuard([this] {
        if (job_) ::CloseHandle(job_);
    });
#endif
    if (!running()) return;
    if (kept_) {
        // The process outlives its object: QProcess would end it, so it is let go unended.
        process_->disconnect();
        // Without a parent the object is not deleted with the window. It stays allocated on
        // purpose, since its destructor would kill the server.
        process_->setParent(nullptr);
        return;
    }
    stopAndWait();
}

// The blocking counterpart of the Stop button, for when no event loop can be relied on to fire the
// deadline. It may hold the caller for about six seconds: five for `quit`, then up to one for the
// killed process to be collected.
void ServerWindow::stopAndWait() {
    if (!running()) return;
    process_->write("quit\n");
    if (!process_->waitForFinished(kStopWaitMs)) killServer();
    process_->waitForFinished(1000);
}

// Serves both as the deadline's slot and as the last step of stopAndWait. It gives the server no
// chance to clean up.
void ServerWindow::killServer() {
#ifdef _WIN32
    if (job_) ::TerminateJobObject(job_, 1);
#else
    // The server leads a session and a process group of its own: the group holds everything
    // it started, also an engine that a wrapper script runs without exec.
    if (const qint64 pid = process_->processId(); pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    // Still ends the server itself when there is no job or group to end.
    process_->kill();
}

// Starts the server and shows the window. The claim on the port, which may be null, keeps the port
// reserved until the server answers a status request, ends, or has had 15 seconds, whichever comes
// first.
void ServerWindow::start(const core::LaunchRequest& server, std::unique_ptr<QLockFile> portClaim) {
    portClaim_ = std::move(portClaim);
    if (portClaim_) QTimer::singleShot(kBindWaitMs, this, [this] { portClaim_.reset(); });
    QStringList arguments;
#ifdef _WIN32
    // A bare name is looked for in the server's own folder: "quake2.exe" with "C:\Quake2" gives
    // "C:\Quake2\quake2.exe". A name with a slash, backslash or colon is taken as it is. Windows
    // would not search the child's working directory by itself.
    const std::string program =
        server.program.find_first_of("\\/:") == std::string::npos
            ? server.workingDirectory + "\\" + server.program
            : server.program;
    for (const std::string& argument : core::run_plan::arguments(server))
        arguments << ui::fromPathText(argument);
    process_->setProgram(ui::fromPathText(program));
    process_->setWorkingDirectory(ui::fromPathText(server.workingDirectory));
#else
    const core::StartLine line = core::startLine(server);
    // Nothing can be run: the window opens with the reason in it, already in its ended state, and
    // no polling begins.
    if (line.argv.empty()) {
        showEnd(ui::fromPathText(line.failure) + '.');
        show();
        return;
    }
    // Output into a pipe is kept back in blocks by the C library: a server's console would
    // show nothing until it ends. coreutils' stdbuf makes it line by line.
    const QString lineBuffered = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    // stdbuf takes its own options first and then the whole command, so {"quake2", "+map",
    // "q2dm1"} becomes -oL -eL quake2 +map q2dm1.
    if (!lineBuffered.isEmpty())
        arguments << QStringLiteral("-oL") << QStringLiteral("-eL");
    for (const std::string& argument : line.argv)
        arguments << ui::fromPathText(argument);
    // Without stdbuf the first element is the program itself. It goes to setProgram below and must
    // not be passed a second time as an argument.
    if (lineBuffered.isEmpty()) arguments.removeFirst();
    process_->setProgram(lineBuffered.isEmpty() ? ui::fromPathText(line.argv.front())
                                                : lineBuffered);
    process_->setWorkingDirectory(ui::fromPathText(line.directory));
    // Set for the child alone; the rest of the environment is copied, because setting one replaces
    // what would be inherited.
    if (!line.winePrefix.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), ui::fromPathText(line.winePrefix));
        process_->setProcessEnvironment(environment);
    }
    // Runs in the child between fork and exec, so only async-signal-safe calls belong here. setsid
    // also makes the process id the group id, which killServer relies on when it signals the
    // negative id.
    process_->setChildProcessModifier([] {
        // Its own session, so a closed terminal does not end it; writes to a console nobody
        // reads any more (Tarnwick ended, the server kept) fail instead of ending it; and the
        // file size signal that Tarnwick ignores acts again.
        ::setsid();
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_DFL);
    });
#endif
    process_->setArguments(arguments);
    server_state->setText(QStringLiteral("The server is starting on port %1.").arg(port_));
    process_->start(QIODevice::ReadWrite);
    // Port 0 lets the system pick a free port; the server's answers come back to it.
    query_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    playerPoll_->start();
    show();
    raise();
}

std::int64_t ServerWindow::processId() const {
    return running() ? process_->processId() : 0;
}

// A process that is still starting counts as running too.
bool ServerWindow::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

// Returns at once: showEnd cancels the deadline if the server ends in time, otherwise the timer
// calls killServer.
void ServerWindow::stop_serverClick() {
    if (!running()) return;
    server_state->setText(QStringLiteral("Stopping the server..."));
    process_->write("quit\n");
    stopDeadline_->start();
}

void ServerWindow::join_serverClick() {
    if (join_.plan.start.program.empty()) throw core::Error(join_.unavailable.toStdString());
    if (ended_) throw core::Error("The server has ended");
    // The files must be in place before the game starts and reads them.
    core::run_plan::writeFiles(join_.plan);
    // Stays 0 if the launch reports no process. SecretFiles::started then watches nothing and
    // leaves the password files for the next start to remove.
    std::int64_t game = 0;
    ui::Application::instance().launch(join_.plan.start, &game);
    if (join_.secrets) join_.secrets->started(join_.plan, game);
}

void ServerWindow::commandReturn() {
    const QString text = command->text().trimmed();
    if (text.isEmpty() || !running()) return;
    // One line to the console: a line break would start another command.
    QString line = text;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    process_->write(ui::fileText(line).append("\n").c_str());
    console->appendPlainText(QStringLiteral("] ") + line);
    // A repeated command moves to the end instead of appearing twice: status, map q2dm2, status is
    // kept as map q2dm2, status.
    history_.removeAll(line);
    history_.append(line);
    while (history_.size() > kCommandHistory)
        history_.removeFirst();
    // One past the last entry stands for the empty line, so the next Up shows the command just
    // sent.
    historyAt_ = static_cast<int>(history_.size());
    command->clear();
}

// Closing only hides the window; the process belongs to the object, which lives on. No question is
// asked while a stop is already under way.
void ServerWindow::closeEvent(QCloseEvent* event) {
    if (running() && !stopDeadline_->isActive()) {
        const bool stop = ui::Application::instance().askYesNo(
            QStringLiteral("The server on port %1 is still running. Stop it? No keeps it running "
                           "in the background.")
                .arg(port_));
        if (stop) stop_serverClick(); // else it runs on, its window hidden
    }
    event->accept();
}

// Returning true keeps the two keys from the line edit; other events go on as usual.
bool ServerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == command && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepHistory(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServerWindow::stepHistory(int step) {
    if (history_.isEmpty()) return;
    // The position runs from 0 to the size. With three commands it starts at 3: Up gives 2, the
    // newest, and Down returns to 3, the empty line. At either end a further step changes nothing.
    historyAt_ = std::clamp(historyAt_ + step, 0, static_cast<int>(history_.size()));
    command->setText(historyAt_ < history_.size() ? history_[historyAt_] : QString());
}

// Output arrives in pieces that may end inside a line. From "abc\nde", "abc" is shown and "de"
// waits for the next piece; without a line break everything waits.
void ServerWindow::readOutput() {
    QByteArray bytes = pending_ + process_->readAllStandardOutput();
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    pending_ = bytes.mid(lastBreak + 1);
    if (pending_.size() > static_cast<qsizetype>(kMostLineBytes)) { // no endless line held back
        showLines(pending_);
        pending_.clear();
    }
    if (lastBreak >= 0) showLines(bytes.left(lastBreak));
}

void ServerWindow::showLines(QByteArray bytes) {
    // Otherwise split would add an empty last line: "a\n" gives "a" and "".
    if (bytes.endsWith('\n')) bytes.chop(1);
    // Read as Latin-1, each byte is one character, so no byte sequence is malformed.
    for (const QByteArray& line : bytes.split('\n'))
        console->appendPlainText(QString::fromLatin1(
            core::servers::plainText(std::string_view(line.data(), line.size()), kMostLineBytes)));
}

// The shared last step for a server that ended, failed to start or had no command to run. `ended_`
// makes later end signals return early, so the first reason stays on show.
void ServerWindow::showEnd(const QString& how) {
    ended_ = true;
    portClaim_.reset();
    stopDeadline_->stop();
    playerPoll_->stop();
    console->appendPlainText(how);
    server_state->setText(how);
    stop_server->setEnabled(false);
    join_server->setEnabled(false);
    command->setEnabled(false);
    players->clear();
}

void ServerWindow::ended(int exitCode, QProcess::ExitStatus status) {
    if (ended_) return;
    // Collects what is still in the pipe, then shows a last line that had no line break, so that
    // the closing message comes after the server's own words.
    readOutput();
    if (!pending_.isEmpty()) showLines(std::exchange(pending_, {}));
#ifdef _WIN32
    const QString how = QStringLiteral("The server ended with exit status %1.").arg(exitCode);
#else
    const QString how = status == QProcess::CrashExit
                            ? QStringLiteral("The server was ended by signal %1.").arg(exitCode)
                            : QStringLiteral("The server ended with exit status %1.").arg(exitCode);
#endif
    // The status is not used in the Windows branch, and the cast avoids a warning there.
    static_cast<void>(status);
    showEnd(how);
}

// QProcess sends no finished signal when the start fails, so the end is shown from here. Other
// errors are left to `ended`.
void ServerWindow::failedToStart(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || ended_) return;
    showEnd(QStringLiteral("The server could not be started: %1.").arg(process_->errorString()));
}

// Sent without waiting; an answer comes back to the same socket and is read in readPlayers.
void ServerWindow::askForPlayers() {
    const std::string request = core::servers::statusRequest();
    query_->writeDatagram(request.data(), static_cast<qint64>(request.size()),
                          QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
}

void ServerWindow::readPlayers() {
    // Emptied in one go, because readyRead is not sent again while a datagram is left unread.
    while (query_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = query_->receiveDatagram();
        // Only the server asked answers: anything else on the socket is ignored.
        if (datagram.senderPort() != port_ ||
            !datagram.senderAddress().isEqual(QHostAddress(QHostAddress::LocalHost),
                                              QHostAddress::TolerantConversion))
            continue;
        portClaim_.reset(); // the server has its port: another may look for it now
        // Kept in a variable because the view passed to readStatus points into it.
        const QByteArray bytes = datagram.data();
        const auto status = core::servers::readStatus(std::string_view(bytes.data(), bytes.size()));
        // An answer that does not read as a status leaves the last player list in place.
        if (!status) continue;
        // With sorting on, rows would move while their cells are being filled; switching it back
        // on sorts the finished list once.
        players->setSortingEnabled(false);
        players->clear();
        for (const auto& player : status->players) {
            auto* row = new NumberItem(players);
            row->setText(0, QString::fromLatin1(player.name));
            row->setText(1, QString::number(player.frags));
            row->setText(2, QString::number(player.ping));
        }
        players->setSortingEnabled(true);
    }
}
