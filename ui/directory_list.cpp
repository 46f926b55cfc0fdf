/*
 * Keeps a list of folders, a path box and the process's current directory on the same folder.
 * Activating a line and pressing Enter in the box both lead to setDirectory, which checks the
 * folder, makes it current, stores it, rebuilds the lines and then emits directoryChanged, from
 * which the box takes its text. Each line carries its full path as item data, so the indented
 * caption is never parsed. A failed move throws before the stored folder changes, and the guard
 * around both handlers shows the error.
 */
#include "directory_list.h"

#include "core/errors.h"
#include "handler.h"
#include "text.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace ui {

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kIndent = 3; // spaces per level
} // namespace

QString driveRoot() {
    return QDir::toNativeSeparators(QDir::rootPath()); // "C:\\" on Windows, as the list holds it
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    setAccessibleName(QStringLiteral("Folders"));
    setDirectory(startingFolder());
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { guard([&] { enterItem(item); }); });
}

QString DirectoryList::startingFolder() {
    // The current folder may have been deleted, or have a name that is not valid text:
    // start on the nearest folder above it that can be entered, else on the drive root.
    QString folder = QDir::currentPath();
    if (folder.isEmpty()) folder = QString::fromLocal8Bit(qgetenv("PWD"));
    for (QString at = QDir::cleanPath(folder); !at.isEmpty();) {
        // isDir alone is not enough: a folder may exist yet refuse entry, so setCurrent is tried
        // too.
        if (QFileInfo(at).isDir() && QDir::setCurrent(at)) return at;
        const QString up = QFileInfo(at).path();
        // The parent of a root is the root itself, so an unchanged path ends the climb.
        if (up == at) break;
        at = up;
    }
    return driveRoot();
}

void DirectoryList::setDirectory(const QString& folder) {
    const QFileInfo info(folder);
    // For /a/b/c the code is 2 when /a/b is a folder and 3 when it is not.
    if (!info.isDir()) // as Windows says it: the folder above missing too, or only this one
        throw core::FileError(QFileInfo(info.absolutePath()).isDir() ? 2 : 3);
    const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    if (!QDir::setCurrent(absolute)) throw core::FileError(5);
    directory_ = absolute;
    fill();
    // Emitted last, so a receiver that asks for directory() already gets the new folder.
    emit directoryChanged(directory_);
}

// The path is copied out of the item first, because fill deletes every item.
void DirectoryList::enterItem(QListWidgetItem* item) {
    if (item) setDirectory(item->data(kPathRole).toString());
}

void DirectoryList::fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The levels from the root down to the current folder.
    QStringList levels;
    // Climbing while prepending puts the root first: /home/ann gives /, /home, /home/ann.
    for (QDir dir(directory_);;) {
        levels.prepend(QDir::toNativeSeparators(dir.absolutePath()));
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    int depth = 0;
    for (const QString& level : levels) {
        // A root has no file name, so it is shown by its whole path.
        const QString name = depth == 0 ? level : QFileInfo(level).fileName();
        auto* item = new QListWidgetItem(open, QString(depth * kIndent, ' ') + name, this);
        item->setData(kPathRole, level);
        ++depth;
    }
    // Must come before the subfolders are added, while the last row is still the current folder.
    setCurrentRow(count() - 1);

    const QDir current(directory_);
    const auto subfolders = current.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subfolders) {
        // depth now equals the number of levels, so subfolders stand one step deeper than the
        // current folder: with two levels, 6 spaces against 3.
        auto* item =
            new QListWidgetItem(closed, QString(depth * kIndent, ' ') + sub.fileName(), this);
        item->setData(kPathRole, QDir::toNativeSeparators(sub.absoluteFilePath()));
    }
}

QString expandHomeFolder(const QString& path) {
#ifdef _WIN32
    return path;
#else
    if (path == QLatin1String("~")) return QDir::homePath();
    // mid(1) keeps the slash, so ~/music becomes the home path plus /music; a name such as ~ann
    // passes unchanged.
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
#endif
}

PathBox::PathBox(DirectoryList* list, QWidget* parent) : QLineEdit(parent), list_(list) {
    setAccessibleName(QStringLiteral("Folder path"));
    // The list entered its first folder before this box could connect, so that folder is read
    // directly.
    setText(list_->directory());
    connect(list_, &DirectoryList::directoryChanged, this, &QLineEdit::setText);
    connect(this, &QLineEdit::returnPressed, this, [this] { guard([this] { enterTypedPath(); }); });
}

// A relative path counts from the list's folder. When setDirectory throws, no signal comes and the
// typed text stays.
void PathBox::enterTypedPath() {
    const QString typed = text().trimmed();
    if (typed.isEmpty()) return;
    list_->setDirectory(expandHomeFolder(typed));
}

} // namespace ui
