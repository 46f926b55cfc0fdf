#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/kept_servers.h"
#endif

#include <QObject>

#include <map>
#include <memory>
#include <vector>

class HostedServer;
class HostedServerWindow;
class HostedServers;
class QMenu;

/**
 * The Server windows, one a hosted server: each server started or opened is shown in its own,
 * brought to the front when opened again. A server that has ended goes, with its window,
 * once another takes its port while its window is closed.
 */
class HostedServerWindows final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedServerWindows)
  public:
    explicit HostedServerWindows(HostedServers& servers);
    ~HostedServerWindows() override;

    /** The window of the server on `port` started or opened last; null when none. */
    HostedServerWindow* window(int port) const;

  private:
    void showServer(HostedServer* server);

    HostedServers& servers_;
    std::map<const HostedServer*, std::unique_ptr<HostedServerWindow>> windows_;
};

/**
 * Adds to `menu` an entry "Server on port N: <game type>" for each of `kept` (the servers of
 * this computer), which opens its Server window.
 */
void addServerEntries(QMenu& menu, const std::vector<core::servers::KeptServer>& kept,
                      HostedServers& servers);
