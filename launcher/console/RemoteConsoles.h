#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#endif

#include <QString>

#include <map>
#include <memory>

class PasswordKeyring;
class RemoteConsoleWindow;

/**
 * The remote console windows, one a server: opening a server's console again shows the one
 * already open, with its password and its replies so far.
 */
class RemoteConsoles final {
  public:
    explicit RemoteConsoles(PasswordKeyring& keyring);
    ~RemoteConsoles();
    RemoteConsoles(const RemoteConsoles&) = delete;
    RemoteConsoles& operator=(const RemoteConsoles&) = delete;

    /** Shows the console of `server`, named `name` in its title. */
    RemoteConsoleWindow& open(const core::servers::ServerAddress& server, const QString& name);

  private:
    PasswordKeyring& keyring_;
    std::map<core::servers::ServerAddress, std::unique_ptr<RemoteConsoleWindow>> windows_;
};
