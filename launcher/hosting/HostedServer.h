#pragma once

#include "core/launch/run_plan.h"
#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/remote_console.h"
#include "core/servers/status.h"
#endif

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RconClient;
class RunningServer;
class SecretFiles;
class QTimer;
class QUdpSocket;

/**
 * A dedicated server on this computer that a Server window shows: the process Run started, or
 * a server an earlier Tarnwick kept running, found again (behind one RunningServer), with its
 * port, its remote console password, the maps it can change to and who plays. Who plays is
 * asked of its public status every two seconds, with each player's slot from the console's
 * `status` (asked by remote console when somebody comes or goes, since the engine prints such
 * a command in its console).
 */
class HostedServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedServer)
  public:
    /**
     * How to join the server from this computer: the client's start and its file, made when
     * the join starts (so as the player's profile then is); none: `unavailable` says why no
     * engine can.
     */
    struct Join {
        std::function<core::run_plan::RunPlan()> plan;
        QString unavailable;
    };
    /**
     * A claim on a port, held by a lock file of the user's from the check that the port is
     * free until the server has bound it, so that two Tarnwicks never start two servers on it.
     */
    using PortClaim = std::unique_ptr<QLockFile>;

    HostedServer(QString gameType, int port, Join join, std::unique_ptr<RunningServer> process,
                 SecretFiles& secrets, QObject* parent = nullptr);
    /**
     * A server that still runs and was not kept is stopped; its process goes once it ended,
     * and nothing waits for that.
     */
    ~HostedServer() override;

    const QString& gameType() const { return gameType_; }
    int port() const { return port_; }
    bool running() const;
    bool hasEnded() const { return ended_; }
    bool stopping() const;
    /** Whether it was asked to stop (by the player, or by Tarnwick's end): not on its own. */
    bool stopAsked() const { return stopAsked_; }
    /** Kept running for after Tarnwick ends. */
    bool kept() const { return kept_; }
    /** The server's process; 0 when it does not run. */
    std::int64_t processId() const;
    /** When the server started, in milliseconds since 1970. */
    std::int64_t startedAt() const { return startedAt_; }

    /**
     * Starts the server (or watches the one found), started at `startedAt`. `claim` is let go
     * once the server answers on its port, ends or had its time.
     */
    void begin(std::int64_t startedAt, PortClaim claim = {});
    /** Sends `quit`, and ends the process if it is still there after five seconds. */
    void stop();
    /** Leaves the server running when Tarnwick ends. */
    void keepRunning();
    /** Sends one line to the server's console, shown there first. */
    void send(const QString& line);

    /** The server's join and spectator passwords, masked wherever its console shows them. */
    void setJoinSecrets(std::vector<std::string> secrets);
    /** The remote console password Run gave the server; none leaves the console closed. */
    void giveRemoteConsole(std::string password);
    const std::string& rconPassword() const { return rconPassword_; }

    /** Whether the client can join it from here; else `whyNotJoinable` says why not. */
    bool joinable() const { return static_cast<bool>(join_.plan); }
    const QString& whyNotJoinable() const { return join_.unavailable; }
    /** Starts the client that joins the server; throws with why it cannot. */
    void join();

    /**
     * The addresses banned from the server, which Tarnwick keeps out while it runs it: a
     * player from one is kicked as soon as the console lists him, whatever the engine's own
     * address filter does.
     */
    const std::vector<std::string>& bans() const { return bans_; }
    /** Bans `ip` (the engine was told `sv addip` already) and kicks who plays from it. */
    void addBan(const std::string& ip);
    /** Lifts the ban: `sv removeip`, and no longer kept out. */
    void liftBan(const std::string& ip);
    /** The bans kept with a server found again. */
    void setBans(std::vector<std::string> bans);
    /** How long after a look at who plays, with bans kept, the console is asked again. */
    static constexpr int kBanLookMs = 3000;

    /** The maps the server can change to: the installation's. */
    void setMaps(QStringList maps);
    const QStringList& maps() const { return maps_; }
    /** What the server said of itself last; none before its first answer. */
    const std::optional<core::servers::Status>& status() const { return status_; }
    /** Who plays, with the slots the console gave (-1: not given yet). */
    const std::vector<core::servers::ConsolePlayer>& players() const { return players_; }

    static constexpr int kPlayerPollMs = 2000; ///< how often the server is asked who plays
    static constexpr int kBindWaitMs = 15000;  ///< how long a starting server holds its claim

  signals:
    void started();
    /** Lines of the server's console, as plain text. */
    void output(const QStringList& lines);
    /** The server ended, or could not start; `how` says which. */
    void ended(const QString& how);
    /** The public status, as the server answered it. */
    void statusRead(const core::servers::Status& status);
    void playersChanged();
    void mapsChanged();
    void remoteConsoleGiven();
    void bansChanged();

  private:
    void showLines(const QStringList& lines);
    void end(const QString& how);
    void askForPlayers();
    void readPlayers();
    void showPlayers(const core::servers::Status& status);
    void readSlots(const core::servers::ConsoleStatus& status);
    /** Asks the console who plays, with their addresses; false when it cannot be asked. */
    bool askSlots();

    QString gameType_;
    int port_;
    Join join_;
    SecretFiles& secrets_;
    std::unique_ptr<RunningServer> process_;
    bool ended_ = false;
    bool stopAsked_ = false;
    bool kept_ = false;
    std::int64_t startedAt_ = 0;
    PortClaim portClaim_;
    std::string rconPassword_;
    std::vector<std::string> joinSecrets_;
    std::vector<std::string> bans_;
    QElapsedTimer sinceSlotsAsked_; ///< since the last `status` asked; invalid: never
    QStringList maps_;
    std::optional<core::servers::Status> status_;
    QStringList playing_; ///< the names in the last status, to see who came and went
    std::map<std::string, core::servers::ConsolePlayer> slots_; ///< by plain name
    std::vector<core::servers::ConsolePlayer> players_;
    QTimer* playerPoll_;
    QUdpSocket* query_;
    RconClient* slotAsk_;
};
