#pragma once

#include "core/quake2/demos.h"
#include "core/quake2/engines.h"
#include "core/servers/address.h"
#include "core/servers/status.h"

#include <QString>

#include <optional>
#include <string>

class LauncherSettings;

/**
 * Joins a server from the Quake 2 folder the settings keep, with the engine chosen for it (a
 * game engine of the folder's when that is a dedicated server), as the player's profile, and
 * keeps it among the recent.
 */
class ServerJoiner final {
  public:
    explicit ServerJoiner(LauncherSettings& settings) : settings_(settings) {}

    /** Throws with why the server cannot be joined from here, before anything is asked. */
    void checkCanJoin(const std::optional<core::servers::Status>& status);
    /**
     * The password a server with `status` needs, asked of the player: empty when it needs
     * none, nullopt when the player cancelled.
     */
    static std::optional<std::string>
    askPassword(const core::servers::ServerAddress& address,
                const std::optional<core::servers::Status>& status);
    /** The same for a spectator's password (`needpass` bit 2). */
    static std::optional<std::string>
    askSpectatorPassword(const core::servers::ServerAddress& address,
                         const core::servers::Status& status);
    /**
     * Starts the game that joins `address`, as a spectator with `spectatorPassword` when one is
     * given; throws with why it cannot. A game installed nowhere here is joined only when the
     * player says so. Gives a line to show when the join went another way than chosen
     * (another engine, or not at all), else an empty one.
     */
    QString join(const core::servers::ServerAddress& address,
                 const std::optional<core::servers::Status>& status, const std::string& password,
                 const std::optional<std::string>& spectatorPassword = std::nullopt);

    /**
     * Plays the demo at `path`, which holds `demo`, with the engine that joins from the Quake 2
     * folder; copies it first where that engine finds it (the copy's path in `copiedTo`, when
     * one was made). Throws with why it cannot; gives a line as join() does.
     */
    QString playDemo(const std::string& path, const core::quake2::demos::Demo& demo,
                     std::string* copiedTo = nullptr);

  private:
    /** An engine's label as words in a sentence. */
    static QString inSentence(const std::string& label);
    /** The Quake 2 folder that joins a server with `status`; throws when there is none. */
    QString quake2Folder(const std::optional<core::servers::Status>& status);
    /** The engine that joins from `folder`: the chosen one, else (a dedicated server) a game's. */
    core::engines::Engine joiningEngine(const QString& folder, QString& note);

    LauncherSettings& settings_;
};
