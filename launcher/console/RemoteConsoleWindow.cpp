/*
 * Puts a password box, a command line, an output view and a players panel around one `RconClient`.
 * Typed commands and those of the panel both go through `send`, which hands the client the current
 * password; replies come back by signals as lines, as a verdict on the password, and as a status
 * for the panel. `passwordKept_` tracks whether the password in the box is the one in the keyring,
 * and the keyring is written only after the server has accepted that password. `send` throws when
 * a command cannot go, so its callers run under `ui::guard` or `ui::connectHandler`.
 */
#include "console/RemoteConsoleWindow.h"

#include "PasswordKeyring.h"
#include "console/PlayersPanel.h"
#include "console/RconClient.h"

#include "core/errors.h"
#include "core/servers/remote_console.h"
#include "core/servers/status.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

namespace servers = core::servers;
using ui::named;

namespace {
constexpr int kAskAgainMs = 1000; // players asked again this long after a change
} // namespace

RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         PasswordKeyring& keyring, QWidget* parent)
    : RemoteConsoleWindow(server, name, &keyring, parent) {
    readKeyring();
}

// For a password that is already known. It passes no keyring to the shared constructor, so nothing
// is read from or written to one.
RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         const std::string& givenPassword, QWidget* parent)
    : RemoteConsoleWindow(server, name, nullptr, parent) {
    rcon_password->setText(ui::fromPlainText(givenPassword));
    // The password Tarnwick gave is not typed over by accident: commands go to their box.
    rcon_password->setReadOnly(true);
    rcon_password->setFocusPolicy(Qt::NoFocus);
    rcon_command->setFocus();
    rcon_remember->hide();
    // One of the conditions `takeReply` checks before it writes to a keyring.
    keyringAnswers_ = false;
    note(QStringLiteral(
        "Tarnwick gave this server its remote console password when it started it."));
}

// Does the work both public constructors share and leaves the password to them. The client, the
// panel and the controls are children of the window, so Qt deletes them with it.
RemoteConsoleWindow::RemoteConsoleWindow(const servers::ServerAddress& server, const QString& name,
                                         PasswordKeyring* keyring, QWidget* parent)
    : QWidget(parent, Qt::Window), keyring_(keyring), client_(new RconClient(server, this)),
      rcon_password(named(new QLineEdit(this), "rcon_password")),
      rcon_remember(named(new QCheckBox(QStringLiteral("Remember"), this), "rcon_remember")),
      rcon_command(named(new QLineEdit(this), "rcon_command")),
      rcon_output(named(new QPlainTextEdit(this), "rcon_output")),
      players_(new PlayersPanel(PlayersPanel::Kind::RemoteConsole, this)),
      rcon_state(named(new QLabel(this), "rcon_state")) {
    setObjectName(QStringLiteral("remote_console"));
    // This window, left open, does not keep the application from quitting.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Remote console: %1").arg(name));
    rcon_password->setEchoMode(QLineEdit::Password);
    rcon_password->setAccessibleName(QStringLiteral("Remote console password"));
    rcon_command->setPlaceholderText(QStringLiteral("A server command, then Enter"));
    rcon_command->setAccessibleName(QStringLiteral("Command"));
    rcon_output->setReadOnly(true);
    // Beyond this many lines the oldest are dropped, so a long session does not grow without end.
    rcon_output->setMaximumBlockCount(kConsoleLines);
    rcon_output->setLineWrapMode(QPlainTextEdit::NoWrap); // tables keep their columns
    rcon_output->setFont(ui::fixedFont());
    rcon_output->setAccessibleName(QStringLiteral("The server's replies"));
    // The label shows names that come from the server, which must not be taken for markup.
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
    connect(client_, &RconClient::lines, this, [this](const QString& text) {
        // A reply may print the password (cvarlist, `rcon_password`): never shown in clear.
        const std::vector<std::string> secrets{ui::fileText(rcon_password->text())};
        // Each line is masked on its own, against the password that is in the box when the reply
        // arrives.
        QStringList masked;
        for (const QString& line : text.split(QLatin1Char('\n')))
            masked << QString::fromLatin1(
                servers::maskedConsoleLine(line.toLatin1().toStdString(), secrets));
        rcon_output->appendPlainText(masked.join(QLatin1Char('\n')));
    });
    connect(client_, &RconClient::replied, this, &RemoteConsoleWindow::takeReply);
    connect(client_, &RconClient::statusRead, this, &RemoteConsoleWindow::readStatus);
    connect(client_, &RconClient::notFound, this, [this] {
        note(QStringLiteral("%1 was not found.").arg(ui::fromPlainText(client_->server().host)));
    });
    connect(players_, &PlayersPanel::command, this, [this](const QString& command) {
        ui::guard([&] {
            // Throws when the command cannot go, and then no status is scheduled either. A ban by
            // the panel emits two commands, so it schedules two.
            send(command);
            // Who plays, and on which map, after a kick or a change of map.
            if (command != QLatin1String("status") && !command.startsWith(QLatin1String("say ")))
                QTimer::singleShot(kAskAgainMs, this, [this] {
                    ui::guard([this] { send(QStringLiteral("status")); });
                });
        });
    });

    ui::connectHandler(rcon_command, &QLineEdit::returnPressed, this,
                       &RemoteConsoleWindow::rcon_commandReturn);
    // Enter here only moves on to the command line; the password is first used when a command is
    // sent.
    connect(rcon_password, &QLineEdit::returnPressed, rcon_command,
            [this] { rcon_command->setFocus(); });
    // `textEdited` comes from the user's typing, not from `setText` or `clear`. Filling in the
    // stored password thus leaves `passwordKept_` alone, and code that changes the box must set
    // the flag itself.
    connect(rcon_password, &QLineEdit::textEdited, this, [this] { passwordKept_ = false; });
    connect(rcon_remember, &QCheckBox::toggled, this, [this](bool remember) {
        // The flag becomes true only where a keyring is in use, so `keyring_` is not null here.
        // Unticking with nothing kept does nothing.
        if (!remember && passwordKept_) {
            keyring_->remove(keyringKey());
            passwordKept_ = false;
            note(QStringLiteral("The password is no longer kept."));
        }
    });
}

RemoteConsoleWindow::~RemoteConsoleWindow() = default;

void RemoteConsoleWindow::readKeyring() {
    // The answer may come after the window was closed and deleted. The pointer is then null and
    // the answer is dropped.
    QPointer<RemoteConsoleWindow> alive(this);
    keyring_->read(keyringKey(), [alive](bool available, std::optional<std::string> secret) {
        if (!alive) return;
        alive->keyringAnswers_ = available;
        if (!available) {
            alive->rcon_remember->setEnabled(false);
            alive->note(QStringLiteral("No keyring answers on this desktop: the password is asked "
                                       "each time and not kept."));
        } else if (secret && alive->rcon_password->text().isEmpty()) {
            // Reached only while the box is empty, so a password typed before the keyring answered
            // is not replaced. Ticking the box fires its `toggled` handler, which does nothing for
            // true.
            alive->rcon_password->setText(ui::fromPlainText(*secret));
            alive->rcon_remember->setChecked(true);
            alive->passwordKept_ = true;
        }
    });
}

const core::servers::ServerAddress& RemoteConsoleWindow::server() const {
    return client_->server();
}

// Holds the server's address, so each server has an entry of its own. Reading, writing and
// removing must all use this key, or a kept password would not be found again.
std::string RemoteConsoleWindow::keyringKey() const {
    return "rcon/" + server().text();
}

void RemoteConsoleWindow::rcon_commandReturn() {
    // When this throws, the line below is not reached and the typed command stays in the box to be
    // corrected.
    send(rcon_command->text());
    rcon_command->clear();
}

void RemoteConsoleWindow::send(const QString& command) {
    // Handed over for every command, so an edited password counts from the next one on.
    client_->setPassword(ui::fileText(rcon_password->text()));
    // Moves the user to the box to be corrected; `send` of the client then throws for the same
    // problem.
    if (!client_->passwordProblem().empty()) rcon_password->setFocus();
    const std::string typed = ui::fileText(command.trimmed());
    client_->send(typed); // a password or command that cannot go says why
    // Comes after the client has accepted the command, so one that threw is not echoed. It may
    // still be waiting in the client's queue.
    rcon_output->appendPlainText(QStringLiteral("] ") + ui::fromPlainText(typed));
}

void RemoteConsoleWindow::takeReply(bool refused) {
    if (!refused) {
        badPasswords_ = 0;
        if (keyring_ && rcon_remember->isChecked() && !passwordKept_ && keyringAnswers_) {
            // Set before the write has finished, so that further replies do not start a second
            // one. The callback takes it back when the keyring refuses, and the next accepted
            // reply tries again.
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
    // Only refusals in a row count, since any other reply resets the number.
    if (++badPasswords_ < kBadPasswordsBeforeAsking) return;
    badPasswords_ = 0;
    // A password the server keeps refusing is also removed from the keyring, or the next window
    // would fill it in again.
    if (passwordKept_ && keyring_) keyring_->remove(keyringKey());
    // Set by hand, because `clear` does not fire `textEdited`.
    passwordKept_ = false;
    rcon_password->clear();
    rcon_password->setFocus();
    note(QStringLiteral("The server refused the password three times: type it again."));
}

void RemoteConsoleWindow::readStatus(const servers::ConsoleStatus& status) {
    // Refills the list first. The map box is filled only if empty, while the note always names the
    // map being played.
    players_->showPlayers(status.players);
    players_->showMap(ui::fromPlainText(status.map));
    // One player on q2dm1 gives "Map q2dm1, 1 player."; none gives "0 players".
    note(QStringLiteral("Map %1, %2 %3.")
             .arg(ui::fromPlainText(status.map))
             .arg(status.players.size())
             .arg(status.players.size() == 1 ? QStringLiteral("player")
                                             : QStringLiteral("players")));
}

void RemoteConsoleWindow::note(const QString& line) {
    rcon_state->setText(line);
}
