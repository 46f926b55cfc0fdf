/*
 * Keeps the user's started servers in one state file and their remote console passwords in the
 * keyring, with the file as fallback. The object holds no list of its own: remember, forget and
 * keepBans go through update, which has updateFile read the file afresh under a lock, change the
 * list and write it back, and then emits `changed` if that was done. Readers filter the list by
 * stillRuns, as entries of ended servers stay until something removes them. tidy does its file
 * work on a second store and returns to this one for the keyring and the signal.
 */
#include "hosting/KeptServerStore.h"

#include "PasswordKeyring.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/text_files.h"
#include "core/launch/launch.h"
#include "ui/background.h"
#include "ui/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

using core::servers::KeptServer;

namespace {
constexpr std::size_t kMostStateBytes = core::servers::kMostKeptServersBytes;
// remember, forget and keepBans wait for the lock on the calling thread, so this is also about the
// longest another Tarnwick can hold them up there.
constexpr int kLockWaitMs = 2000;
const QString kStateFile = QString::fromLatin1(core::servers::kKeptServersFile);
} // namespace

KeptServerStore::KeptServerStore(QString folder, std::function<PasswordKeyring&()> keyring)
    : folder_(std::move(folder)), keyring_(std::move(keyring)) {}

QString KeptServerStore::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarnwick"));
}

void KeptServerStore::makeFolder() const {
    // Its logs and state name the player's servers: the folder is the user's alone, even one
    // an earlier Tarnwick made readable by everyone.
    QDir().mkpath(folder_);
    // Set at each call, not only when the folder is new, which is what tightens an existing one.
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString KeptServerStore::newLog(int port) const {
    // The folder has to be there before the server starts, since the log is opened by whoever
    // writes it; only the path is made here, not the file.
    makeFolder();
    return QDir(folder_).filePath(QString::fromStdString(
        core::servers::serverLogName(port, QDateTime::currentMSecsSinceEpoch())));
}

QString KeptServerStore::logPath(const KeptServer& server) const {
    return QDir(folder_).filePath(QString::fromStdString(server.logName));
}

// Port and process id together name the password: port 27500 and process 4242 give "kept server
// 27500 4242". Writing, reading and removing must build the same text, so another format would
// leave stored passwords unfound.
std::string KeptServerStore::keyringKey(const KeptServer& server) {
    return "kept server " + std::to_string(server.port) + " " + std::to_string(server.processId);
}

std::vector<KeptServer> KeptServerStore::read() const {
    const std::string path = ui::pathText(QDir(folder_).filePath(kStateFile));
    if (!core::fileExists(path)) return {};
    try {
        return core::servers::readKeptServers(core::readFileStart(path, kMostStateBytes));
    } catch (const core::Error&) {
        // The next change starts from this empty list too, and so replaces the unreadable file.
        return {}; // unreadable: nothing found again, as after a reboot
    }
}

// A core::Error from here is caught by updateFile, which reports the file as unchanged.
void KeptServerStore::write(const std::vector<KeptServer>& servers) const {
    makeFolder();
    const std::string text = core::servers::writeKeptServers(servers);
    core::File file = core::File::createForWriting(ui::pathText(QDir(folder_).filePath(kStateFile)),
                                                   core::Links::Replace, true);
    file.write(text.data(), text.size());
    file.close();
}

// The lock lasts until this returns and so covers reading, changing and writing; otherwise two
// Tarnwicks could read the same list and the later write would lose the other's entry. `change`
// must not call update itself: QLockFile is not recursive, so the inner call would wait out its
// two seconds, and the outer write would then undo its work.
bool KeptServerStore::updateFile(
    const std::function<void(std::vector<KeptServer>&)>& change) const {
    // The lock file lies in this folder, so the folder comes first.
    makeFolder();
    QLockFile lock(QDir(folder_).filePath(kStateFile + QStringLiteral(".lock")));
    lock.tryLock(kLockWaitMs); // a Tarnwick that hangs holding it does not stop this one
    std::vector<KeptServer> servers = read();
    const std::vector<KeptServer> before = servers;
    change(servers);
    // A change that alters nothing costs no write and, through update, no signal.
    if (servers == before) return false;
    try {
        write(servers);
    } catch (const core::Error&) {
        return false; // a full disk: the server runs on, only not found again
    }
    return true;
}

void KeptServerStore::update(const std::function<void(std::vector<KeptServer>&)>& change) {
    if (updateFile(change)) emit changed();
}

void KeptServerStore::remember(KeptServer server, const std::string& rconPassword) {
    // The password must not reach the file unless the keyring turns it down below.
    server.rconPassword.clear();
    update([&](std::vector<KeptServer>& servers) {
        // Two servers cannot hold one port, so an older entry with this port is stale and goes
        // with its password. This comes before the new password is written: an old entry with the
        // same port and process id has the same key.
        std::erase_if(servers, [&](const KeptServer& old) { // one that ended unseen
            if (old.port != server.port) return false;
            keyring_().remove(keyringKey(old));
            return true;
        });
        servers.push_back(server);
    });
    if (rconPassword.empty()) return;
    // The keyring may answer after this store is gone, so the callback holds a guarded pointer,
    // not `this`.
    QPointer<KeptServerStore> alive(this);
    keyring_().write(keyringKey(server), rconPassword, [alive, server, rconPassword](bool kept) {
        if (kept || !alive) return;
        // No keyring: the owner-only file holds it, so the server can still be reached.
        alive->update([&](std::vector<KeptServer>& servers) {
            for (KeptServer& entry : servers)
                if (entry.processId == server.processId) entry.rconPassword = rconPassword;
        });
    });
}

void KeptServerStore::forget(const KeptServer& server) {
    // Its password goes even where a tidy forgot the entry first.
    keyring_().remove(keyringKey(server));
    update([&](std::vector<KeptServer>& servers) {
        std::erase_if(servers,
                      [&](const KeptServer& entry) { return entry.processId == server.processId; });
    });
}

// With no matching entry, or with the same bans as before, the file is left as it is.
void KeptServerStore::keepBans(const KeptServer& server, const std::vector<std::string>& bans) {
    update([&](std::vector<KeptServer>& servers) {
        for (KeptServer& entry : servers)
            if (entry.processId == server.processId && entry.port == server.port) entry.bans = bans;
    });
}

// A reused process id has another start time: that process is never taken. Nor a process of
// another user, another program, or one that leads no group.
bool KeptServerStore::stillRuns(const KeptServer& server) {
    return core::serverStartTime(server.processId, server.program) == server.startTime;
}

std::vector<KeptServer> KeptServerStore::running() const {
    // Ended servers are left out of the result only; their entries stay in the file for tidy,
    // which also needs them to find their passwords.
    std::vector<KeptServer> servers = read();
    std::erase_if(servers, [](const KeptServer& server) { return !stillRuns(server); });
    return servers;
}

// Runs on a store whose `keyring_` is empty, where calling it would throw, so nothing here may
// touch the keyring. The ended servers are returned instead, for tidy to remove their passwords.
std::vector<KeptServer> KeptServerStore::tidyFiles() const {
    std::vector<KeptServer> ended;
    std::vector<KeptServer> still;
    updateFile([&](std::vector<KeptServer>& servers) {
        for (const KeptServer& server : servers)
            (stillRuns(server) ? still : ended).push_back(server);
        // The order is kept, so when no server has ended the list equals the one read and is not
        // written.
        servers = still;
    });
    removeOldLogs(still);
    return ended;
}

void KeptServerStore::tidy(std::function<void()> done) {
    // The work has a store of its own over the folder: this one may go while it runs.
    ui::runThenCallback(
        this, [folder = folder_] { return KeptServerStore(folder, {}).tidyFiles(); },
        [this, done](const std::optional<std::vector<KeptServer>>& ended) {
            // Without a result nothing is removed and nothing signalled, but `done` is still
            // called.
            for (const KeptServer& server : ended.value_or(std::vector<KeptServer>()))
                keyring_().remove(keyringKey(server));
            if (ended && !ended->empty()) emit changed();
            if (done) done();
        });
}

// Age is counted from the last write, not from the server's end: a log last written eight days ago
// goes, one of six days stays. A quiet server may not have written for longer than that, so logs
// named by `running` are kept whatever their age.
void KeptServerStore::removeOldLogs(const std::vector<KeptServer>& running) const {
    const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-kLogDays);
    const QFileInfoList logs = QDir(folder_).entryInfoList({QStringLiteral("server-*.log")},
                                                           QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& log : logs) {
        const std::string name = log.fileName().toStdString();
        // The wildcard above is looser than the names newLog gives, so the name is checked again
        // before anything is deleted.
        if (!core::servers::isServerLogName(name) || log.lastModified().toUTC() > weekAgo) continue;
        if (std::ranges::any_of(running, [&](const KeptServer& s) { return s.logName == name; }))
            continue;
        QFile::remove(log.filePath());
    }
}

// The file is asked first, as it holds a password only where the keyring did not take it. In that
// case `done` is called before this returns; otherwise the keyring's answer calls it, with an
// empty text if there is no secret.
void KeptServerStore::password(const KeptServer& server, std::function<void(std::string)> done) {
    for (const KeptServer& entry : read())
        if (entry.processId == server.processId && !entry.rconPassword.empty())
            return done(entry.rconPassword);
    keyring_().read(keyringKey(server),
                    [done = std::move(done)](bool, std::optional<std::string> secret) {
                        done(secret.value_or(std::string()));
                    });
}
