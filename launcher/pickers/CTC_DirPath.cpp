/*
 * Sets up the shared ModificationPicker for Catch the Chicken with its title, settings key,
 * messages and the file name in kCtcIni; the two overrides give it the CTC setup window and the
 * box there that receives the folder.
 */
#include "CTC_DirPath.h"

#include "LauncherWindows.h"
#include "setups/CTC1.h"

#include "core/files/game_files.h"
#include "core/settings/settings_store.h"

TCTC_Browse_Dir::TCTC_Browse_Dir(LauncherWindows& windows)
    : ModificationPicker(windows,
                         {QStringLiteral("Catch the Chicken Directory..."), true,
                          core::store::kCtcKey, core::store::kCtcKey,
                          QStringLiteral("CTC not found in new folder!!  Using old CTC folder."),
                          QStringLiteral("CTC not found in folder!!  Quiting to Main Menu."), true},
                         "ctc", std::string(core::files::kCtcIni)) {}

ui::Form& TCTC_Browse_Dir::setupWindow() const {
    return windows_.ctcSetup();
}

QLineEdit* TCTC_Browse_Dir::receivingBox() const {
    return windows_.ctcSetup().ctcDirBox();
}
