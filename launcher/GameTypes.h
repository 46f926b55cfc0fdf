#pragma once

#include "ui/form.h"

class LauncherWindows;
class QPushButton;
namespace ui {
class RadioGroup;
}

/** The Game Types dialog: opens the Eraser or CTC picker so a game type can be added. */
class TGame_types final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGame_types)
  public:
    explicit TGame_types(LauncherWindows& windows);

    void cancel_butClick();
    void Next_butClick();

  private:
    LauncherWindows& windows_;
    ui::RadioGroup* Game_Type;
    QPushButton* cancel_but;
    QPushButton* Next_but;
};
