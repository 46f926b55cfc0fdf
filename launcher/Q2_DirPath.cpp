/*
 * Fits the shared directory picker to the Quake 2 folder: its texts and store key, the test for a
 * valid folder and the box that receives the choice.
 */
#include "Q2_DirPath.h"

#include "LauncherWindows.h"
#include "quake2.h"

#include "core/game_files.h"
#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/text.h"

Tq2_browse_dir::Tq2_browse_dir(LauncherWindows& windows)
    : DirectoryPicker(
          windows, {QStringLiteral("Quake 2 Directory"), true, core::store::kQuake2Key,
                    core::store::kQuake2Key + "\\",
                    QStringLiteral("Quake2 not found in new folder!!  Using old Quake2 folder."),
                    QStringLiteral("Quake2 not found in folder!!  Quiting to Main Menu."), false}) {
}

bool Tq2_browse_dir::holdsMarker(const QString& folder) const {
    return core::files::holdsQuake2(ui::pathText(folder));
}

QLineEdit* Tq2_browse_dir::receivingBox() const {
    return windows_.mainWindow().quake2DirBox();
}

// Hides both windows before asking the application to end, while a store failure goes through the
// main window's close instead.
void Tq2_browse_dir::notFoundAction() {
    windows_.mainWindow().hide();
    hide();
    ui::Application::instance().requestEnd();
}

void Tq2_browse_dir::storeFailureAction() {
    windows_.mainWindow().close(); // the main window's close ends the launcher
    hide();
}
