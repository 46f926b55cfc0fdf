#pragma once

#include "ui/form.h"

#include <cstdint>
#include <functional>
#include <string>

class InstallerWindows;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

/** The installer's main window: where to install, and the installation itself. */
class TInstall_form final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TInstall_form)
  public:
    explicit TInstall_form(InstallerWindows& windows);

    /** The installation directory box, which the picker fills. */
    QLineEdit* installDirBox() const { return dir; }
    const QString& sourceDirectory() const { return sourceDirectory_; }

    /** Measures the free space for an installation (tests give their own). */
    using FreeSpaceProbe = std::function<std::int64_t(const std::string&)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }

    void FormShow() override;
    void FormClose() override;
    void SpeedButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();

  private:
    InstallerWindows& windows_;
    QString sourceDirectory_;
    FreeSpaceProbe freeSpace_;

    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* dir;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
};
