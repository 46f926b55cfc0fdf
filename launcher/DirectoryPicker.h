#pragma once

#include "ui/form.h"

#include <string>

class LauncherWindows;
class QLineEdit;
class QPushButton;
namespace ui {
class DirectoryList;
class FolderLabel;
} // namespace ui

/**
 * What the three directory pickers share: a folder list, its label and Accept, which stores
 * the chosen folder when it holds the picker's marker file and hands it to another window.
 */
class DirectoryPicker : public ui::Form {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectoryPicker)
  public:
    /** What sets one picker apart from the others. */
    struct Details {
        QString caption;
        bool staysOnTop;
        std::string readKey;
        std::string writeKey;
        QString oldFolderMessage;
        QString notFoundMessage;
        bool returnsToMain;
    };

    void FormShow() override;
    void AcceptClick();

    const QString& heldFolder() const { return held_; }

  protected:
    DirectoryPicker(LauncherWindows& windows, Details details);

    virtual bool holdsMarker(const QString& folder) const = 0;
    virtual QLineEdit* receivingBox() const = 0;
    virtual void notFoundAction() = 0;
    virtual void storeFailureAction() = 0;

    LauncherWindows& windows_;

  private:
    Details details_;
    QString held_;

    ui::DirectoryList* dir_box;
    ui::FolderLabel* DirLabel;
    QPushButton* Accept;
};

/**
 * A picker for a modification's folder (Eraser, Catch the Chicken): it fills that setup
 * window's directory box and hides the setup window when it cannot go on.
 */
class ModificationPicker : public DirectoryPicker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModificationPicker)
  protected:
    ModificationPicker(LauncherWindows& windows, Details details, std::string markerFile);

    virtual ui::Form& setupWindow() const = 0;

    bool holdsMarker(const QString& folder) const override;
    void notFoundAction() override;
    void storeFailureAction() override;

  private:
    std::string markerFile_;
};
