#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/kept_servers.h"
#endif

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PasswordKeyring;

/**
 * The dedicated servers this user's Tarnwicks started, in an owner-only state file: each is
 * remembered when it starts and forgotten when it ends in Tarnwick's sight, so that a server
 * kept past Tarnwick's end (or a Tarnwick that crashed) is found again by the next one. A
 * server is taken only while its process id still names the process that started then. Its
 * remote console password goes into the keyring, or where none answers, into the file; its
 * console into a log file beside it.
 */
class KeptServerStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptServerStore)
  public:
    /** Over the state `folder`; the keyring is asked for anew at each use (tests set theirs). */
    KeptServerStore(QString folder, std::function<PasswordKeyring&()> keyring);

    /** The user's own state folder for them. */
    static QString defaultFolder();

    /** The log file for a server about to start on `port`. */
    QString newLog(int port) const;
    /** The log file of a remembered server. */
    QString logPath(const core::servers::KeptServer& server) const;

    /** Remembers a server that started; its password goes to the keyring if one takes it. */
    void remember(core::servers::KeptServer server, const std::string& rconPassword);
    /** Forgets a server, with its password: it ended, or was stopped. */
    void forget(const core::servers::KeptServer& server);
    /** Keeps the bans of a remembered server, for a Tarnwick that finds it again. */
    void keepBans(const core::servers::KeptServer& server, const std::vector<std::string>& bans);
    /**
     * The remembered servers that still run: not those that ended, nor one whose id a later
     * process has. Only reads.
     */
    std::vector<core::servers::KeptServer> running() const;
    /**
     * Forgets the servers that ended, with their passwords, and removes the logs of servers
     * gone for a week: the file work off the window thread, then `done` on it.
     */
    void tidy(std::function<void()> done = {});
    /** Whether the remembered server still runs: its process, its start, its program. */
    static bool stillRuns(const core::servers::KeptServer& server);
    /** The server's remote console password, from the keyring or the file; "" when lost. */
    void password(const core::servers::KeptServer& server,
                  std::function<void(std::string password)> done);

    /** A server ended a week ago has its log removed. */
    static constexpr std::int64_t kLogDays = 7;

  signals:
    /** A server was remembered or forgotten. */
    void changed();

  private:
    void makeFolder() const;
    std::vector<core::servers::KeptServer> read() const;
    void write(const std::vector<core::servers::KeptServer>& servers) const;
    /** Reads, changes and writes the file under a lock, for two Tarnwicks at once. */
    void update(const std::function<void(std::vector<core::servers::KeptServer>&)>& change);
    /** The same, off the window thread too; whether the file changed. */
    bool
    updateFile(const std::function<void(std::vector<core::servers::KeptServer>&)>& change) const;
    /** Under the lock: forgets the servers that ended and removes old logs; those forgotten. */
    std::vector<core::servers::KeptServer> tidyFiles() const;
    void removeOldLogs(const std::vector<core::servers::KeptServer>& running) const;
    static std::string keyringKey(const core::servers::KeptServer& server);

    QString folder_;
    std::function<PasswordKeyring&()> keyring_;
};
