/*
 * Makes a server's console window at its first opening, keeps it by address, and brings it to the
 * front each time.
 */
#include "console/RemoteConsoles.h"

#include "console/RemoteConsoleWindow.h"

RemoteConsoles::RemoteConsoles(PasswordKeyring& keyring) : keyring_(keyring) {}

RemoteConsoles::~RemoteConsoles() = default;

RemoteConsoleWindow& RemoteConsoles::open(const core::servers::ServerAddress& server,
                                          const QString& name) {
    // An address not seen before gets a null entry here, which the next line fills.
    auto& window = windows_[server];
    if (!window) window = std::make_unique<RemoteConsoleWindow>(server, name, keyring_);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}
