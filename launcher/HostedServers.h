#pragma once

#include "core/run_plan.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class ServerWindow;

/**
 * The dedicated servers that Run started, each watched in its own Server window, one server a
 * port. Tarnwick asks before it stops one, and when it ends, whether to stop those still running.
 */
class HostedServers final {
  public:
    HostedServers();
    ~HostedServers();
    HostedServers(const HostedServers&) = delete;
    HostedServers& operator=(const HostedServers&) = delete;

    /**
     * Makes the port free for a new server before anything is written: our own server there
     * is stopped when the player agrees (false when not); another program's throws.
     */
    bool makeRoom(int port);
    /** Starts the planned server in a Server window titled with `gameType`; `game` is joined. */
    ServerWindow& start(const core::run_plan::RunPlan& plan, const QString& gameType,
                        const std::string& game, const QString& quake2Folder);
    /** Asks, for each server still running, whether to stop it or keep it when Tarnwick ends. */
    void askBeforeEnd();

    /** The window of the server on `port` that Run started last; null when none. */
    ServerWindow* window(int port) const;

  private:
    std::vector<std::unique_ptr<ServerWindow>> servers_;
};

/** Whether a UDP port can be bound on every address, as a server binds it. */
bool udpPortFree(int port);
