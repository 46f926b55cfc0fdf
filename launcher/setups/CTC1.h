#pragma once

#include "PagedSetupForm.h"

#include "core/setups/game_configs.h"

class LauncherWindows;
class DeathmatchOptionsFrame;
class MapCyclePage;
class QLabel;
class QLineEdit;
class QToolButton;
namespace ui {
class CheckBox;
class NumberBox;
class RadioGroup;
} // namespace ui

/**
 * The Catch the Chicken setup: writes server.cfg, ctc.ini and maplist.ini into the CTC folder
 * and starts a CTC server, or joins a CTC game as a client.
 */
class TCTC_Form final : public PagedSetupForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCTC_Form)
  public:
    explicit TCTC_Form(LauncherWindows& windows);

    /** The edit box the CTC picker fills. */
    QLineEdit* ctcDirBox() const { return CTC_DIR; }

    void FormShow() override;
    void CTC_DIRChange();
    void Browse_butClick();
    void join_CTCClick();
    void No_teamsClick();
    void Red_teamClick();
    void Blue_teamClick();
    void Yellow_teamClick();
    void Green_teamClick();
    void Run_CTCClick();
    core::run_plan::RunPlan runPlan() const override;
    std::optional<OtherStart> otherStart() const override;
    /** How the CTC client starts with the engine chosen for Quake 2; a dedicated one throws. */
    core::LaunchRequest clientStart() const;

  private:
    LauncherWindows& windows_; ///< opens the folder picker
    void buildMainPage();
    void buildDeathmatchPage();
    void buildRulesPage();
    /** A file of the CTC folder, through the text CTC_DIR shows now. */
    core::engines::ModificationFiles ctcFiles() const;
    core::CtcRules rules() const;
    /** While "None" is checked a colour box stays grayed. */
    void keepGrayedWhileNoTeams(ui::CheckBox* colour);

    QString ctcDirectory_;

    QLabel* Label1;
    QLineEdit* CTC_DIR;
    QToolButton* Browse_but;
    QPushButton* join_CTC;
    DeathmatchOptionsFrame* GroupBox1;

    ui::CheckBox* small_health;
    ui::CheckBox* big_health;
    ui::CheckBox* armor;
    ui::CheckBox* invuln;
    ui::CheckBox* droppable;
    ui::CheckBox* fragscore;
    ui::CheckBox* autostart;
    ui::CheckBox* stdlog;
    ui::CheckBox* allow_menu;
    ui::CheckBox* allow_observer;
    ui::CheckBox* allow_camera;
    ui::CheckBox* auto_respawn;
    ui::CheckBox* random_spawn;
    ui::CheckBox* level_cycling;

    ui::NumberBox* score_time;
    ui::NumberBox* drop_time;
    ui::NumberBox* respawn_time;
    ui::NumberBox* auto_respawn_time;
    ui::NumberBox* feathers;
    ui::NumberBox* motdduration;
    ui::NumberBox* notouchdelay;
    ui::NumberBox* maxholdscore;
    ui::NumberBox* kickback;

    ui::RadioGroup* Glow_color;
    ui::CheckBox* No_teams;
    ui::CheckBox* Red_team;
    ui::CheckBox* Blue_team;
    ui::CheckBox* Yellow_team;
    ui::CheckBox* Green_team;
    ServerFrame* server_group;

    MapCyclePage* mapCycle_;
};
