/*
 * Sets up the modification picker for the Eraser Bot and ties it to the Eraser setup window, whose
 * directory box Accept fills.
 */
#include "Eraser_DirPath.h"

#include "LauncherWindows.h"
#include "setups/Eraser.h"

#include "core/files/game_files.h"
#include "core/settings/settings_store.h"

// One key serves for reading and writing, so the next showing reads back what Accept stored. The
// final true lets Accept return to a visible main window.
Teraser_browse_dir::Teraser_browse_dir(LauncherWindows& windows)
    : ModificationPicker(
          windows,
          {QStringLiteral("Eraser Bot Directory..."), false, core::store::kEraserKey,
           core::store::kEraserKey,
           QStringLiteral("Eraser Bot not found in new folder!!  Using old Eraser Bot folder."),
           QStringLiteral("Eraser not found in folder!!  Quiting to Main Menu."), true},
          "eraser", std::string(core::files::kBotsCfg)) {}

ui::Form& Teraser_browse_dir::setupWindow() const {
    return windows_.eraserSetup();
}

QLineEdit* Teraser_browse_dir::receivingBox() const {
    return windows_.eraserSetup().eraserDirBox();
}
