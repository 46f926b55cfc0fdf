#include "hosting/ServerProcess.h"

#include "hosting/ConsoleLines.h"

#include "core/launch/run_plan.h"
#include "core/servers/status.h"
#include "ui/text.h"

#include "core/servers/kept_servers.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {
constexpr int kRelayEndMs = 1000; // how long the relay has to pass on the last lines
} // namespace

ServerProcess::ServerProcess(core::LaunchRequest start, QString log, QObject* parent)
    : RunningServer(parent), start_(std::move(start)), log_(std::move(log)),
      process_(new QProcess(this)), stopDeadline_(new QTimer(this)) {
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &ServerProcess::readOutput);
    connect(process_, &QProcess::finished, this, &ServerProcess::finished);
    connect(process_, &QProcess::errorOccurred, this, &ServerProcess::failedToStart);
    connect(process_, &QProcess::started, this, [this] {
#ifdef _WIN32
        // A job holds the server and whatever it starts, so that Stop ends them all. It is
        // not ended with its handle: a server kept for after Tarnwick runs on.
        job_ = ::CreateJobObjectW(nullptr, nullptr);
        if (HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                           static_cast<DWORD>(process_->processId()))) {
            if (job_) ::AssignProcessToJobObject(job_, process);
            ::CloseHandle(process);
        }
#endif
        emit started();
    });
    stopDeadline_->setSingleShot(true);
    stopDeadline_->setTimerType(Qt::PreciseTimer); // the server has its five seconds in full
    stopDeadline_->setInterval(kStopWaitMs);
    connect(stopDeadline_, &QTimer::timeout, this, &ServerProcess::killServer);
}

ServerProcess::~ServerProcess() {
#ifdef _WIN32
    const auto closeJob = qScopeGuard([this] {
        if (job_) ::CloseHandle(job_);
    });
#endif
    if (!running()) return;
    if (kept_) {
        // The processes outlive their object: QProcess would end them, so they are let go.
        for (QProcess* process : {process_, relay_}) {
            if (!process) continue;
            process->disconnect();
            process->setParent(nullptr);
        }
        return;
    }
    // Only at the program's very end: a server stopped is let go by its owner until it ended.
    process_->disconnect(this);
    if (relay_) relay_->disconnect(this);
    process_->write("quit\n");
}

#ifndef _WIN32
namespace {
/** Its own session, so a closed terminal does not end it. */
void ownSession() {
    ::setsid();
}
} // namespace
#endif

void ServerProcess::startRelay(const QString& log) {
    relay_ = new QProcess(this);
    relay_->setProgram(QCoreApplication::applicationFilePath());
    relay_->setArguments({QString::fromLatin1(core::servers::kServerLogOption), log});
    relay_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The passwords it masks go by its environment, which only this user may read.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(core::servers::kConsoleSecretsVariable),
                       QString::fromLatin1(core::servers::writeConsoleSecrets(secrets_)));
    relay_->setProcessEnvironment(environment);
#ifndef _WIN32
    relay_->setChildProcessModifier([] { ownSession(); });
#endif
    process_->setStandardOutputProcess(relay_);
    connect(relay_, &QProcess::readyReadStandardOutput, this, &ServerProcess::readOutput);
    relay_->start(QIODevice::ReadOnly);
}

void ServerProcess::begin() {
    const core::LaunchRequest& server = start_;
    QStringList arguments;
#ifdef _WIN32
    const std::string program = server.program.find_first_of("\\/:") == std::string::npos
                                    ? server.workingDirectory + "\\" + server.program
                                    : server.program;
    for (const std::string& argument : core::run_plan::arguments(server))
        arguments << ui::fromPathText(argument);
    process_->setProgram(ui::fromPathText(program));
    process_->setWorkingDirectory(ui::fromPathText(server.workingDirectory));
#else
    const core::StartLine line = core::startLine(server);
    if (line.argv.empty()) {
        end(ui::fromPathText(line.failure) + '.');
        return;
    }
    // Output into a pipe is kept back in blocks by the C library: a server's console would
    // show nothing until it ends. coreutils' stdbuf makes it line by line.
    const QString lineBuffered = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    if (!lineBuffered.isEmpty()) arguments << QStringLiteral("-oL") << QStringLiteral("-eL");
    for (const std::string& argument : line.argv)
        arguments << ui::fromPathText(argument);
    if (lineBuffered.isEmpty()) arguments.removeFirst();
    process_->setProgram(lineBuffered.isEmpty() ? ui::fromPathText(line.argv.front())
                                                : lineBuffered);
    process_->setWorkingDirectory(ui::fromPathText(line.directory));
    if (!line.winePrefix.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), ui::fromPathText(line.winePrefix));
        process_->setProcessEnvironment(environment);
    }
    process_->setChildProcessModifier([] {
        // Its own session, so a closed terminal does not end it; writes to a console nobody
        // reads any more (Tarnwick ended, the server kept) fail instead of ending it; and the
        // file size signal that Tarnwick ignores acts again.
        ownSession();
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_DFL);
    });
#endif
    process_->setArguments(arguments);
    if (!log_.isEmpty()) startRelay(log_);
    process_->start(QIODevice::ReadWrite);
}

std::int64_t ServerProcess::processId() const {
    return running() ? process_->processId() : 0;
}

bool ServerProcess::running() const {
    // Its end is told once the relay has passed on the last lines: until then it runs.
    return finishing_ || (process_ && process_->state() != QProcess::NotRunning);
}

bool ServerProcess::stopping() const {
    return stopDeadline_->isActive();
}

bool ServerProcess::send(const QString& line) {
    if (process_->state() == QProcess::NotRunning) return false;
    process_->write(ui::fileText(line).append("\n").c_str());
    return true;
}

void ServerProcess::stop() {
    if (process_->state() == QProcess::NotRunning) return;
    process_->write("quit\n");
    stopDeadline_->start();
}

void ServerProcess::killServer() {
#ifdef _WIN32
    if (job_) ::TerminateJobObject(job_, 1);
#else
    // The server leads a session and a process group of its own: the group holds everything
    // it started, also an engine that a wrapper script runs without exec.
    if (const qint64 pid = process_->processId(); pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    process_->kill();
}

void ServerProcess::readOutput() {
    QByteArray bytes = pending_ + console().readAllStandardOutput();
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    pending_ = bytes.mid(lastBreak + 1);
    if (pending_.size() >
        static_cast<qsizetype>(kMostConsoleLineBytes)) { // no endless line held back
        emitLines(pending_);
        pending_.clear();
    }
    if (lastBreak >= 0) emitLines(bytes.left(lastBreak));
}

void ServerProcess::emitLines(QByteArray bytes) {
    emit output(consoleLines(std::move(bytes)));
}

void ServerProcess::end(const QString& how) {
    ended_ = true;
    finishing_ = false;
    stopDeadline_->stop();
    emit ended(how);
}

void ServerProcess::finished(int exitCode, QProcess::ExitStatus status) {
    if (ended_) return;
#ifdef _WIN32
    const QString how = QStringLiteral("The server ended with exit status %1.").arg(exitCode);
#else
    const QString how = status == QProcess::CrashExit
                            ? QStringLiteral("The server was ended by signal %1.").arg(exitCode)
                            : QStringLiteral("The server ended with exit status %1.").arg(exitCode);
#endif
    static_cast<void>(status);
    if (!relay_ || relay_->state() == QProcess::NotRunning) return endAfterRelay(how);
    finishing_ = true;
    // The relay passes on the last lines, then ends; a relay that hangs is not waited for.
    connect(relay_, &QProcess::finished, this, [this, how] { endAfterRelay(how); });
    QTimer::singleShot(kRelayEndMs, this, [this, how] { endAfterRelay(how); });
}

void ServerProcess::endAfterRelay(const QString& how) {
    if (ended_) return;
    readOutput();
    if (!pending_.isEmpty()) emitLines(std::exchange(pending_, {}));
    end(how);
}

void ServerProcess::failedToStart(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || ended_) return;
    end(QStringLiteral("The server could not be started: %1.").arg(process_->errorString()));
}
