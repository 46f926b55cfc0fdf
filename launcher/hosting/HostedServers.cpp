#include "hosting/HostedServers.h"

#include "hosting/HostedServerWindow.h"
#include "hosting/KeptServerWatch.h"
#include "hosting/KeptServerStore.h"
#include "SecretFiles.h"

#include "../../ui/application.h"
#include "../../ui/text.h"
#include "core/errors.h"
#include "core/launch/launch.h"
#include "core/quake2/engines.h"
#include "core/quake2/maps.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

using core::servers::KeptServer;

bool udpPortFree(int port) {
    QUdpSocket probe;
    // Not shared: on Windows a shared bind would succeed beside the server's socket.
    return probe.bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port),
                      QAbstractSocket::DontShareAddress);
}

HostedServers::HostedServers(SecretFiles& secrets, std::unique_ptr<KeptServerStore> kept)
    : secrets_(secrets), kept_(std::move(kept)) {}

HostedServers::~HostedServers() = default;

HostedServerWindow* HostedServers::window(int port) const {
    for (auto server = servers_.rbegin(); server != servers_.rend(); ++server)
        if ((*server)->port() == port) return server->get();
    return nullptr;
}

namespace {
QString portLockPath(int port) {
    return ui::runtimeFile(QStringLiteral("tarnwick-port-%1.lock").arg(port));
}
} // namespace

namespace {
constexpr int kKeyringWaitMs = 2000; // how long a stop waits for the keyring's password

bool askToStop(int port) {
    return ui::Application::instance().askYesNo(
        QStringLiteral("A server is already running on port %1. Stop it and start the new one?")
            .arg(port));
}
} // namespace

HostedServers::PortClaim HostedServers::makeRoom(int port) {
    HostedServerWindow* ours = window(port);
    if (ours && ours->running()) {
        if (!askToStop(port)) return nullptr;
        ours->stopAndWait();
    }
    const QString lock = portLockPath(port);
    if (lock.isEmpty())
        throw core::Error("There is no folder of your own for the lock of the server's port: "
                          "the runtime folder and the temporary folder's are another user's");
    auto claim = std::make_unique<QLockFile>(lock);
    if (!claim->tryLock(0))
        throw core::Error("Another Tarnwick is starting a server on port " + std::to_string(port) +
                          ".");
    // A server an earlier Tarnwick kept running there.
    const std::vector<KeptServer> running = thisComputer();
    if (const auto kept = std::ranges::find(running, port, &KeptServer::port);
        kept != running.end()) {
        if (!askToStop(port)) return nullptr;
        stopKept(*kept);
    }
    if (!udpPortFree(port))
        throw core::Error("Port " + std::to_string(port) + " is in use by another program.");
    return claim;
}

HostedServerWindow& HostedServers::start(const core::run_plan::RunPlan& plan,
                                         const QString& gameType, const std::string& game,
                                         const QString& quake2Folder, const std::string& password,
                                         PortClaim claim) {
    const std::string folder = ui::pathText(quake2Folder);
    HostedServerWindow::Join join;
    join.secrets = &secrets_;
    if (const auto client = core::servers::clientEngine(core::engines::enginesFor(folder))) {
        try { // the password goes into the join's own file, as for any server joined
            join.plan = core::servers::joinPlan(folder, *client, game,
                                                {"127.0.0.1", plan.serverPort}, password);
        } catch (const core::Error& error) {
            join.unavailable = QString::fromStdString(error.what());
        }
    } else {
        join.unavailable = QStringLiteral(
            "Only a dedicated server is known for this Quake 2 folder: choose a game engine in "
            "the Quake 2 picker to join.");
    }
    std::erase_if(servers_, [&](const auto& server) {
        return server->port() == plan.serverPort && !server->running() && !server->isVisible();
    });
    servers_.push_back(
        std::make_unique<HostedServerWindow>(gameType, plan.serverPort, std::move(join)));
    HostedServerWindow& window = *servers_.back();
    window.giveRemoteConsole(plan.rconPassword);
    QStringList maps;
    for (const std::string& map : core::maps::installationMaps(folder, game).names)
        maps << QString::fromStdString(map);
    window.setMaps(maps);
    const QString log = kept_->newLog(plan.serverPort);
    window.start(plan.start, std::move(claim), log);
    const std::int64_t processId = window.processId();
    secrets_.started(plan, processId);
    if (const auto startTime = core::processStartTime(processId)) {
        core::servers::KeptServer kept{plan.serverPort,
                                       processId,
                                       *startTime,
                                       window.startedAt(),
                                       gameType.toStdString(),
                                       QFileInfo(log).fileName().toStdString()};
        kept.program = std::filesystem::path(plan.start.program).filename().string();
        kept_->remember(kept, plan.rconPassword);
        forgetAtEnd(window, processId);
    }
    return window;
}

void HostedServers::forgetAtEnd(HostedServerWindow& window, std::int64_t processId) {
    QObject::connect(&window, &HostedServerWindow::serverEnded, kept_.get(),
                     [kept = kept_.get(), processId] { kept->forget(processId); });
}

std::vector<KeptServer> HostedServers::thisComputer() const {
    return kept_->running();
}

HostedServerWindow& HostedServers::open(const KeptServer& server) {
    if (HostedServerWindow* ours = window(server.port); ours && ours->running()) {
        ours->show();
        ours->raise();
        ours->activateWindow();
        return *ours;
    }
    HostedServerWindow::Join join;
    join.unavailable = QStringLiteral(
        "An earlier Tarnwick started this server: join it from the Servers window (This "
        "computer).");
    auto process = std::make_unique<KeptServerWatch>(server, kept_->logPath(server));
    std::erase_if(servers_, [&](const auto& old) {
        return old->port() == server.port && !old->running() && !old->isVisible();
    });
    servers_.push_back(std::make_unique<HostedServerWindow>(
        QString::fromStdString(server.gameType), server.port, std::move(join), std::move(process)));
    HostedServerWindow& window = *servers_.back();
    forgetAtEnd(window, server.processId);
    kept_->password(server, [alive = QPointer<HostedServerWindow>(&window)](std::string password) {
        if (alive) alive->giveRemoteConsole(std::move(password));
    });
    window.watch(server.startedAt);
    return window;
}

void HostedServers::stopKept(const KeptServer& server) {
    // The keyring answers by the event loop, perhaps only after this has given up waiting.
    auto password = std::make_shared<std::optional<std::string>>();
    QEventLoop wait;
    kept_->password(server, [password, waiting = QPointer<QEventLoop>(&wait)](std::string found) {
        *password = std::move(found);
        if (waiting) waiting->quit();
    });
    if (!password->has_value()) {
        QTimer::singleShot(kKeyringWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    KeptServerWatch process(server, kept_->logPath(server));
    process.setPassword(password->value_or(std::string()));
    process.stopAndWait(); // by `quit`, else ended after five seconds
    kept_->forget(server.processId);
}

void HostedServers::askBeforeEnd() {
    for (const auto& server : servers_) {
        if (!server->running()) continue;
        if (ui::Application::instance().askYesNo(
                QStringLiteral("The server on port %1 is still running. Stop it? No keeps it "
                               "running after Tarnwick ends.")
                    .arg(server->port())))
            continue; // stopped when its window goes
        server->keepRunning();
    }
}
