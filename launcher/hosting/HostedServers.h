#pragma once

#include "core/launch/run_plan.h"

#include <QLockFile>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class SecretFiles;
class HostedServerWindow;
class KeptServerStore;
namespace core::servers {
struct KeptServer;
}

/**
 * The dedicated servers that Run started, each watched in its own Server window, one server a
 * port. Tarnwick asks before it stops one, and when it ends, whether to stop those still running.
 */
class HostedServers final {
  public:
    /** `kept` remembers the servers started, so that a later Tarnwick finds them again. */
    HostedServers(SecretFiles& secrets, std::unique_ptr<KeptServerStore> kept);
    ~HostedServers();
    HostedServers(const HostedServers&) = delete;
    HostedServers& operator=(const HostedServers&) = delete;

    /**
     * A claim on a port, held by a lock file of the user's from the check that the port is
     * free until the server has bound it, so that two Tarnwicks never start two servers on it.
     */
    using PortClaim = std::unique_ptr<QLockFile>;
    /**
     * Makes the port free for a new server before anything is written: our own server there,
     * or one an earlier Tarnwick kept, is stopped when the player agrees (null when not);
     * another program's, or a server another Tarnwick is starting there, throws.
     */
    PortClaim makeRoom(int port);
    /**
     * Starts the planned server in a Server window titled with `gameType`; joining it plays
     * `game` with the server's `password`.
     */
    HostedServerWindow& start(const core::run_plan::RunPlan& plan, const QString& gameType,
                              const std::string& game, const QString& quake2Folder,
                              const std::string& password = {}, PortClaim claim = {});
    /** Asks, for each server still running, whether to stop it or keep it when Tarnwick ends. */
    void askBeforeEnd();

    /** The window of the server on `port` that Run started last; null when none. */
    HostedServerWindow* window(int port) const;

    /** The servers on this computer that Tarnwick started and that still run. */
    std::vector<core::servers::KeptServer> thisComputer() const;
    /** Shows the Server window of a server on this computer; a kept one's is opened anew. */
    HostedServerWindow& open(const core::servers::KeptServer& server);
    KeptServerStore& kept() const { return *kept_; }

  private:
    /** Stops a kept server that has no window here, waiting for its end. */
    void stopKept(const core::servers::KeptServer& server);
    /** Forgets the window's server when it ends. */
    void forgetAtEnd(HostedServerWindow& window, std::int64_t processId);

    SecretFiles& secrets_;
    std::unique_ptr<KeptServerStore> kept_;
    std::vector<std::unique_ptr<HostedServerWindow>> servers_;
};

/** Whether a UDP port can be bound on every address, as a server binds it. */
bool udpPortFree(int port);
