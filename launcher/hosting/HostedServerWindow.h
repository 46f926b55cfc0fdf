#pragma once

#include "core/launch/launch.h"
#include "core/launch/run_plan.h"
#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/status.h"
#endif

#include <QLockFile>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class RemoteConsoleWindow;
class HostedPlayers;
class KeptServerWatch;
class RunningServer;
class SecretFiles;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QUdpSocket;

/**
 * A dedicated server that Run started (a ServerProcess), in view: its console as it runs, a
 * line for console commands, who is playing (asked of the server every two seconds), and
 * buttons that stop it and join it. When the server ends, the window says how and keeps the
 * console to read.
 */
class HostedServerWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedServerWindow)
  public:
    /**
     * How to join the server from this computer: the password's file and the client's start;
     * an empty start: why no engine can.
     */
    struct Join {
        core::run_plan::RunPlan plan;
        QString unavailable;
        SecretFiles* secrets = nullptr; ///< told of the password's file once the join started
    };
    HostedServerWindow(const QString& gameType, int port, Join join);
    /** The window of a server an earlier Tarnwick kept running, found again. */
    HostedServerWindow(const QString& gameType, int port, Join join,
                       std::unique_ptr<KeptServerWatch> kept);
    /** Stops the server, unless it was kept running for after Tarnwick ends. */
    ~HostedServerWindow() override;

    /**
     * Starts the server and shows the window; a start that fails is told in the window.
     * `portClaim` is let go once the server answers on its port, ends or had its time.
     */
    void start(const core::LaunchRequest& server, std::unique_ptr<QLockFile> portClaim = {},
               const QString& log = {});
    /** Shows a kept server found again, started at `startedAt`: its log so far, and on. */
    void watch(std::int64_t startedAt);
    /** When the server started, in milliseconds since 1970. */
    std::int64_t startedAt() const { return startedAt_; }
    /** The maps the map list offers: the installation's. */
    void setMaps(const QStringList& maps);
    int port() const { return port_; }
    bool running() const;
    /** The server's process; 0 when it does not run. */
    std::int64_t processId() const;
    /** Leaves the server running when Tarnwick ends. */
    void keepRunning();

    /** Sends `quit`, and ends the process if it is still there after five seconds. */
    void stop_serverClick();
    /** The same, waiting for the end; for a new server on the port, or Tarnwick's end. */
    void stopAndWait();
    void join_serverClick();
    /** Opens the server's remote console, with the password Run gave the server. */
    void remote_consoleClick();
    /** The remote console password Run gave the server; none leaves the console closed. */
    void giveRemoteConsole(std::string password);
    /** Sends the command line's text to the server's console. */
    void commandReturn();
    /** Who plays, their slots, the Say line and the map to change to. */
    HostedPlayers& players() const { return *players_; }

    /** The most lines the console keeps, and the most commands Up and Down walk. */
    static constexpr int kConsoleLines = 10000;
    static constexpr int kCommandHistory = 50;

  signals:
    /** The server ended, or could not start. */
    void serverEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    HostedServerWindow(const QString& gameType, int port, Join join, RunningServer* server);
    /** Says how the server ended, in the console and the state line, and stops the controls. */
    void showEnd(const QString& how);
    /** Adds lines to the console, which follows them while it shows its last line. */
    void appendToConsole(const QStringList& lines);
    void askForPlayers();
    void readPlayers();
    /** Shows the map, the players and how long the server has run. */
    void showRunning(const core::servers::Status& status);
    /** Sends a line to the server's console, and shows it there. */
    void sendCommand(const QString& line);
    void stepHistory(int step);

    int port_;
    Join join_;
    bool ended_ = false;
    RunningServer* process_;
    QStringList history_;
    int historyAt_ = 0;
    QTimer* playerPoll_;
    QUdpSocket* query_;
    std::unique_ptr<QLockFile> portClaim_;
    std::string rconPassword_;
    std::int64_t startedAt_ = 0;
    std::unique_ptr<RemoteConsoleWindow> remoteConsole_;

    QPlainTextEdit* console;
    QLineEdit* command;
    HostedPlayers* players_;
    QLabel* server_state;
    QPushButton* stop_server;
    QPushButton* join_server;
    QPushButton* remote_console;
};
