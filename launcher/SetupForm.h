#pragma once

#include "core/engines.h"
#include "core/launch.h"
#include "core/maps.h"
#include "core/presets.h"
#include "core/run_plan.h"
#include "PlannedRun.h"
#include "ui/form.h"

#include <functional>
#include <optional>
#include <string>

class HostedServers;
class LauncherSettings;
class QAction;
class QComboBox;
class QCompleter;
class QLabel;
class QPushButton;
class QTabWidget;
class QHBoxLayout;
class QVBoxLayout;
namespace ui {
class Memo;
}
class QLineEdit;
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

    /** Sets the controls to the chosen preset's values; writes and starts nothing. */
    void presetSelect(int index);
    /** Keeps the controls as a named preset, asking for its name. */
    void save_presetClick();
    /** Removes the chosen named preset, after asking. */
    void delete_presetClick();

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
    QWidget* presetRow() const { return presetRow_; }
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
    HostedServers& hostedServers_;
    core::engines::Engine engine_; ///< as read with the folder, at the last showing
    unsigned mapsRequest_ = 0;
    bool mapsRead_ = false;
    core::presets::Values currentValues() const;
    /** Fills the drop-down: Defaults, Last run (once there was one), the named presets. */
    void listPresets(const QString& chosen);
    /** Sets every kept control from `values`, the rest and what cannot be taken to Defaults. */
    void applyPreset(const QString& name, const core::presets::Stored& stored);

    ServerFrame* server_ = nullptr;
    QString gameType_;
    std::string game_;
    QPushButton* preview_;
    RunPreview* run_preview = nullptr; ///< made when first asked for
    std::string presetWindow_;
    QStringList notInPresets_;
    core::presets::Values defaults_;
    QWidget* presetRow_;
    QComboBox* preset;
    QPushButton* save_preset;
    QPushButton* delete_preset;
    QLabel* preset_note; ///< says that presets keep no server password, while one is set
    QLineEdit* extra_arguments; ///< the player's own, after Run's arguments
};

/**
 * A setup window with tabbed pages and, in front of their lower left corner, Back, Next and
 * the run button. Every page keeps that corner free with pageFooter().
 */
class PagedSetupForm : public SetupForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagedSetupForm)
  public:
    void next_butClick();
    void back_butClick();
    QTabWidget* pages() const { return pages_; }

  protected:
    PagedSetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                   std::string presetWindow, const char* pagesName,
                   const QString& runCaption, const char* runName, int clientHeight);
    /** Adds a page holding `layout`. */
    void addPage(QLayout* layout, const QString& caption, const char* name);
    /** The last row of a page: the corner the buttons cover, then room on the right. */
    static QHBoxLayout* pageFooter(QVBoxLayout* page);

    QPushButton* runButton() const { return run_; }

  private:
    QTabWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* run_;
};

/**
 * The map cycle page's controls: the cycle, the starting map and the two cycle buttons. Told
 * which maps the installation has, it completes the starting map from them, puts a warning
 * sign beside a starting map it lacks and lists under the cycle the names it lacks.
 */
class MapCyclePage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapCyclePage)
  public:
    struct Names {
        const char* cycleLabel;
        const char* startLabel;
        const QString initialCycle;
        bool scrollBars;
    };
    MapCyclePage(const Names& names, QVBoxLayout* page, QWidget* parent);
    // The controls belong to `parent`; this object holds them and the page's handlers.

    ui::Memo* maps() const { return maps_; }
    QLineEdit* startMap() const { return start_map; }

    /** The installation's maps, read when the window is shown. */
    void setKnownMaps(core::maps::InstallationMaps known);

    void clearClick();
    void Button1Click();

  private:
    void showStartMapWarning();
    void showMissingMaps();

    core::maps::InstallationMaps known_;
    ui::Memo* maps_;
    QLineEdit* start_map;
    QAction* start_map_warning;
    QLabel* missing_maps;
    QCompleter* completer_;
};
