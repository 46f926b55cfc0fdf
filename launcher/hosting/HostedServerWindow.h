#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/status.h"
#endif

#include <QStringList>
#include <QWidget>

#include <memory>

class HostedServer;
class PlayersPanel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class RemoteConsoleWindow;

/**
 * A dedicated server on this computer, in view: its console as it runs, a line for console
 * commands, who is playing, and buttons that stop it and join it. When the server ends, the
 * window says how and keeps the console to read. It only shows its HostedServer and sends
 * commands through it.
 */
class HostedServerWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedServerWindow)
  public:
    explicit HostedServerWindow(HostedServer& server);
    ~HostedServerWindow() override;

    HostedServer& server() const { return server_; }
    int port() const;
    bool running() const;
    /** The server's process; 0 when it does not run. */
    std::int64_t processId() const;

    /** Sends `quit`, and ends the process if it is still there after five seconds. */
    void stop_serverClick();
    void join_serverClick();
    /** Opens the server's remote console, with the password Run gave the server. */
    void remote_consoleClick();
    /** Shows the remote console password, on the player's request, and copies it. */
    void show_passwordClick();
    /** Lifts the ban on the address chosen in the list of bans. */
    void lift_banClick();
    /** Sends the command line's text to the server's console. */
    void commandReturn();
    /** Starts the server's own recording of a demo (`serverrecord`), or stops it. */
    void record_demoClick();
    /** Who plays, their slots, the Say line and the map to change to. */
    PlayersPanel& players() const { return *players_; }

    /** The most lines the console keeps, and the most commands Up and Down walk. */
    static constexpr int kConsoleLines = 10000;
    static constexpr int kCommandHistory = 50;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectServer();
    /** Says how the server ended, in the console and the state line, and stops the controls. */
    void showEnd(const QString& how);
    /** Adds lines to the console, which follows them while it shows its last line. */
    void appendToConsole(const QStringList& lines);
    /** Shows the map, the players and how long the server has run. */
    void showRunning(const core::servers::Status& status);
    void stepHistory(int step);
    void followConsole();
    void listBans();
    /** Follows what the console says of the recording; shows it and the button's word. */
    void followRecording(const QStringList& lines);
    void showRecording();

    HostedServer& server_;
    QStringList history_;
    int historyAt_ = 0;
    bool placed_ = false;       ///< shown once: the player's place is kept from then on
    bool following_ = true;     ///< the console shows its newest line as lines come
    bool keepingAtEnd_ = false; ///< the console is being scrolled to its end by itself
    std::unique_ptr<RemoteConsoleWindow> remoteConsole_;

    QPlainTextEdit* console;
    QLineEdit* command;
    PlayersPanel* players_;
    QLabel* server_state;
    QPushButton* stop_server;
    QPushButton* join_server;
    QPushButton* remote_console;
    QPushButton* show_password;
    QListWidget* bans;
    QPushButton* lift_ban;
    QLabel* recording_state;
    QPushButton* record_demo;
    bool recording_ = false;
    QString recordingName_; ///< the demo being recorded, or recorded last
};
