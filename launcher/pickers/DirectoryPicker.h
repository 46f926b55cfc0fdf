#pragma once

#include "core/quake2/found_installations.h"
#include "ui/form.h"

#include <string>
#include <vector>

class LauncherWindows;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class DirectoryList;
class FolderLabel;
class PathBox;
} // namespace ui

/**
 * What the three directory pickers share: a folder list, its label and Accept, which stores
 * the chosen folder when it holds the picker's marker file and hands it to another window.
 * Above the list, a drop-down offers the folders found for the picker and a path box takes a
 * typed or pasted folder; both only move the list.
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
    /** Enters the found folder the user picked. */
    void found_dirsSelect(int index);

    const QString& heldFolder() const { return held_; }

  protected:
    DirectoryPicker(LauncherWindows& windows, Details details);

    /**
     * Fills the drop-down of found folders; disabled, saying `noneText`, when there are none.
     * A folder whose name the list cannot show and use (not in the local encoding) is left
     * out. Returns the folders offered.
     */
    std::vector<core::installations::Found>
    offerFolders(const std::vector<core::installations::Found>& found, const QString& noneText);
    /**
     * Opens the list on the one folder found, when nothing is stored and the user has not
     * moved the list since the window was shown.
     */
    void openOnTheOnlyFound(const std::vector<core::installations::Found>& found);
    /** Looks for folders to offer; runs at the end of every show step. */
    virtual void lookForFolders() = 0;

    virtual bool holdsMarker(const QString& folder) const = 0;
    /** A folder that Accept refuses outright, having said why; nothing else happens then. */
    virtual bool refused(const QString&) { return false; }
    /** Runs after the chosen folder is stored; false when the store refused what it adds. */
    virtual bool stored() { return true; }
    /** Runs at the end of every Accept, once the receiving box holds the folder. */
    virtual void accepted() {}
    /** Adds a labelled row under the folder list, growing the window by its height. */
    void addBottomRow(QLabel* label, QWidget* field);
    virtual QLineEdit* receivingBox() const = 0;
    virtual void notFoundAction() = 0;
    virtual void storeFailureAction() = 0;

    LauncherWindows& windows_;

    ui::DirectoryList* folderList() const { return dir_box; }
    QComboBox* foundFolders() const { return found_dirs; }

  private:
    Details details_;
    QString held_;
    QString shownOn_; ///< where the list stood when the window was shown

    QLabel* Label_found;
    QComboBox* found_dirs;
    ui::PathBox* dir_path;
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
    ModificationPicker(LauncherWindows& windows, Details details, std::string folderName,
                       std::string markerFile);

    virtual ui::Form& setupWindow() const = 0;

    bool holdsMarker(const QString& folder) const override;
    void notFoundAction() override;
    void storeFailureAction() override;
    /**
     * Offers the modification's folder below the Quake 2 folder and in the engines' homes,
     * each when it holds the marker.
     */
    void lookForFolders() override;
    /** Says so when Run could not write the modification's files into the chosen folder. */
    bool stored() override;

  private:
    std::string quake2Folder() const;

    std::string folderName_;
    std::string markerFile_;
};
