#pragma once

#include "ui/form.h"

class LauncherWindows;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QToolButton;
namespace ui {
class RadioGroup;
}

/** The main window: the Quake 2 folder, the game-type list and the way to every setup. */
class TQuake2_form final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQuake2_form)
  public:
    explicit TQuake2_form(LauncherWindows& windows);

    void FormShow() override;
    void FormClose() override;
    /** The list as at start-up: "Deathmatch" alone, nothing selected. */
    void resetGameTypes();
    /** The Quake 2 folder as the last show step read it. */
    const QString& quake2Directory() const { return quake2Directory_; }
    /** Shows which engine Run starts for the folder in the Quake 2 box. */
    void showEngine();
    /** The edit box the Quake 2 picker fills. */
    QLineEdit* quake2DirBox() const { return Q2_dir; }
    /** Puts the tray's choices in the File menu, above Exit. */
    void offerTrayChoices(const QList<QAction*>& choices);

    void Next_butClick();
    void Browse_buttonClick();
    void Add_TypesClick();
    void GameTypes1Click();
    void About1Click();
    void Servers1Click();
    void Exit1Click();
    /** Edits the player's profile, which every join from the Servers window sets. */
    void Player1Click();
    /**
     * Lists the servers on this computer that Tarnwick started (an earlier one's kept running
     * too) under Servers, each opening its Server window; with none, Servers opens the Servers
     * window at once, as ever.
     */
    void listThisComputer();

  private:
    LauncherWindows& windows_;
    QString quake2Directory_;
    QString eraserDirectory_;
    QString ctcDirectory_;

    QMenuBar* MainMenu1;
    QAction* Servers1;
    QMenu* thisComputer_; ///< Servers' menu while servers run on this computer
    QLabel* Image1;
    ui::RadioGroup* Game_type;
    QLabel* Label1;
    QLineEdit* Q2_dir;
    QLabel* engine_label; ///< which engine Run starts
    QToolButton* Browse_button;
    QPushButton* Add_Types;
    QPushButton* Next_but;
};
