#pragma once

#include "core/quake2/engines.h"
#include "core/servers/address.h"
#include "core/servers/player_profile.h"
#include "core/servers/servers_view.h"
#include "core/settings/registry.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class PasswordKeyring;
class SecretFiles;

/**
 * The settings the windows read and write: the stored folders and engine, the store itself for
 * presets and the server lists, and the files with a password that the store lists. A refusal
 * of the store is shown in its own words.
 */
class LauncherSettings final {
  public:
    explicit LauncherSettings(std::unique_ptr<core::Registry> registry);
    ~LauncherSettings();
    LauncherSettings(const LauncherSettings&) = delete;
    LauncherSettings& operator=(const LauncherSettings&) = delete;

    /**
     * Reads a stored directory into a window's copy. When the store refuses, its message is
     * shown and the copy is kept; a value of another kind throws.
     */
    void readDirectory(const std::string& key, const std::string& valueName, QString& copy);
    /** Writes a stored directory; false (after the store's message) when refused. */
    bool writeDirectory(const std::string& key, const QString& folder);

    /**
     * The engine that Run starts for a Quake 2 folder: the one stored for it, else the folder's
     * own program. The choice is read quietly: a store that refuses gives the folder's own.
     */
    core::engines::Engine engineFor(const QString& quake2Folder);
    /** Stores the engine chosen in the Quake 2 picker; false when the store refuses. */
    bool writeEngine(const std::string& engine);

    /** The favourite servers, as kept now. */
    std::vector<core::servers::ServerAddress> favourites();
    bool isFavourite(const core::servers::ServerAddress& address);
    /** Adds or removes a favourite; a full list, or a refusal of the store, throws. */
    void changeFavourite(const core::servers::ServerAddress& address, bool add);
    /** The servers joined last, newest first. */
    std::vector<core::servers::ServerAddress> recentServers();
    /** Puts a joined server first among the recent ones; a refusal only loses that. */
    void addRecent(const core::servers::ServerAddress& joined);
    /** The masters and lists the Internet source asks; their defaults while none are kept. */
    std::vector<std::string> listSources();
    /** Keeps the masters and lists; a refusal of the store throws. */
    void saveListSources(const std::vector<std::string>& entries);

    /** How many minutes a wait for a free slot lasts. */
    int slotWaitMinutes();
    /** How many status requests the Servers window keeps in flight. */
    int queriesInFlight();
    void saveQueriesInFlight(int queries);
    /** Keeps them; a refusal of the store only loses that. */
    void saveSlotWaitMinutes(int minutes);

    /** The buddies looked for on the servers. */
    std::vector<std::string> buddies();
    /** Keeps the buddies; too many, or a refusal of the store, throws. */
    void saveBuddies(const std::vector<std::string>& buddies);
    /** The player's profile, which every join from the Servers window's side sets. */
    core::servers::PlayerProfile playerProfile();
    /** Keeps it; a problem of the profile, or a refusal of the store, throws. */
    void savePlayerProfile(const core::servers::PlayerProfile& profile);
    /** Whether the player's servers are watched: kept, else on once there is a buddy or a
     *  favourite. */
    bool watchFavourites();
    /** Keeps it; a refusal of the store only loses that. */
    void saveWatchFavourites(bool watch);
    /** Whether closing the main window leaves Tarnwick in the tray, watching. */
    bool keepInTray();
    void saveKeepInTray(bool keep);

    /** How the Servers window was left, with `sources` and `columns` in it. */
    core::servers::ServersView serversView(int sources, int columns);
    /** Keeps it; a refusal of the store only loses that. */
    void saveServersView(const core::servers::ServersView& view);
    /** The Demos window's view: its sort, filter, columns and place. */
    core::servers::ServersView demosView(int columns);
    void saveDemosView(const core::servers::ServersView& view);

    /** The settings store, for the presets. */
    core::Registry& registry() const { return *registry_; }
    /** The files with a password in them, removed when their game has ended. */
    SecretFiles& secretFiles() const { return *secretFiles_; }
    /** Where remembered passwords are kept: the desktop's keyring, never these settings. */
    PasswordKeyring& keyring() const;
    /** Another keyring, for tests. */
    void setKeyring(std::unique_ptr<PasswordKeyring> keyring);

  private:
    /** Shows the store's refusal and gives false. */
    bool refused() const;

    std::unique_ptr<core::Registry> registry_;
    std::unique_ptr<SecretFiles> secretFiles_;
    mutable std::unique_ptr<PasswordKeyring> keyring_;
};
