/*
 * Turns a setup window's choices into a plan and carries it out. readQuake2Directory sets the
 * folder and engine that the planning methods and the map reading work from, so it has to come
 * first. A plan gets its start from plannedStart and its server side from host; run then writes
 * and starts it, through HostedServers when it is dedicated. The preview asks for the plan again
 * and again, so plannedStart and host are const, and host remembers only the remote console
 * password between calls.
 */
#include "SetupForm.h"

#include "DeathmatchFrames.h"
#include "LauncherSettings.h"
#include "PresetRow.h"
#include "RunPreview.h"
#include "SecretFiles.h"
#include "hosting/HostedServers.h"

#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/quake2/engines.h"
#include "core/quake2/installation.h"
#include "core/servers/server_lists.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/background.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QPushButton>

#include <filesystem>

using ui::named;

// The preset row gets this form before a derived window has added its controls, which is why the
// defaults wait for rememberDefaults.
SetupForm::SetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                     std::string presetWindow)
    : Form(QStringLiteral("Tarnwick Ver 1.0 For Quake II"), Kind::Normal, false),
      settings_(settings), hostedServers_(hostedServers),
      preview_(named(new QPushButton(QStringLiteral("Preview"), this), "preview")),
      presetRow_(new PresetRow(settings, std::move(presetWindow), *this)) {
    setWindowIcon(ui::artwork::launcherIcon());
    preview_->setToolTip(QStringLiteral("What Run starts and writes, before it does"));
    ui::connectHandler(preview_, &QPushButton::clicked, this, &SetupForm::previewClick);
}

void SetupForm::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Qt does not support exceptions that leave an event handler, hence the guard.
    ui::guard([this] { presetRow_->refresh(); });
}

QWidget* SetupForm::presetRow() const {
    return presetRow_;
}

void SetupForm::rememberDefaults(const QStringList& left) {
    // The Server frame's secret controls are added here, so a window names only its own
    // exceptions.
    presetRow_->rememberDefaults(left + ServerFrame::secretControls());
}

void SetupForm::previewClick() {
    // Made once and owned by this form, so a preview opened again keeps its place.
    if (!run_preview) run_preview = new RunPreview(*this, this);
    run_preview->showPreview();
}

// host reads server_ without asking whether it is set, so this call must come before it.
void SetupForm::hostsServer(ServerFrame* frame, QString gameType, std::string game) {
    server_ = frame;
    connect(frame, &ServerFrame::passwordSet, presetRow_, &PresetRow::showPasswordNote);
    gameType_ = std::move(gameType);
    game_ = std::move(game);
}

void SetupForm::host(core::run_plan::RunPlan& plan) const {
    core::servers::Hosting hosting = server_->hosting();
    if (hosting.announce) { // to the masters the Servers window asks, else the defaults
        // An empty list leaves the masters that the frame's hosting came with.
        auto masters = core::servers::masterAddresses(settings_.listSources());
        if (!masters.empty()) hosting.masters = std::move(masters);
    }
    const core::engines::Engine engine = engine_;
    core::servers::host(plan, hosting, engine);
    if (const QString extra = presetRow_->extraArguments(); !extra.isEmpty()) {
        plan.start.arguments += ' ' + ui::fileText(extra);
        // The extra arguments can change whether the start is a dedicated server, so this is
        // worked out again from the whole line.
        plan.dedicated = core::servers::startsDedicatedServer(engine, plan.start);
    }
    // A server in a window of Tarnwick's can always be reached by its remote console: by the
    // player's own password where the extra arguments set one, else one of Tarnwick's.
    if (!plan.dedicated) return;
    const auto own = core::servers::extraRconPassword(ui::fileText(presetRow_->extraArguments()));
    // A drawn password stays the same from one preview to the next. If the player then types one,
    // that is used; once it is removed again, rconFromExtra_ is still true from the call before,
    // so a new one is drawn instead of keeping the player's. The flag is therefore updated only
    // after this choice.
    if (own.password)
        rconPassword_ = *own.password;
    else if (rconPassword_.empty() || rconFromExtra_)
        rconPassword_ = core::servers::randomRconPassword();
    rconFromExtra_ = own.password.has_value();
    core::servers::giveRemoteConsole(plan, rconPassword_);
}

void SetupForm::run(const core::run_plan::RunPlan& plan) {
    if (!plan.dedicated) {
        settings_.secretFiles().launch(plan);
        keepLastRun();
        return;
    }
    // A dedicated server gets its port to itself and a window of its own, once any server
    // there has stopped.
    hostedServers_.makeRoom(plan.serverPort, [this, plan](HostedServers::PortClaim claim) {
        // This may run after run has returned, so it holds its own copy of the plan. The files are
        // written only once the port has been claimed, not while an earlier server may still hold
        // it.
        core::run_plan::writeFiles(plan);
        // The engine's own console log would keep the remote console's password for anyone.
        core::engines::keepConsoleLogPrivate(engine_, game_.empty() ? "baseq2" : game_);
        // The plan already carries its password, so emptying the member affects only the plans
        // made after this one.
        rconPassword_.clear(); // each server started gets one of its own
        hostedServers_.start(plan, gameType_, game_, quake2Directory_,
                             server_ ? server_->hosting().password : std::string(),
                             std::move(claim));
        keepLastRun();
    });
}

void SetupForm::keepLastRun() {
    try {
        presetRow_->keepLastRun();
    } catch (const core::Error&) {
        // The game runs all the same; only "Last run" is not kept.
    }
}

void SetupForm::FormClose() {
    hide();
    emit closed();
}

void SetupForm::readQuake2Directory() {
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue,
                            quake2Directory_);
    // The engine is looked up by the folder, so the folder has to be read first.
    engine_ = settings_.engineFor(quake2Directory_);
}

SetupForm::PlannedStart SetupForm::plannedStart(const core::LaunchRequest& ownStart,
                                                const std::string& ownConfigFile,
                                                std::string_view game, bool client) const {
    const core::engines::Engine engine = engine_;
    if (client && engine.dedicated)
        throw core::Error("The engine chosen in the Quake 2 picker, " + engine.label +
                          ", is a dedicated server and cannot join a game");
    auto start = core::engines::gameStart(engine, ownStart, {}, game);
    if (start.configFolder.empty()) return {ownConfigFile, std::move(start.request), {}};
    // Only the file's name is kept: an own file a/run.cfg with the config folder h becomes
    // h/run.cfg. The folder is returned as well, because it may have to be made before the file is
    // written.
    const std::string name = std::filesystem::path(ownConfigFile).filename().string();
    return {core::files::inDirectory(start.configFolder, name), std::move(start.request),
            start.configFolder};
}

core::engines::ModificationFiles SetupForm::modificationFiles(const QString& folder,
                                                              std::string_view game) const {
    return core::engines::modificationFiles(engine_, ui::pathText(folder), game);
}

void SetupForm::readInstallationMaps(std::string game,
                                     std::function<void(const core::maps::InstallationMaps&)> use) {
    // Each call takes a new number, and an answer counts only while its number is the latest. If a
    // second call comes before the first read ends, the first answer is dropped and mapsRead_
    // stays false until the second arrives.
    const unsigned request = ++mapsRequest_;
    mapsRead_ = false;
    ui::runThenCallback(
        this,
        [installation = core::quake2::Installation{ui::pathText(quake2Directory_), engine_,
                                                   core::quake2::gameFolderName(game)}] {
            // Works on the captured copy alone, since the window's members may change while this
            // runs on another thread.
            return core::quake2::maps(installation);
        },
        [this, request, use](const std::optional<core::maps::InstallationMaps>& maps) {
            if (request != mapsRequest_) return; // shown again since: a newer read follows
            mapsRead_ = true;
            use(maps.value_or(
                core::maps::InstallationMaps())); // unreadable: the checks stay silent
        });
}
