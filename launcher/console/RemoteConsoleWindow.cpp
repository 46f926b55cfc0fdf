#include "console/RemoteConsoleWindow.h"

#include "console/ConsolePlayers.h"
#include "PasswordKeyring.h"
#include "browser/UnmappedAddress.h"

#include "core/errors.h"
#include "core/servers/remote_console.h"
#include "core/servers/status.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QUdpSocket>

namespace servers = core::servers;
using ui::named;

namespace {
constexpr int kPumpMs = 20;
constexpr std::size_t kMostQueued = 100; // commands typed faster than they may go
constexpr int kStatusWholeMs = 300;      // a status's datagrams all come within this
constexpr int kAskAgainMs = 1000;        // players asked again this long after a change

} // namespace

RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         PasswordKeyring& keyring, QWidget* parent)
    : RemoteConsoleWindow(server, name, &keyring, parent) {
    readKeyring();
}

RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         const std::string& givenPassword, QWidget* parent)
    : RemoteConsoleWindow(server, name, nullptr, parent) {
    rcon_password->setText(ui::fromPlainText(givenPassword));
    rcon_remember->hide();
    keyringAnswers_ = false;
    note(QStringLiteral(
        "Tarnwick gave this server its remote console password when it started it."));
}

RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         PasswordKeyring* keyring, QWidget* parent)
    : QWidget(parent, Qt::Window), server_(server), keyring_(keyring),
      statusDone_(new QTimer(this)), lineEnd_(new QTimer(this)), socket_(new QUdpSocket(this)),
      pump_(new QTimer(this)), rcon_password(named(new QLineEdit(this), "rcon_password")),
      rcon_remember(named(new QCheckBox(QStringLiteral("Remember"), this), "rcon_remember")),
      rcon_command(named(new QLineEdit(this), "rcon_command")),
      rcon_output(named(new QPlainTextEdit(this), "rcon_output")),
      players_(new ConsolePlayers(this)), rcon_state(named(new QLabel(this), "rcon_state")) {
    setObjectName(QStringLiteral("remote_console"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Remote console: %1").arg(name));
    rcon_password->setEchoMode(QLineEdit::Password);
    rcon_password->setAccessibleName(QStringLiteral("Remote console password"));
    rcon_command->setPlaceholderText(QStringLiteral("A server command, then Enter"));
    rcon_command->setAccessibleName(QStringLiteral("Command"));
    rcon_output->setReadOnly(true);
    rcon_output->setMaximumBlockCount(kConsoleLines);
    rcon_output->setLineWrapMode(QPlainTextEdit::NoWrap); // tables keep their columns
    rcon_output->setFont(ui::fixedFont());
    rcon_output->setAccessibleName(QStringLiteral("The server's replies"));
    rcon_state->setTextFormat(Qt::PlainText);
    rcon_state->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Password:"), this), rcon_password), 0,
                    0);
    grid->addWidget(rcon_password, 0, 1);
    grid->addWidget(rcon_remember, 0, 2);
    auto* split = new QSplitter(this);
    split->addWidget(rcon_output);
    split->addWidget(players_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    grid->addWidget(split, 1, 0, 1, 3);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Command:"), this), rcon_command), 2, 0);
    grid->addWidget(rcon_command, 2, 1, 1, 2);
    grid->addWidget(rcon_state, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    resize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 140, fontMetrics().height() * 30);
    statusDone_->setSingleShot(true);
    statusDone_->setInterval(kStatusWholeMs);
    connect(statusDone_, &QTimer::timeout, this, &RemoteConsoleWindow::readStatus);
    lineEnd_->setSingleShot(true);
    lineEnd_->setInterval(kStatusWholeMs);
    connect(lineEnd_, &QTimer::timeout, this, [this] { showLines(replyLines_.flush()); });
    connect(players_, &ConsolePlayers::command, this, [this](const QString& command) {
        ui::guard([&] {
            send(command);
            // Who plays, and on which map, after a kick or a change of map.
            if (command != QLatin1String("status") && !command.startsWith(QLatin1String("say ")))
                QTimer::singleShot(kAskAgainMs, this, [this] {
                    ui::guard([this] { send(QStringLiteral("status")); });
                });
        });
    });

    // Both kinds of address on one socket where the system has them, else IPv4.
    if (!socket_->bind(QHostAddress(QHostAddress::Any), 0))
        socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(socket_, &QUdpSocket::readyRead, this, &RemoteConsoleWindow::readReplies);
    pump_->setInterval(kPumpMs);
    connect(pump_, &QTimer::timeout, this, &RemoteConsoleWindow::pump);
    ui::connectHandler(rcon_command, &QLineEdit::returnPressed, this,
                       &RemoteConsoleWindow::rcon_commandReturn);
    connect(rcon_password, &QLineEdit::returnPressed, rcon_command,
            [this] { rcon_command->setFocus(); });
    connect(rcon_password, &QLineEdit::textEdited, this, [this] { passwordKept_ = false; });
    connect(rcon_remember, &QCheckBox::toggled, this, [this](bool remember) {
        if (!remember && passwordKept_) {
            keyring_->remove(keyringKey());
            passwordKept_ = false;
            note(QStringLiteral("The password is no longer kept."));
        }
    });
    lookUp();
}

RemoteConsoleWindow::~RemoteConsoleWindow() = default;

void RemoteConsoleWindow::readKeyring() {
    QPointer<RemoteConsoleWindow> alive(this);
    keyring_->read(keyringKey(), [alive](bool available, std::optional<std::string> secret) {
        if (!alive) return;
        alive->keyringAnswers_ = available;
        if (!available) {
            alive->rcon_remember->setEnabled(false);
            alive->note(QStringLiteral("No keyring answers on this desktop: the password is asked "
                                       "each time and not kept."));
        } else if (secret && alive->rcon_password->text().isEmpty()) {
            alive->rcon_password->setText(ui::fromPlainText(*secret));
            alive->rcon_remember->setChecked(true);
            alive->passwordKept_ = true;
        }
    });
}

std::string RemoteConsoleWindow::keyringKey() const {
    return "rcon/" + server_.text();
}

void RemoteConsoleWindow::lookUp() {
    const QString host = ui::fromPlainText(server_.host);
    if (const QHostAddress numeric(host); !numeric.isNull()) {
        target_ = unmapped(numeric);
        return;
    }
    QHostInfo::lookupHost(host, this, [this](const QHostInfo& found) {
        for (const QHostAddress& address : found.addresses()) {
            target_ = unmapped(address);
            if (address.protocol() == QAbstractSocket::IPv4Protocol) break;
        }
        if (target_.isNull())
            note(QStringLiteral("%1 was not found.").arg(ui::fromPlainText(server_.host)));
        else
            pump();
    });
}

void RemoteConsoleWindow::rcon_commandReturn() {
    send(rcon_command->text());
    rcon_command->clear();
}

void RemoteConsoleWindow::send(const QString& command) {
    const std::string password = ui::fileText(rcon_password->text());
    const std::string typed = ui::fileText(command.trimmed());
    if (std::string problem = servers::rconPasswordProblem(password); !problem.empty()) {
        rcon_password->setFocus();
        throw core::Error(problem);
    }
    if (std::string problem = servers::rconCommandProblem(typed); !problem.empty())
        throw core::Error(problem);
    if (queued_.size() >= kMostQueued) throw core::Error("Too many commands wait to be sent");
    queued_.push_back(typed);
    if (typed == "status") {
        statusAsked_ = true;
        statusText_.clear();
        statusDone_->stop(); // started by the first reply
    }
    rcon_output->appendPlainText(QStringLiteral("] ") + ui::fromPlainText(typed));
    pump();
}

// Sends what is queued as the rate allows: at most kCommandsASecond in any second.
void RemoteConsoleWindow::pump() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (!sentAt_.empty() && now - sentAt_.front() >= 1000)
        sentAt_.pop_front();
    while (!queued_.empty() && !target_.isNull() && sentAt_.size() < kCommandsASecond) {
        const std::string request =
            servers::rconRequest(ui::fileText(rcon_password->text()), queued_.front());
        socket_->writeDatagram(request.data(), static_cast<qint64>(request.size()), target_,
                               static_cast<quint16>(server_.port));
        queued_.pop_front();
        sentAt_.push_back(now);
    }
    if (queued_.empty())
        pump_->stop();
    else if (!pump_->isActive())
        pump_->start();
}

void RemoteConsoleWindow::readReplies() {
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(servers::kMostReplyBytes);
        // Only the server asked answers; anything else is dropped unread.
        if (unmapped(datagram.senderAddress()) != target_ ||
            datagram.senderPort() != server_.port)
            continue;
        const QByteArray bytes = datagram.data();
        if (const auto text =
                servers::readRconReply({bytes.data(), static_cast<std::size_t>(bytes.size())}))
            takeReply(*text);
    }
}

void RemoteConsoleWindow::showLines(const std::string& lines) {
    if (lines.empty()) return;
    QString shown = ui::fromPlainText(lines);
    if (shown.endsWith('\n')) shown.chop(1);
    rcon_output->appendPlainText(shown);
}

void RemoteConsoleWindow::takeReply(const std::string& text) {
    showLines(replyLines_.take(text));
    if (replyLines_.holding())
        lineEnd_->start();
    else
        lineEnd_->stop();
    if (statusAsked_ && statusText_.size() < servers::kMostReplyBytes * 4) {
        statusText_ += text;
        if (!statusDone_->isActive()) statusDone_->start();
    }
    if (text.rfind(servers::kBadRconPassword, 0) != 0) {
        badPasswords_ = 0;
        if (keyring_ && rcon_remember->isChecked() && !passwordKept_ && keyringAnswers_) {
            passwordKept_ = true;
            QPointer<RemoteConsoleWindow> alive(this);
            keyring_->write(keyringKey(), ui::fileText(rcon_password->text()), [alive](bool kept) {
                if (alive && !kept) {
                    alive->passwordKept_ = false;
                    alive->note(
                        QStringLiteral("The keyring did not take the password: it is not kept."));
                }
            });
        }
        return;
    }
    if (++badPasswords_ < kBadPasswordsBeforeAsking) return;
    badPasswords_ = 0;
    if (passwordKept_ && keyring_) keyring_->remove(keyringKey());
    passwordKept_ = false;
    rcon_password->clear();
    rcon_password->setFocus();
    note(QStringLiteral("The server refused the password three times: type it again."));
}

void RemoteConsoleWindow::readStatus() {
    const auto status = servers::readConsoleStatus(std::exchange(statusText_, {}));
    if (!status) return; // another reply came first: the status's may still come
    statusAsked_ = false;
    players_->show(*status);
    note(QStringLiteral("Map %1, %2 %3.")
             .arg(ui::fromPlainText(status->map))
             .arg(status->players.size())
             .arg(status->players.size() == 1 ? QStringLiteral("player")
                                              : QStringLiteral("players")));
}

void RemoteConsoleWindow::note(const QString& line) {
    rcon_state->setText(line);
}
