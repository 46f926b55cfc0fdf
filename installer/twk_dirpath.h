#pragma once

#include "ui/form.h"

class InstallerWindows;
class QPushButton;
namespace ui {
class DirectoryList;
class FolderLabel;
class PathBox;
} // namespace ui

/** The installer's folder picker, with "Make Dir" for a new folder and a box for a typed path. */
class Ttwk_browse_dir final : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ttwk_browse_dir)
  public:
    explicit Ttwk_browse_dir(InstallerWindows& windows);

    ui::DirectoryList* folderList() const { return dir_box; }

    void BitBtn1Click();
    void AcceptClick();

  private:
    InstallerWindows& windows_;
    ui::DirectoryList* dir_box;
    ui::PathBox* dir_path;
    ui::FolderLabel* DirLabel;
    QPushButton* BitBtn1;
    QPushButton* Accept;
};
