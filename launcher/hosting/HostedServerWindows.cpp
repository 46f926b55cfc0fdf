/*
 * Gives each server that HostedServers announces a window of its own, keyed by the server's
 * pointer. `showServer` runs on every `opened`, makes the window the first time and afterwards
 * only brings it forward. The windows are owned here but follow the life of their server, which
 * HostedServers owns: when a server is destroyed, its window is erased.
 */
#include "hosting/HostedServerWindows.h"

#include "hosting/HostedServerWindow.h"
#include "hosting/HostedServers.h"

#include "ui/handler.h"

#include <QMenu>

#include <vector>

HostedServerWindows::HostedServerWindows(HostedServers& servers) : servers_(servers) {
    connect(&servers, &HostedServers::opened, this, &HostedServerWindows::showServer);
}

HostedServerWindows::~HostedServerWindows() = default;

HostedServerWindow* HostedServerWindows::window(int port) const {
    const HostedServer* server = servers_.server(port);
    const auto found = windows_.find(server);
    return found == windows_.end() ? nullptr : found->second.get();
}

void HostedServerWindows::showServer(HostedServer* server) {
    if (!windows_.contains(server)) {
        // An ended server on the port whose window was closed makes way for the new one.
        std::vector<const HostedServer*> gone;
        // Collected first and discarded after the loop, because a discard destroys the server and
        // so erases its entry from `windows_`, the map being walked here.
        for (const auto& [shown, window] : windows_)
            if (shown->port() == server->port() && shown->hasEnded() && !window->isVisible())
                gone.push_back(shown);
        for (const HostedServer* shown : gone)
            servers_.discard(*shown); // its window goes with it
        windows_[server] = std::make_unique<HostedServerWindow>(*server);
        // By then the pointer serves only as a key; an entry left behind would match a later
        // server created at the same address.
        connect(server, &QObject::destroyed, this, [this, server] { windows_.erase(server); });
    }
    HostedServerWindow& window = *windows_[server];
    window.show();
    window.raise();
    window.activateWindow();
}

void addServerEntries(QMenu& menu, const std::vector<core::servers::KeptServer>& kept,
                      HostedServers& servers) {
    for (const core::servers::KeptServer& server : kept)
        QObject::connect(menu.addAction(QStringLiteral("Server on port %1: %2")
                                            .arg(server.port)
                                            .arg(QString::fromStdString(server.gameType))),
                         &QAction::triggered, &servers,
                         [&servers, server] { ui::guard([&] { servers.open(server); }); });
}
