#pragma once

#include "PagedSetupForm.h"

#include "core/setups/game_configs.h"

class LauncherWindows;
class DeathmatchOptionsFrame;
class MapCyclePage;
class PlayerSetupFrame;
class QLabel;
class QLineEdit;
class QToolButton;
namespace ui {
class CheckBox;
class Memo;
class NumberBox;
class TrackBar;
} // namespace ui

/**
 * The Eraser bot setup: keeps bots.cfg backed up in bots.twk and restored from it, writes the
 * Eraser configuration and map cycle, and starts Quake 2 with the eraser game.
 */
class Teraser_form final : public PagedSetupForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Teraser_form)
  public:
    explicit Teraser_form(LauncherWindows& windows);

    /** The edit box the Eraser picker fills. */
    QLineEdit* eraserDirBox() const { return eraser_dir; }

    void FormShow() override;
    void Browse_butClick();
    void botnum_barChange();
    void skill_barChange();
    void Reset_botsClick();
    void bots600Click();
    void Run_butClick();
    core::run_plan::RunPlan runPlan() const override;

  private:
    LauncherWindows& windows_; ///< opens the folder picker
    void buildOptionsPage();
    void buildBotPage();
    void buildBotListPage();
    /** The Eraser folder's files, through the text eraser_dir shows now. */
    core::engines::ModificationFiles eraserFiles() const;
    void loadBots();
    core::EraserBotOptions botOptions() const;

    QString eraserDirectory_;

    DeathmatchOptionsFrame* GroupBox1;
    QLabel* Image1;
    QLabel* Label7;
    QLineEdit* eraser_dir;
    QToolButton* Browse_but;

    ui::CheckBox* bot_allow_client_commands;
    ui::CheckBox* bot_show_connect_info;
    ui::CheckBox* teamplay;
    ui::NumberBox* Teamplayers;
    ui::NumberBox* bot_free_clients;
    PlayerSetupFrame* GroupBox3;
    QLabel* botnum;
    ui::TrackBar* botnum_bar;
    QLabel* Skill;
    ui::TrackBar* skill_bar;
    ui::CheckBox* auto_skill;

    ui::Memo* bots;
    QPushButton* Reset_bots;
    QPushButton* bots600;
    ServerFrame* server_group;

    MapCyclePage* mapCycle_;
};
