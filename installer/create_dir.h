#pragma once

#include "ui/form.h"

class InstallerWindows;
class QLabel;
class QLineEdit;
class QPushButton;

/** Makes a new folder inside the picker's folder and moves the picker into it. */
class Tcreatdir final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tcreatdir)
  public:
    explicit Tcreatdir(InstallerWindows& windows);

    void BitBtn1Click();

  private:
    InstallerWindows& windows_;
    QLabel* Label1;
    QLineEdit* dir;
    QPushButton* BitBtn1;
};
