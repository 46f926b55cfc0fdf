#pragma once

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

} // namespace ui
