#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/remote_console.h"
#endif

#include <QWidget>

#include <string>

class PasswordKeyring;
class PlayersPanel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class RconClient;

/**
 * The remote console of one server: each typed command goes out as `rcon <password> <command>`
 * (at most ten a second), and the server's `print` replies, several datagrams for a long one,
 * are shown as plain text, the last 10,000 lines. Only replies from the server's own address
 * and port are taken. The password is asked in the window once; it is kept, in the desktop's
 * keyring, only when "Remember" is ticked and the server took it. Three "Bad rcon_password."
 * in a row ask for it again.
 */
class RemoteConsoleWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteConsoleWindow)
  public:
    RemoteConsoleWindow(const core::servers::ServerAddress& server, const QString& name,
                        PasswordKeyring& keyring, QWidget* parent = nullptr);
    /** The console of a server whose password Tarnwick gave it: nothing asked, nothing kept. */
    RemoteConsoleWindow(const core::servers::ServerAddress& server, const QString& name,
                        const std::string& givenPassword, QWidget* parent = nullptr);
    ~RemoteConsoleWindow() override;

    const core::servers::ServerAddress& server() const;
    /** Sends the command line's text (queued when ten went out in the last second). */
    void rcon_commandReturn();
    /** Sends `command` as typed commands go. */
    void send(const QString& command);

    static constexpr int kConsoleLines = 10000;
    static constexpr int kBadPasswordsBeforeAsking = 3;

  private:
    RemoteConsoleWindow(const core::servers::ServerAddress& server, const QString& name,
                        PasswordKeyring* keyring, QWidget* parent);
    /** Fills the password line from the keyring, or says why it cannot. */
    void readKeyring();
    /** Counts the refusals of the password; keeps it, when asked to, once the server took it. */
    void takeReply(bool refused);
    /** What the server printed for the last `status`, read into the players. */
    void readStatus(const core::servers::ConsoleStatus& status);
    void note(const QString& line);
    std::string keyringKey() const;

    PasswordKeyring* keyring_; ///< none for a password Tarnwick gave
    RconClient* client_;
    int badPasswords_ = 0;
    bool passwordKept_ = false; ///< the keyring holds the password in the line
    bool keyringAnswers_ = true;
    QLineEdit* rcon_password;
    QCheckBox* rcon_remember;
    QLineEdit* rcon_command;
    QPlainTextEdit* rcon_output;
    PlayersPanel* players_;
    QLabel* rcon_state;
};
