/*
 * Lets the user choose a folder and stores it when it holds the picker's marker. Showing the
 * window reads the stored folder, moves the list to it and only then looks for folders to offer.
 * The drop-down and the path box feed the list, so Accept takes the list's directory as the one
 * choice. Accept then calls the subclass hooks in a fixed order: refusal, marker test, storing,
 * and the failure actions where needed. The modification half fills in those hooks, and takes the
 * Quake 2 folder from the main window's box.
 */
#include "DirectoryPicker.h"

#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "MainWindow.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/quake2/engines.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using ui::named;

DirectoryPicker::DirectoryPicker(LauncherWindows& windows, Details details)
    : Form(details.caption, Kind::ToolWithoutButtons, details.staysOnTop), windows_(windows),
      details_(std::move(details)),
      Label_found(named(new QLabel(QStringLiteral("Found:"), this), "Label_found")),
      found_dirs(named(new ui::ElidingComboBox(this), "found_dirs")),
      dir_box(named(new ui::DirectoryList(this), "dir_box")),
      DirLabel(named(new ui::FolderLabel(this), "DirLabel")),
      Accept(named(new QPushButton(QStringLiteral("Accept"), this), "Accept")) {
    // Made in the body, not in the initializer list: members are initialized in the order they are
    // declared, and dir_path is declared before dir_box, so the list would not exist yet.
    dir_path = named(new ui::PathBox(dir_box, this), "dir_path");
    dir_box->setFixedSize(240, 176);
    ui::makeBold(DirLabel, 10);
    DirLabel->setFixedWidth(240);
    // Set by hand because the connection that keeps the label in step with the list is made only
    // further down.
    DirLabel->setFolder(dir_box->directory());
    Accept->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    Label_found->setBuddy(found_dirs);
    found_dirs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    found_dirs->setMinimumContentsLength(20);
    // An empty offer leaves the drop-down disabled with this text until lookForFolders brings a
    // result.
    offerFolders({}, QStringLiteral("Looking for folders..."));

    auto* found = new QHBoxLayout;
    found->addWidget(Label_found);
    found->addWidget(found_dirs, 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addLayout(found, 0, 0, 1, 2);
    grid->addWidget(dir_path, 1, 0, 1, 2);
    grid->addWidget(dir_box, 2, 0);
    grid->addWidget(Accept, 2, 1, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(DirLabel, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The window grows by the two rows above the list; the rest keeps its place.
    const int added = found_dirs->sizeHint().height() + dir_path->sizeHint().height() +
                      2 * grid->verticalSpacing();
    setClientSize(386, 227 + added);
    setTabOrder(found_dirs, dir_path);
    setTabOrder(dir_path, dir_box);
    setTabOrder(dir_box, Accept);

    connect(dir_box, &ui::DirectoryList::directoryChanged, DirLabel, &ui::FolderLabel::setFolder);
    ui::connectHandler(Accept, &QPushButton::clicked, this, &DirectoryPicker::AcceptClick);
    // `activated` comes only from a choice by the user, so the clearing and filling in
    // offerFolders does not move the list.
    connect(found_dirs, &QComboBox::activated, this,
            [this](int index) { ui::guard([&] { found_dirsSelect(index); }); });
}

std::vector<core::installations::Found>
DirectoryPicker::offerFolders(const std::vector<core::installations::Found>& candidates,
                              const QString& noneText) {
    std::vector<core::installations::Found> found;
    // The name goes to a QString and back, and the folder is kept only when the same text comes
    // out; otherwise choosing it would send the list to a different name.
    for (const auto& folder : candidates)
        if (ui::pathText(ui::fromPathText(folder.folder)) == folder.folder) found.push_back(folder);
    found_dirs->clear();
    for (const auto& folder : found) {
        const QString path = ui::fromPathText(folder.folder);
        // The plain path travels as item data, because the visible text also says where the folder
        // was found; found_dirsSelect reads the data.
        found_dirs->addItem(
            QStringLiteral("%1  (%2)").arg(path, QString::fromStdString(folder.where)), path);
    }
    found_dirs->setEnabled(!found.empty());
    found_dirs->setPlaceholderText(found.empty() ? noneText
                                   : found.size() == 1
                                       ? QStringLiteral("1 folder found")
                                       : QStringLiteral("%1 folders found").arg(found.size()));
    // With no current entry the box shows the placeholder, such as "2 folders found", and a single
    // entry can still be picked.
    found_dirs->setCurrentIndex(-1);
    // The filtered list goes back, not the candidates: of two candidates with one left out,
    // openOnTheOnlyFound must see one.
    return found;
}

// Relies on the constructor having installed a QGridLayout, so a subclass may call this from its
// own constructor body.
void DirectoryPicker::addBottomRow(QLabel* label, QWidget* field) {
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(field, 1);
    label->setBuddy(field);
    // Rows 0 to 3 are taken by the constructor, so the first call gets row 4 and a further call
    // would get row 5.
    grid->addLayout(row, grid->rowCount(), 0, 1, 2);
    setClientSize(width(), height() + field->sizeHint().height() + grid->verticalSpacing());
}

void DirectoryPicker::found_dirsSelect(int index) {
    // An index without an entry, such as -1, gives an empty string and leaves the list where it
    // is.
    const QString folder = found_dirs->itemData(index).toString();
    if (!folder.isEmpty()) dir_box->setDirectory(folder);
}

void DirectoryPicker::FormShow() {
    windows_.settings().readDirectory(details_.readKey, "directory", held_);
    // Nothing stored opens the drive root. A stored folder that no longer exists moves nothing:
    // held_ keeps its name and the list stays where it last stood.
    if (held_.isEmpty())
        dir_box->setDirectory(ui::driveRoot());
    else if (core::directoryExists(ui::pathText(held_)))
        dir_box->setDirectory(held_);
    // Noted after the moves above and before the search, since lookForFolders may compare against
    // it at once.
    shownOn_ = dir_box->directory();
    lookForFolders();
}

void DirectoryPicker::openOnTheOnlyFound(const std::vector<core::installations::Found>& found) {
    // A search can end long after the window opened. If the user has gone from the drive root into
    // another folder by then, the directory differs from shownOn_ and the list is left alone.
    if (held_.isEmpty() && found.size() == 1 && dir_box->directory() == shownOn_)
        dir_box->setDirectory(ui::fromPathText(found.front().folder));
}

void DirectoryPicker::AcceptClick() {
    const QString chosen = dir_box->directory();
    // A refusal leaves the window open, with held_ and the receiving box untouched.
    if (refused(chosen)) return;
    if (holdsMarker(chosen)) {
        // Cut to the length the settings store keeps, so that held_ and the receiving box show the
        // same text that is written.
        held_ = ui::fromPathText(
            core::store::firstChars(ui::pathText(chosen), core::store::kDirectoryLength));
        // stored() runs only after the folder was written, and may rely on held_ being the new
        // folder. A failure of either step ends in the same action.
        if (!windows_.settings().writeDirectory(details_.writeKey, held_) || !stored())
            storeFailureAction();
        hide();
    } else if (holdsMarker(held_)) {
        // The chosen folder lacks the marker but the earlier one still has it, so held_ stays and
        // goes to the receiving box again.
        ui::Application::instance().showMessage(details_.oldFolderMessage);
        hide();
    } else {
        ui::Application::instance().showMessage(details_.notFoundMessage);
        notFoundAction();
    }
    // Reached from all three outcomes above, so the box gets held_ even when no new folder was
    // taken.
    receivingBox()->setText(held_);
    accepted();
    // Tested last because the actions above may show or hide the main window.
    if (details_.returnsToMain && windows_.mainWindow().isVisible()) windows_.returnToMain();
}

ModificationPicker::ModificationPicker(LauncherWindows& windows, Details details,
                                       std::string folderName, std::string markerFile)
    : DirectoryPicker(windows, std::move(details)), folderName_(std::move(folderName)),
      markerFile_(std::move(markerFile)) {}

// The main window's box: the Quake 2 picker's Accept fills it, also before the main window reads
// its folders again.
std::string ModificationPicker::quake2Folder() const {
    return ui::pathText(windows_.mainWindow().quake2DirBox()->text());
}

void ModificationPicker::lookForFolders() {
    std::vector<core::installations::Found> found;
    using core::installations::modificationFolder;
    // Looked up first, so that the folder below the Quake 2 folder heads the list.
    if (auto folder = modificationFolder(quake2Folder(), folderName_, markerFile_))
        found.push_back({*folder, "below the Quake 2 folder"});
    // An engine's home can be the Quake 2 folder itself and give the same folder again. The
    // comparison with the first entry leaves that one out, so a single find still counts as the
    // only one.
    for (const auto& [home, whose] : core::engines::engineHomes())
        if (auto folder = modificationFolder(core::pathText(home), folderName_, markerFile_);
            folder && (found.empty() || !core::sameFolderName(found.front().folder, *folder)))
            found.push_back({*folder, whose});
    openOnTheOnlyFound(offerFolders(found, QStringLiteral("None below the Quake 2 folder")));
}

bool ModificationPicker::stored() {
    const std::string folder = ui::pathText(heldFolder());
    // No home folder for this modification means the engine writes into the modification's own
    // folder, which must then be writable. With a home folder the test is skipped.
    const bool ownFiles =
        core::engines::homeGameFolders(
            windows_.settings().engineFor(ui::fromPathText(quake2Folder())), folderName_)
            .empty();
    if (ownFiles && !core::folderWritable(folder))
        ui::Application::instance().showMessage(
            QStringLiteral("Tarnwick cannot write to %1, where Run writes this modification's "
                           "files for the Quake 2 folder's own program. Choose a copy of the "
                           "modification in a folder you may write to, or an engine with a home "
                           "folder in the Quake 2 picker.")
                .arg(heldFolder()));
    // The message is only a warning: the folder is already stored, and returning false would make
    // Accept treat it as a store failure.
    return true;
}

bool ModificationPicker::holdsMarker(const QString& folder) const {
    return core::fileExists(core::files::inDirectory(ui::pathText(folder), markerFile_));
}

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
