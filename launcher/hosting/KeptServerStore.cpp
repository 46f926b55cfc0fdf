#include "hosting/KeptServerStore.h"

#include "PasswordKeyring.h"

#include "../../ui/text.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/text_files.h"
#include "core/launch/launch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

using core::servers::KeptServer;

namespace {
constexpr std::size_t kMostStateBytes = core::servers::kMostKeptServersBytes;
const QString kStateFile = QString::fromLatin1(core::servers::kKeptServersFile);
} // namespace

KeptServerStore::KeptServerStore(QString folder, std::function<PasswordKeyring&()> keyring)
    : folder_(std::move(folder)), keyring_(std::move(keyring)) {}

QString KeptServerStore::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarnwick"));
}

QString KeptServerStore::newLog(int port) const {
    QDir().mkpath(folder_);
    return QDir(folder_).filePath(QString::fromStdString(
        core::servers::serverLogName(port, QDateTime::currentMSecsSinceEpoch())));
}

QString KeptServerStore::logPath(const KeptServer& server) const {
    return QDir(folder_).filePath(QString::fromStdString(server.logName));
}

std::string KeptServerStore::keyringKey(const KeptServer& server) {
    return "kept server " + std::to_string(server.port) + " " + std::to_string(server.processId);
}

std::vector<KeptServer> KeptServerStore::read() const {
    const std::string path = ui::pathText(QDir(folder_).filePath(kStateFile));
    if (!core::fileExists(path)) return {};
    try {
        return core::servers::readKeptServers(core::readFileStart(path, kMostStateBytes));
    } catch (const core::Error&) {
        return {}; // unreadable: nothing found again, as after a reboot
    }
}

void KeptServerStore::write(const std::vector<KeptServer>& servers) const {
    QDir().mkpath(folder_);
    const std::string text = core::servers::writeKeptServers(servers);
    core::File file = core::File::createForWriting(
        ui::pathText(QDir(folder_).filePath(kStateFile)), core::Links::Replace, true);
    file.write(text.data(), text.size());
    file.close();
}

void KeptServerStore::update(const std::function<void(std::vector<KeptServer>&)>& change) {
    QDir().mkpath(folder_);
    QLockFile lock(QDir(folder_).filePath(kStateFile + QStringLiteral(".lock")));
    lock.tryLock(2000); // a Tarnwick that hangs holding it does not stop this one
    std::vector<KeptServer> servers = read();
    const std::vector<KeptServer> before = servers;
    change(servers);
    if (servers == before) return;
    try {
        write(servers);
    } catch (const core::Error&) {
        return; // a full disk: the server runs on, only not found again
    }
    emit changed();
}

void KeptServerStore::remember(KeptServer server, const std::string& rconPassword) {
    server.rconPassword.clear();
    update([&](std::vector<KeptServer>& servers) {
        std::erase_if(servers, [&](const KeptServer& old) { // one that ended unseen
            if (old.port != server.port) return false;
            keyring_().remove(keyringKey(old));
            return true;
        });
        servers.push_back(server);
    });
    if (rconPassword.empty()) return;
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

void KeptServerStore::forget(std::int64_t processId) {
    update([&](std::vector<KeptServer>& servers) {
        std::erase_if(servers, [&](const KeptServer& server) {
            if (server.processId != processId) return false;
            keyring_().remove(keyringKey(server));
            return true;
        });
    });
}

std::vector<KeptServer> KeptServerStore::running() {
    std::vector<KeptServer> still;
    update([&](std::vector<KeptServer>& servers) {
        std::erase_if(servers, [&](const KeptServer& server) {
            // A reused process id has another start time: that process is never taken.
            // Nor a process of another user, another program, or one that leads no group.
            if (core::serverStartTime(server.processId, server.program) == server.startTime)
                return false;
            keyring_().remove(keyringKey(server));
            return true;
        });
        still = servers;
    });
    removeOldLogs(still);
    return still;
}

void KeptServerStore::removeOldLogs(const std::vector<KeptServer>& running) const {
    const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-kLogDays);
    const QFileInfoList logs = QDir(folder_).entryInfoList({QStringLiteral("server-*.log")},
                                                           QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& log : logs) {
        const std::string name = log.fileName().toStdString();
        if (!core::servers::isServerLogName(name) || log.lastModified().toUTC() > weekAgo)
            continue;
        if (std::ranges::any_of(running, [&](const KeptServer& s) { return s.logName == name; }))
            continue;
        QFile::remove(log.filePath());
    }
}

void KeptServerStore::password(const KeptServer& server, std::function<void(std::string)> done) {
    for (const KeptServer& entry : read())
        if (entry.processId == server.processId && !entry.rconPassword.empty())
            return done(entry.rconPassword);
    keyring_().read(keyringKey(server),
                    [done = std::move(done)](bool, std::optional<std::string> secret) {
                        done(secret.value_or(std::string()));
                    });
}
