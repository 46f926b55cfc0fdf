#pragma once

#include <QLineEdit>
#include <QListWidget>

namespace ui {

/** The root folder of the drive: "c:\" on Windows, "/" elsewhere. */
QString driveRoot();

/**
 * A folder list: the folders from the drive root down to the current folder, one line per
 * level, then the current folder's subfolders. A double-click or Enter on a line enters that
 * folder, which also becomes the process's current directory. It starts on the current
 * folder, or the nearest folder above it that exists, or the drive root.
 */
class DirectoryList final : public QListWidget {
    Q_OBJECT
  public:
    explicit DirectoryList(QWidget* parent = nullptr);

    /** The current folder: a full path without a trailing separator, but for a drive root. */
    QString directory() const { return directory_; }
    /** Enters a folder; throws FileError when it cannot be entered. */
    void setDirectory(const QString& folder);

  signals:
    void directoryChanged(const QString& folder);

  private:
    static QString startingFolder();
    void enterItem(QListWidgetItem* item);
    void fill();

    QString directory_;
};

/** A typed path as a folder: on Linux a leading "~" is the home folder. */
QString expandHomeFolder(const QString& path);

/**
 * The path box above a folder list: it shows the list's folder, and Enter enters the path
 * typed or pasted into it, as a double-click would. A path that cannot be entered shows its
 * file error and leaves the list where it was.
 */
class PathBox final : public QLineEdit {
    Q_OBJECT
  public:
    PathBox(DirectoryList* list, QWidget* parent);

  private:
    void enterTypedPath();
    DirectoryList* list_;
};

} // namespace ui
