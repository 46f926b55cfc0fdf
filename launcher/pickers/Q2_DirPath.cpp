/*
 * Chooses the Quake 2 folder together with the engine that runs it. Each change of the folder list
 * refills the engine box, and Accept stores the folder first and the box's engine after it. The
 * search for installations runs once, beside the window, and delivers its findings through a
 * callback. When no usable folder is left or storing fails, the launcher ends, since the other
 * windows build on this folder.
 */
#include "Q2_DirPath.h"

#include "ui/background.h"

#include "LauncherSettings.h"
#include "LauncherWindows.h"
#include "MainWindow.h"

#include "core/files/game_files.h"
#include "core/quake2/engines.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QComboBox>
#include <QLabel>

Tq2_browse_dir::Tq2_browse_dir(LauncherWindows& windows)
    : DirectoryPicker(
          windows, {QStringLiteral("Quake 2 Directory"), true, core::store::kQuake2Key,
                    core::store::kQuake2Key + "\\",
                    QStringLiteral("Quake2 not found in new folder!!  Using old Quake2 folder."),
                    QStringLiteral("Quake2 not found in folder!!  Quiting to Main Menu."), false}),
      Label_engine(ui::named(new QLabel(QStringLiteral("Engine:"), this), "Label_engine")),
      engine(ui::named(new ui::ElidingComboBox(this), "engine")) {
    engine->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    engine->setMinimumContentsLength(20);
    addBottomRow(Label_engine, engine);
    connect(folderList(), &ui::DirectoryList::directoryChanged, this, &Tq2_browse_dir::listEngines);
}

void Tq2_browse_dir::listEngines(const QString& folder) {
    const std::string path = ui::pathText(folder);
    // The stored engine belongs to the held folder, so any other folder starts without a
    // preference.
    const std::string stored =
        folder == heldFolder() ? windows_.settings().engineFor(folder).id : "";
    engine->clear();
    // Positions in the box, -1 for none. If a dedicated server is listed first and a game engine
    // second, firstClient is 1, and with nothing stored the second entry is selected.
    int chosen = -1, firstClient = -1;
    for (const auto& found : core::engines::enginesFor(path)) {
        engine->addItem(ui::fromPathText(found.label), ui::fromPathText(found.id));
        if (found.id == stored) chosen = engine->count() - 1;
        if (!found.dedicated && firstClient < 0) firstClient = engine->count() - 1;
    }
    // With nothing chosen before, a game engine rather than a dedicated server: it can play
    // and join as well as host.
    if (chosen < 0) chosen = firstClient;
    if (chosen >= 0) engine->setCurrentIndex(chosen);
    engine->setEnabled(engine->count() > 0);
    // The text appears only for a real Quake 2 folder; folders passed on the way there leave the
    // disabled box blank.
    engine->setPlaceholderText(core::engines::isQuake2Folder(path)
                                   ? QStringLiteral("No engine found that can run this folder")
                                   : QString());
}

bool Tq2_browse_dir::refused(const QString& folder) {
    // Accept asks this before it looks for the marker, so the user gets this explanation rather
    // than the not-found message and can choose again.
    if (!core::engines::holdsOnlyRerelease(ui::pathText(folder))) return false;
    ui::Application::instance().showMessage(QStringLiteral(
        "This folder holds only the 2023 release of Quake II, which the engines Tarnwick starts "
        "cannot run. Choose a folder with the classic game data (baseq2/pak0.pak)."));
    return true;
}

bool Tq2_browse_dir::stored() {
    // Takes the id kept as item data, not the label shown. A box without entries gives an empty
    // id, and a false result sends Accept to storeFailureAction.
    return windows_.settings().writeEngine(ui::pathText(engine->currentData().toString()));
}

void Tq2_browse_dir::lookForFolders() {
    // The flag is never reset, so later showings keep the first search's findings in the drop-down
    // and start no second search.
    if (searchStarted_) return;
    searchStarted_ = true;
    ui::runThenCallback(
        this, windows_.installationSearch(),
        [this](const std::optional<std::vector<core::installations::Found>>& found) {
            searchEnd(found);
        });
}

// An absent result means the search failed, while an empty list means it ran and found nothing;
// both disable the drop-down, with different texts.
void Tq2_browse_dir::searchEnd(
    const std::optional<std::vector<core::installations::Found>>& result) {
    searchEnded_ = true;
    // Whatever went wrong, the picker stays usable: the list says the search failed.
    const QString none = result ? QStringLiteral("No Quake 2 installation found")
                                : QStringLiteral("The search for installations failed");
    const auto found =
        offerFolders(result.value_or(std::vector<core::installations::Found>()), none);
    // Moving the list also runs listEngines through directoryChanged, so the engine box follows
    // the folder found.
    ui::guard([&] { openOnTheOnlyFound(found); });
}

void Tq2_browse_dir::accepted() {
    windows_.mainWindow().showEngine(); // the folder or the engine may have changed
}

bool Tq2_browse_dir::holdsMarker(const QString& folder) const {
    return core::engines::isQuake2Folder(ui::pathText(folder));
}

QLineEdit* Tq2_browse_dir::receivingBox() const {
    return windows_.mainWindow().quake2DirBox();
}

void Tq2_browse_dir::notFoundAction() {
    // Hidden rather than destroyed: Accept goes on after this action and still fills the main
    // window's directory box.
    windows_.mainWindow().hide();
    hide();
    ui::Application::instance().requestEnd();
}

void Tq2_browse_dir::storeFailureAction() {
    windows_.mainWindow().close(); // the main window's close ends the launcher
    hide();
}
