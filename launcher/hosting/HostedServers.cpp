/*
 * Starts, finds again, watches and stops the game servers on this computer. A new server goes
 * through `makeRoom`, which frees and locks its port, then `start`, which takes that lock, runs
 * the process and records it in the store; `open` builds the same kind of HostedServer around a
 * process already recorded. Both pass through `keep`, announce the server with `opened` and only
 * then begin it. Recorded servers that no HostedServer holds are polled by a timer instead. Much
 * of the work finishes later in callbacks, so ports and process ids being stopped are noted in
 * sets meanwhile.
 */
#include "hosting/HostedServers.h"

#include "SecretFiles.h"
#include "hosting/KeptServerHandle.h"
#include "hosting/KeptServerStore.h"
#include "hosting/ServerProcess.h"

#include "core/errors.h"
#include "core/launch/launch.h"
#include "core/quake2/engines.h"
#include "core/quake2/installation.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "ui/application.h"
#include "ui/background.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <filesystem>

using core::servers::KeptServer;

// The probe's socket closes on return, so the answer holds only for this moment and the port is
// not reserved.
bool udpPortFree(int port) {
    QUdpSocket probe;
    // Not shared: on Windows a shared bind would succeed beside the server's socket.
    return probe.bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port),
                      QAbstractSocket::DontShareAddress);
}

namespace {
constexpr int kKeyringWaitMs = 2000; // how long a stop waits for the keyring's password

QString portLockPath(int port) {
    return ui::runtimeFile(QStringLiteral("tarnwick-port-%1.lock").arg(port));
}

bool askToStop(int port) {
    return ui::Application::instance().askYesNo(
        QStringLiteral("A server is already running on port %1. Stop it and start the new one?")
            .arg(port));
}

void checkPortFree(int port) {
    if (!udpPortFree(port))
        throw core::Error("Port " + std::to_string(port) + " is in use by another program.");
}
} // namespace

HostedServers::HostedServers(SecretFiles& secrets, std::unique_ptr<KeptServerStore> store)
    : secrets_(secrets), store_(std::move(store)), keptLook_(new QTimer(this)) {
    keptLook_->setInterval(kKeptLookMs);
    connect(keptLook_, &QTimer::timeout, this, &HostedServers::lookAtKept);
    // Changes in the store count only once `watchKept` has been called from outside; until then
    // nothing is polled.
    connect(store_.get(), &KeptServerStore::changed, this, [this] {
        if (watchingKept_) watchKept();
    });
}

void HostedServers::watchKept() {
    unshown_ = thisComputer();
    // A server a HostedServer holds (ours, or opened) tells its end itself.
    std::erase_if(unshown_, [this](const KeptServer& kept) {
        return server(kept.port) || stoppingKept_.contains(kept.processId);
    });
    watchingKept_ = true; // looked at again whenever the kept servers change
    if (unshown_.empty())
        keptLook_->stop();
    else if (!keptLook_->isActive())
        keptLook_->start();
}

void HostedServers::lookAtKept() {
    std::vector<KeptServer> ended;
    std::erase_if(unshown_, [&](const KeptServer& kept) {
        // Checked before the process itself, so a server opened or being stopped since the last
        // look leaves the list without being told as ended on its own.
        if (server(kept.port) || stoppingKept_.contains(kept.processId)) return true;
        if (KeptServerStore::stillRuns(kept)) return false;
        ended.push_back(kept);
        return true;
    });
    if (unshown_.empty()) keptLook_->stop();
    // Told and forgotten only after the walk over `unshown_` is done, since a `changed` from the
    // store runs `watchKept`, which replaces that list.
    for (const KeptServer& kept : ended) {
        emit endedOnItsOwn(kept.port, QString::fromStdString(kept.gameType));
        store_->forget(kept);
    }
}

HostedServers::~HostedServers() = default;

// Searches from the newest back, because ended servers stay in `servers_` until discarded and
// several can have the same port. With an ended server and a later running one on port 27910, the
// running one is returned.
HostedServer* HostedServers::server(int port) const {
    for (auto server = servers_.rbegin(); server != servers_.rend(); ++server)
        if ((*server)->port() == port) return server->get();
    return nullptr;
}

// Destroys the server only if it has ended; for one still running this does nothing. References
// and pointers to it are invalid afterwards.
void HostedServers::discard(const HostedServer& server) {
    std::erase_if(servers_,
                  [&](const auto& held) { return held.get() == &server && held->hasEnded(); });
}

// Returns before the port is free when a server has to stop first: the rest then runs from its
// `ended`. A server of ours that has already ended needs no question and goes straight to
// `claimPort`.
void HostedServers::makeRoom(int port, std::function<void(PortClaim)> then) {
    HostedServer* ours = server(port);
    if (!ours || !ours->running()) return claimPort(port, then);
    if (!askToStop(port)) return;
    makingRoom_.insert(port);
    // Connected before `stop`, so that the end cannot be missed. The slot that makes the store
    // forget this server was connected earlier, in `start` or `open`, and so runs before this one.
    // The guard is needed because `claimPort` may throw, and here no caller of `makeRoom` is left
    // to catch it.
    connect(
        ours, &HostedServer::ended, this,
        [this, port, then] {
            makingRoom_.erase(port);
            ui::guard([&] { claimPort(port, then); });
        },
        Qt::SingleShotConnection);
    ours->stop();
}

void HostedServers::claimPort(int port, const std::function<void(PortClaim)>& then) {
    const QString lock = portLockPath(port);
    if (lock.isEmpty())
        throw core::Error("There is no folder of your own for the lock of the server's port: "
                          "the runtime folder and the temporary folder's are another user's");
    // The claim can only be moved, while a std::function must be copyable, so the callback below
    // shares it through a pointer. The lock is held while the question is open and while the old
    // server stops; a "no" drops the last pointer and thereby releases it.
    auto claim = std::make_shared<PortClaim>(std::make_unique<QLockFile>(lock));
    // With a wait of 0 a lock held elsewhere fails at once instead of blocking the window.
    if (!(*claim)->tryLock(0))
        throw core::Error("Another Tarnwick is starting a server on port " + std::to_string(port) +
                          ".");
    // A server an earlier Tarnwick kept running there.
    const std::vector<KeptServer> running = thisComputer();
    const auto kept = std::ranges::find(running, port, &KeptServer::port);
    if (kept == running.end()) {
        checkPortFree(port);
        return then(std::move(*claim));
    }
    if (!askToStop(port)) return;
    makingRoom_.insert(port);
    stopKept(*kept, [this, port, then, claim] {
        makingRoom_.erase(port);
        ui::guard([&] {
            // Looked at again after the stop, as another program may hold the port too or have
            // taken it meanwhile.
            checkPortFree(port);
            then(std::move(*claim));
        });
    });
}

void HostedServers::stopKept(const KeptServer& server, std::function<void()> done) {
    stoppingKept_.insert(server.processId); // asked to stop: not told as ended on its own
    // This handle is never begun, so its log is not followed; its `stop` starts the poll that
    // notices the end. It deletes itself by `deleteLater` because it is still emitting `ended`
    // when the slot runs.
    auto* watch = new KeptServerHandle(server, store_->logPath(server), this);
    connect(watch, &RunningServer::ended, this, [this, watch, server, done] {
        store_->forget(server);
        watch->deleteLater();
        done();
    });
    // By `quit` with the password (the keyring answers by the event loop, or not in time),
    // else ended after five seconds.
    auto stop = [watch = QPointer<KeptServerHandle>(watch)](const std::string& password) {
        if (!watch || watch->stopping()) return;
        watch->setPassword(password);
        watch->stop();
    };
    QTimer::singleShot(kKeyringWaitMs, watch, [stop] { stop({}); });
    store_->password(server, stop);
}

// The order matters: the server is kept and announced before it begins, and recorded only after,
// since its process id exists only then. A folder from which the player cannot join does not
// prevent the start; it only fills `join.unavailable`.
HostedServer& HostedServers::start(const core::run_plan::RunPlan& plan, const QString& gameType,
                                   const std::string& game, const QString& quake2Folder,
                                   const std::string& password, PortClaim claim) {
    const std::string folder = ui::pathText(quake2Folder);
    HostedServer::Join join;
    if (const auto client = core::engines::clientEngine(core::engines::enginesFor(folder))) {
        // The password goes into the join's own file, as for any server joined; one that
        // cannot is told now, the profile's lines when the player joins.
        const core::servers::ServerAddress address{"127.0.0.1", plan.serverPort};
        try {
            // A trial whose result is dropped: it brings out an error now. The plan for playing is
            // made anew at each join, so that it reads the profile as it is then.
            core::servers::joinPlan(folder, *client, game, address, password);
            join.plan = [folder, client = *client, game, address, password,
                         profile = playerProfile_] {
                return core::servers::joinPlan(folder, client, game, address, password,
                                               std::nullopt, profile());
            };
        } catch (const core::Error& error) {
            join.unavailable = QString::fromStdString(error.what());
        }
    } else {
        join.unavailable = QStringLiteral(
            "Only a dedicated server is known for this Quake 2 folder: choose a game engine in "
            "the Quake 2 picker to join.");
    }
    const QString log = store_->newLog(plan.serverPort);
    auto process = std::make_unique<ServerProcess>(plan.start, log);
    process->setConsoleSecrets({plan.rconPassword, password});
    auto hosted = std::make_unique<HostedServer>(gameType, plan.serverPort, std::move(join),
                                                 std::move(process), secrets_);
    HostedServer& server = keep(std::move(hosted));
    server.setJoinSecrets({password});
    server.giveRemoteConsole(plan.rconPassword);
    readMaps(server, quake2Folder, game, plan.start.program);
    // Before `begin`, so that the window is already there for what the server reports from its
    // first moment.
    emit opened(&server);
    server.begin(QDateTime::currentMSecsSinceEpoch(), std::move(claim));
    const std::int64_t processId = server.processId();
    secrets_.started(plan, processId);
    // The start time goes with the process id because the system gives ids out again; the pair
    // tells this server from a later process. Without a start time the server runs but is not
    // recorded, so a later Tarnwick will not find it.
    if (const auto startTime = core::processStartTime(processId)) {
        KeptServer kept;
        kept.port = plan.serverPort;
        kept.processId = processId;
        kept.startTime = *startTime;
        kept.startedAt = server.startedAt();
        kept.gameType = gameType.toStdString();
        // Only the file names of the log and the program are recorded, not their folders.
        kept.logName = QFileInfo(log).fileName().toStdString();
        kept.program = std::filesystem::path(plan.start.program).filename().string();
        store_->remember(kept, plan.rconPassword);
        connect(&server, &HostedServer::ended, store_.get(),
                [store = store_.get(), kept] { store->forget(kept); });
        keepBans(server, kept);
    }
    return server;
}

// The work in the background uses copies and touches no member, as it runs beside the window
// thread. The second callback has the server as its context and sets the list there; when no
// result came, the list is empty.
void HostedServers::readMaps(HostedServer& server, const QString& quake2Folder,
                             const std::string& game, const std::string& program) {
    ui::runThenCallback(
        &server,
        [folder = ui::pathText(quake2Folder), game, program] {
            // The maps as the engine that runs the server finds them, its home's too.
            core::quake2::Installation installation{folder, {}, core::quake2::gameFolderName(game)};
            // The engine is matched by its program path; if none matches, the installation keeps
            // its default engine.
            for (const auto& engine : core::engines::enginesFor(folder))
                if (engine.program == program) installation.engine = engine;
            return core::quake2::maps(installation).names;
        },
        [server = &server](const std::optional<std::set<std::string>>& names) {
            QStringList maps;
            for (const std::string& map : names.value_or(std::set<std::string>()))
                maps << QString::fromStdString(map);
            server->setMaps(maps);
        });
}

// The join has to exist before the HostedServer it belongs to, so it gets a shared holder that
// `open` fills once the server is made. The folder and engine are settled here, when the server is
// opened; its status is read only when the player joins.
HostedServer::Join HostedServers::keptJoin(int port, std::shared_ptr<HostedServer*> server) const {
    HostedServer::Join join;
    const std::string folder = quake2Folder_ ? ui::pathText(quake2Folder_()) : std::string();
    const auto client = folder.empty()
                            ? std::nullopt
                            : core::engines::clientEngine(core::engines::enginesFor(folder));
    if (!client) {
        join.unavailable = QStringLiteral(
            "Only a dedicated server is known for this Quake 2 folder: choose a game engine in "
            "the Quake 2 picker to join.");
        return join;
    }
    // The game and whether it needs a password come from what the server says of itself; its
    // join password is not kept with a kept server, so the player gives it.
    join.plan = [folder, client = *client, port, server, profile = playerProfile_] {
        // A holder still empty counts the same as a server that has not answered.
        const auto& status = *server ? (*server)->status() : std::nullopt;
        if (!status) throw core::Error("The server has not answered yet: try again in a moment");
        std::string password;
        if (core::servers::needsPassword(*status)) {
            const auto typed = ui::Application::instance().askText(
                QStringLiteral("The server on port %1 needs its password to be joined:").arg(port),
                {}, true);
            // Cancelling the question ends the join by an error; an empty text that was confirmed
            // goes on as the password.
            if (!typed) throw core::Error("Not joined: the server needs its password");
            password = ui::fileText(*typed);
        }
        const auto game = core::servers::serverGame(*status); // as every join reads it
        if (!game)
            throw core::Error("This server's game folder has a name no game folder can have");
        return core::servers::joinPlan(folder, client, *game, {"127.0.0.1", port}, password,
                                       std::nullopt,
                                       profile ? profile() : core::servers::PlayerProfile{});
    };
    return join;
}

void HostedServers::keepBans(HostedServer& server, const KeptServer& kept) {
    connect(
        &server, &HostedServer::bansChanged, store_.get(),
        [store = store_.get(), server = &server, kept] { store->keepBans(kept, server->bans()); });
}

std::vector<KeptServer> HostedServers::thisComputer() const {
    return store_->running();
}

std::vector<core::servers::ServerAddress> HostedServers::addresses() const {
    std::vector<core::servers::ServerAddress> local;
    for (const KeptServer& server : thisComputer())
        local.push_back({"127.0.0.1", server.port});
    return local;
}

bool HostedServers::open(const core::servers::ServerAddress& address) {
    if (!QHostAddress(ui::fromPlainText(address.host)).isLoopback()) return false;
    for (const KeptServer& server : thisComputer())
        if (server.port == address.port) {
            open(server);
            return true;
        }
    return false;
}

HostedServer& HostedServers::open(const KeptServer& kept) {
    // A running server is only announced again, which brings its window forward. One of ours that
    // has ended is passed over, and the new HostedServer added behind it is what `server` finds
    // from then on.
    if (HostedServer* ours = server(kept.port); ours && ours->running()) {
        emit opened(ours);
        return *ours;
    }
    auto shown = std::make_shared<HostedServer*>(nullptr);
    auto watch = std::make_unique<KeptServerHandle>(kept, store_->logPath(kept));
    auto hosted =
        std::make_unique<HostedServer>(QString::fromStdString(kept.gameType), kept.port,
                                       keptJoin(kept.port, shown), std::move(watch), secrets_);
    HostedServer& server = keep(std::move(hosted));
    *shown = &server;
    connect(&server, &HostedServer::ended, store_.get(),
            [store = store_.get(), kept] { store->forget(kept); });
    // Set before `keepBans` connects, so that restoring the bans does not write them straight back
    // to the store.
    server.setBans(kept.bans); // still kept out: this Tarnwick enforces them now
    keepBans(server, kept);
    // The password may arrive after the server was discarded, hence the QPointer; until it comes
    // the server is shown without its remote console.
    store_->password(kept, [alive = QPointer<HostedServer>(&server)](std::string password) {
        if (alive) alive->giveRemoteConsole(std::move(password));
    });
    emit opened(&server);
    server.begin(kept.startedAt);
    return server;
}

// The reference stays valid as `servers_` grows, because the vector moves only the owning
// pointers. Connected here, before either caller begins the server, so that even an immediate end
// is told.
HostedServer& HostedServers::keep(std::unique_ptr<HostedServer> hosted) {
    HostedServer& server = *hosted;
    servers_.push_back(std::move(hosted));
    connect(&server, &HostedServer::ended, this, [this, &server] {
        if (!server.stopAsked()) emit endedOnItsOwn(server.port(), server.gameType());
    });
    return server;
}

// Nothing is marked until every question is answered. If the player keeps the first server and
// cancels at the second, the first has not been marked as kept either.
bool HostedServers::askBeforeEnd() {
    std::vector<HostedServer*> kept;
    for (const auto& server : servers_) {
        if (!server->running()) continue;
        const auto stop = ui::Application::instance().askYesNoCancel(
            QStringLiteral("The server on port %1 is still running. Stop it? No keeps it "
                           "running after Tarnwick ends; Cancel goes back to Tarnwick.")
                .arg(server->port()));
        if (!stop) return false;                  // nothing changed: Tarnwick goes on
        if (!*stop) kept.push_back(server.get()); // the others are stopped by endAll
    }
    for (HostedServer* server : kept)
        server->keepRunning();
    return true;
}

// Counts the servers to wait for and calls `done` when the last has ended. With three running and
// one of them kept, the count reaches 2 and the second `ended` brings it to 0. The count is shared
// because the slots outlive this call.
void HostedServers::endAll(std::function<void()> done) {
    auto left = std::make_shared<int>(0);
    for (const auto& server : servers_) {
        if (!server->running() || server->kept()) continue;
        ++*left;
        connect(
            server.get(), &HostedServer::ended, this,
            [left, done] {
                if (--*left == 0) done();
            },
            Qt::SingleShotConnection);
        server->stop();
    }
    // With nothing to stop, no `ended` will come, so `done` is called right here.
    if (*left == 0) done();
}
