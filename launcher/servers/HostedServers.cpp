/*
 * Starts dedicated servers and keeps a window for each, newest last. A start takes two calls:
 * makeRoom frees the port and returns a lock on it, then start hands that lock to the new server's
 * window. The windows belong to the list here and go with it, so askBeforeEnd has to run before
 * this object is destroyed if a server is to outlive it.
 */
#include "HostedServers.h"

#include "HostedServerWindow.h"
#include "SecretFiles.h"

#include "../../ui/application.h"
#include "../../ui/text.h"
#include "core/errors.h"
#include "core/quake2/engines.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"

#include <QUdpSocket>

// Expects a port that fits 16 bits, as the cast would cut a larger one. The probe's socket closes
// on return, so the answer holds for that moment only.
bool udpPortFree(int port) {
    QUdpSocket probe;
    // Not shared: on Windows a shared bind would succeed beside the server's socket.
    return probe.bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port),
                      QAbstractSocket::DontShareAddress);
}

HostedServers::HostedServers(SecretFiles& secrets) : secrets_(secrets) {}

HostedServers::~HostedServers() = default;

HostedServerWindow* HostedServers::window(int port) const {
    // Searched from the newest back, because the window of an ended server may still be open on
    // the same port.
    for (auto server = servers_.rbegin(); server != servers_.rend(); ++server)
        if ((*server)->port() == port) return server->get();
    return nullptr;
}

namespace {
QString portLockPath(int port) {
    return ui::runtimeFile(QStringLiteral("tarnwick-port-%1.lock").arg(port));
}
} // namespace

// Returns null when the user keeps the running server, which callers must take as a cancelled
// start; a port that cannot be had throws instead.
HostedServers::PortClaim HostedServers::makeRoom(int port) {
    if (HostedServerWindow* ours = window(port); ours && ours->running()) {
        if (!ui::Application::instance().askYesNo(
                QStringLiteral(
                    "A server is already running on port %1. Stop it and start the new one?")
                    .arg(port)))
            return nullptr;
        // Waits for the end, since a server still closing would hold its socket and make the port
        // look taken below.
        ours->stopAndWait();
    }
    // Locked before the port is probed, so two launchers cannot both find it free and go on.
    // tryLock(0) does not wait, and if the probe fails the lock is released as the claim goes out
    // of scope.
    auto claim = std::make_unique<QLockFile>(portLockPath(port));
    if (!claim->tryLock(0))
        throw core::Error("Another Tarnwick is starting a server on port " + std::to_string(port) +
                          ".");
    if (!udpPortFree(port))
        throw core::Error("Port " + std::to_string(port) + " is in use by another program.");
    return claim;
}

HostedServerWindow& HostedServers::start(const core::run_plan::RunPlan& plan,
                                         const QString& gameType, const std::string& game,
                                         const QString& quake2Folder, const std::string& password,
                                         PortClaim claim) {
    const std::string folder = ui::pathText(quake2Folder);
    // What the window needs to join its own server. A missing game engine or a failed plan only
    // leaves a reason in `unavailable`; the server starts all the same.
    HostedServerWindow::Join join;
    join.secrets = &secrets_;
    if (const auto client = core::servers::clientEngine(core::engines::enginesFor(folder))) {
        try { // the password goes into the join's own file, as for any server joined
            join.plan = core::servers::joinPlan(folder, *client, game,
                                                {"127.0.0.1", plan.serverPort}, password);
        } catch (const core::Error& error) {
            join.unavailable = QString::fromStdString(error.what());
        }
    } else {
        join.unavailable = QStringLiteral(
            "Only a dedicated server is known for this Quake 2 folder: choose a game engine in "
            "the Quake 2 picker to join.");
    }
    // Drops ended servers on this port whose windows are closed; one still on screen stays
    // readable. This comes before the new window is added, which would itself be neither running
    // nor visible yet.
    std::erase_if(servers_, [&](const auto& server) {
        return server->port() == plan.serverPort && !server->running() && !server->isVisible();
    });
    servers_.push_back(
        std::make_unique<HostedServerWindow>(gameType, plan.serverPort, std::move(join)));
    servers_.back()->giveRemoteConsole(plan.rconPassword);
    servers_.back()->start(plan.start, std::move(claim));
    // Comes after the start, because the process id is not there before it.
    secrets_.started(plan, servers_.back()->processId());
    return *servers_.back();
}

void HostedServers::askBeforeEnd() {
    for (const auto& server : servers_) {
        if (!server->running()) continue;
        // Yes changes nothing here, as the server is stopped later with its window; No marks it to
        // be left running.
        if (ui::Application::instance().askYesNo(
                QStringLiteral("The server on port %1 is still running. Stop it? No keeps it "
                               "running after Tarnwick ends.")
                    .arg(server->port())))
            continue; // stopped when its window goes
        server->keepRunning();
    }
}
