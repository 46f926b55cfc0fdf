#pragma once

#include "PlannedRun.h"

#include "core/launch/launch.h"
#include "core/launch/run_plan.h"
#include "core/quake2/engines.h"
#include "core/quake2/maps.h"
#include "ui/form.h"

#include <functional>
#include <string>

class HostedServers;
class LauncherSettings;
class PresetRow;
class QPushButton;
class RunPreview;
class ServerFrame;

/** A game setup window: it reads the Quake 2 folder when shown and hands back when closed. */
class SetupForm : public ui::Form, public PlannedRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupForm)
  public:
    void FormClose() override;
    /** Whether the maps asked for last have been read and handed over. */
    bool mapsRead() const { return mapsRead_; }
    /** Opens the preview of what Run does; it follows the controls while it is open. */
    void previewClick();

  signals:
    /** The window was closed: the main window takes over again. */
    void closed();

  protected:
    /**
     * `presetWindow` names the window's presets in the store (its unit's name); Run starts a
     * dedicated server among `hostedServers`.
     */
    SetupForm(LauncherSettings& settings, HostedServers& hostedServers, std::string presetWindow);
    void showEvent(QShowEvent* event) override;
    /**
     * Remembers the controls as they stand as the window's Defaults, once its constructor has
     * built them; `left` names controls that presets do not keep (folders, the bot list).
     */
    void rememberDefaults(const QStringList& left);
    /** The preset row: the drop-down, Save... and Delete; each window places it. */
    QWidget* presetRow() const;
    /** Reads the stored Quake 2 folder, and the engine chosen for it, into this window's copy. */
    void readQuake2Directory();
    /** Whether the engine read with the folder is a dedicated server, which has no player. */
    bool dedicatedEngine() const { return engine_.dedicated; }
    /**
     * Reads the maps that this window's Quake 2 folder offers to a game folder (none: baseq2)
     * off the window thread, so that showing the window never waits for large packs, and
     * hands them to `use` on the window thread; a later request replaces an earlier one.
     */
    void readInstallationMaps(std::string game,
                              std::function<void(const core::maps::InstallationMaps&)> use);

    /** A game as Run starts it with the chosen engine: its executed file and the start. */
    struct PlannedStart {
        std::string configFile;
        core::LaunchRequest request;
        std::string configFolder; ///< to be made first (an engine's home); empty: none
    };
    /**
     * How this window's game of `game` is started with the engine chosen for its Quake 2
     * folder, given how the folder's own program starts it and where its executed file goes:
     * unchanged for the folder's own program; an engine with a home folder gets the file there.
     * A dedicated server that cannot run `ownStart` (a client) throws. Nothing is made.
     */
    PlannedStart plannedStart(const core::LaunchRequest& ownStart, const std::string& ownConfigFile,
                              std::string_view game, bool client = false) const;
    /**
     * The window hosts a server as `frame` says: its Server window is titled with `gameType`,
     * and joining it plays `game`.
     */
    void hostsServer(ServerFrame* frame, QString gameType, std::string game);
    /**
     * Makes the plan host as the window's Server frame says, with the chosen engine, and adds
     * the player's extra arguments after all of Run's own.
     */
    void host(core::run_plan::RunPlan& plan) const;
    /**
     * Carries out a plan: its folders and files, then its start (a dedicated server in a
     * Server window, once its port is free); keeps the "Last run".
     */
    void run(const core::run_plan::RunPlan& plan);
    /** The Preview button, which each window places beside its run button. */
    QPushButton* previewButton() const { return preview_; }

    /**
     * Where the modification files of `game` in `folder` are read and written with the engine
     * chosen for this window's Quake 2 folder: its home game folder first, when it has one.
     */
    core::engines::ModificationFiles modificationFiles(const QString& folder,
                                                       std::string_view game) const;

    LauncherSettings& settings_;
    QString quake2Directory_;

  private:
    /** Keeps the "Last run"; a store that fails leaves the game running all the same. */
    void keepLastRun();

    HostedServers& hostedServers_;
    core::engines::Engine engine_; ///< as read with the folder, at the last showing
    unsigned mapsRequest_ = 0;
    bool mapsRead_ = false;
    ServerFrame* server_ = nullptr;
    /** The next dedicated server's remote console password: drawn once, not at each preview. */
    mutable std::string rconPassword_;
    mutable bool rconFromExtra_ = false; ///< the password is the extra arguments' own
    QString gameType_;
    std::string game_;
    QPushButton* preview_;
    RunPreview* run_preview = nullptr; ///< made when first asked for
    PresetRow* presetRow_;
};
