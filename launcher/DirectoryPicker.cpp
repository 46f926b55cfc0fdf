/*
 * Holds what the launcher's folder pickers share: choosing a folder, checking it for a marker and
 * storing it. FormShow loads the stored folder into held_ and the list; AcceptClick tests the
 * listed folder, stores it or falls back on held_, and fills the receiving box. Subclasses supply
 * the marker test, the box and the two failure actions.
 */
#include "DirectoryPicker.h"

#include "LauncherWindows.h"
#include "quake2.h"

#include "core/file.h"
#include "core/game_files.h"
#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using ui::named;

// The base class is initialised first, so it reads the caption and staysOnTop before details is
// moved into details_.
DirectoryPicker::DirectoryPicker(LauncherWindows& windows, Details details)
    : Form(details.caption, Kind::ToolWithoutButtons, details.staysOnTop), windows_(windows),
      details_(std::move(details)), dir_box(named(new ui::DirectoryList(this), "dir_box")),
      DirLabel(named(new ui::FolderLabel(this), "DirLabel")),
      Accept(named(new QPushButton(QStringLiteral("Accept"), this), "Accept")) {
    dir_box->setFixedSize(240, 176);
    ui::makeBold(DirLabel, 10);
    DirLabel->setFixedWidth(240);
    DirLabel->setFolder(dir_box->directory());
    Accept->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addWidget(dir_box, 0, 0);
    grid->addWidget(Accept, 0, 1, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(DirLabel, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setClientSize(386, 227);
    setTabOrder(dir_box, Accept);

    connect(dir_box, &ui::DirectoryList::directoryChanged, DirLabel, &ui::FolderLabel::setFolder);
    ui::connectHandler(Accept, &QPushButton::clicked, this, &DirectoryPicker::AcceptClick);
}

// With no stored folder the list starts at the drive root. A stored folder that no longer exists
// leaves the list where it was, while held_ keeps its path.
void DirectoryPicker::FormShow() {
    windows_.readDirectory(details_.readKey, "directory", held_);
    if (held_.isEmpty())
        dir_box->setDirectory(ui::driveRoot());
    else if (core::directoryExists(ui::pathText(held_)))
        dir_box->setDirectory(held_);
}

void DirectoryPicker::AcceptClick() {
    const QString chosen = dir_box->directory();
    if (holdsMarker(chosen)) {
        // held_ takes the same shortened text that is stored, so the box and the settings agree.
        // It keeps the new folder even when the write fails.
        held_ = ui::fromPathText(
            core::store::firstChars(ui::pathText(chosen), core::store::kDirectoryLength));
        if (!windows_.writeDirectory(details_.writeKey, held_)) storeFailureAction();
        hide();
    } else if (holdsMarker(held_)) {
        ui::Application::instance().showMessage(details_.oldFolderMessage);
        hide();
    } else {
        ui::Application::instance().showMessage(details_.notFoundMessage);
        notFoundAction();
    }
    // Follows all three outcomes: after a refused choice the box gets the earlier folder back, or
    // an empty text if none was held.
    receivingBox()->setText(held_);
    // Visibility is tested last because a failure action may just have shown the main window.
    if (details_.returnsToMain && windows_.mainWindow().isVisible()) windows_.returnToMain();
}

ModificationPicker::ModificationPicker(LauncherWindows& windows, Details details,
                                       std::string markerFile)
    : DirectoryPicker(windows, std::move(details)), markerFile_(std::move(markerFile)) {}

// Looks directly inside the folder, so choosing its parent does not count.
bool ModificationPicker::holdsMarker(const QString& folder) const {
    return core::fileExists(core::files::inDirectory(ui::pathText(folder), markerFile_));
}

// Gives up on the setup and returns to the main window; AcceptClick still fills the receiving box
// afterwards.
void ModificationPicker::notFoundAction() {
    setupWindow().hide();
    hide();
    windows_.mainWindow().showForm();
}

void ModificationPicker::storeFailureAction() {
    setupWindow().hide();
    hide();
    // Opened from its setup window the main window is hidden too: show it, so that some
    // window stays on screen; Accept's last step then rebuilds its list.
    windows_.mainWindow().showForm();
}
