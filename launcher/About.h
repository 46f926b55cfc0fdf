#pragma once

#include "ui/form.h"

class LauncherWindows;
class QLabel;
class QPushButton;

/** The About box: borderless, black, on top; OK (or Enter) hides it. */
class TABOUT_FORM final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TABOUT_FORM)
  public:
    explicit TABOUT_FORM(LauncherWindows& windows);

    void BitBtn1Click();

  private:
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* BitBtn1;
};
