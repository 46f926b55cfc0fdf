#pragma once

#include "hosting/HostedServer.h"

#include "core/launch/run_plan.h"
#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#include "core/servers/kept_servers.h"
#include "core/servers/player_profile.h"
#endif

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTimer;
class SecretFiles;
class KeptServerStore;

/**
 * The dedicated servers on this computer: those Run started, one server a port, and those an
 * earlier Tarnwick kept running, found again when their window is opened. Tarnwick asks
 * before it stops one, and when it ends, whether to stop those still running. A Server window
 * shows each; this service owns the servers, never a window.
 */
class HostedServers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedServers)
  public:
    using PortClaim = HostedServer::PortClaim;

    /** `store` remembers the servers started, so that a later Tarnwick finds them again. */
    HostedServers(SecretFiles& secrets, std::unique_ptr<KeptServerStore> store);
    ~HostedServers() override;

    /**
     * Makes the port free for a new server, then calls `then` with the claim on it: our own
     * server there, or one an earlier Tarnwick kept, is stopped first when the player agrees
     * (else `then` is never called). Another program's port, or a server another Tarnwick is
     * starting there, throws core::Error; found only after a server has stopped, it is shown.
     */
    void makeRoom(int port, std::function<void(PortClaim)> then);
    /** Whether a server on `port` is being stopped to make room for a new one. */
    bool makingRoom(int port) const { return makingRoom_.contains(port); }
    /**
     * Starts the planned server, titled with `gameType`; joining it plays `game` with the
     * server's `password`.
     */
    HostedServer& start(const core::run_plan::RunPlan& plan, const QString& gameType,
                        const std::string& game, const QString& quake2Folder,
                        const std::string& password = {}, PortClaim claim = {});
    /**
     * Asks, for each server still running, whether to stop it or keep it when Tarnwick ends;
     * false when the player cancelled the end (every server then as it was).
     */
    bool askBeforeEnd();
    /** Stops every server still running that is not kept; `done` once they all have ended. */
    void endAll(std::function<void()> done);

    /** The server on `port` that was started or opened last; null when none. */
    HostedServer* server(int port) const;
    /** Forgets a server that has ended, once nothing shows it any more. */
    void discard(const HostedServer& server);

    /** The servers on this computer that Tarnwick started and that still run. */
    std::vector<core::servers::KeptServer> thisComputer() const;
    /** Their addresses, as the Servers window asks them. */
    std::vector<core::servers::ServerAddress> addresses() const;
    /**
     * Opens the server at `address` when it is one of those, a loopback address (see
     * `opened`); false when it is not.
     */
    bool open(const core::servers::ServerAddress& address);
    /** Opens a server on this computer: ours, or a kept one found anew. */
    HostedServer& open(const core::servers::KeptServer& server);
    KeptServerStore& store() const { return *store_; }
    /**
     * Watches the servers an earlier Tarnwick kept running that no window shows, so that one
     * that ends on its own is told (`endedOnItsOwn`) within seconds, whatever window is open.
     */
    void watchKept();
    static constexpr int kKeptLookMs = 2000;
    /** Where a kept server's join finds the Quake 2 folder. */
    void setQuake2Folder(std::function<QString()> folder) { quake2Folder_ = std::move(folder); }
    /** Where the joins of servers started from now on read the player's profile. */
    void setPlayerProfile(std::function<core::servers::PlayerProfile()> profile) {
        playerProfile_ = std::move(profile);
    }

  signals:
    /** A server was started or opened: its window is to be shown. */
    void opened(HostedServer* server);
    /** A server ended on its own: nobody asked it to stop. */
    void endedOnItsOwn(int port, const QString& gameType);

  private:
    /** The rest of makeRoom, once no server of ours runs on the port. */
    void claimPort(int port, const std::function<void(PortClaim)>& then);
    /** Stops a kept server that no window shows; `done` once it has ended. */
    void stopKept(const core::servers::KeptServer& server, std::function<void()> done);
    /** How a kept server found again is joined: the game it says it plays, its password asked. */
    HostedServer::Join keptJoin(int port, std::shared_ptr<HostedServer*> server) const;
    /** Keeps the server's bans with its entry whenever they change. */
    void keepBans(HostedServer& server, const core::servers::KeptServer& kept);
    /** Reads the maps of the installation as `program` plays `game`, off the window thread, for
     *  the server to change to. */
    void readMaps(HostedServer& server, const QString& quake2Folder, const std::string& game,
                  const std::string& program);
    /** Keeps a new server, told when it ends on its own. */
    HostedServer& keep(std::unique_ptr<HostedServer> server);

    SecretFiles& secrets_;
    std::unique_ptr<KeptServerStore> store_;
    std::vector<std::unique_ptr<HostedServer>> servers_;
    std::set<int> makingRoom_; ///< ports whose server is being stopped for a new one
    std::function<QString()> quake2Folder_;
    std::vector<core::servers::KeptServer> unshown_; ///< kept servers no HostedServer holds
    std::set<std::int64_t> stoppingKept_;            ///< their processes the player stops
    QTimer* keptLook_ = nullptr;
    bool watchingKept_ = false; ///< watchKept was asked for
    /** Looks whether an unshown kept server has ended: told, and forgotten. */
    void lookAtKept();
    std::function<core::servers::PlayerProfile()> playerProfile_ = [] {
        return core::servers::PlayerProfile{};
    };
};

/** Whether a UDP port can be bound on every address, as a server binds it. */
bool udpPortFree(int port);
