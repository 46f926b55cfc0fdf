/*
 * Puts the windows of either program into one list of names and plain widget pointers, so a check
 * can loop over them whichever program it has. The type of the window set passed in picks the
 * overload. The list owns nothing and does not keep the windows alive.
 */
#pragma once

#include "About.h"
#include "GameTypes.h"
#include "InstallerWindows.h"
#include "LauncherWindows.h"
#include "Main.h"
#include "MainWindow.h"
#include "create_dir.h"
#include "pickers/CTC_DirPath.h"
#include "pickers/Eraser_DirPath.h"
#include "pickers/Q2_DirPath.h"
#include "setups/CTC1.h"
#include "setups/DM.h"
#include "setups/Eraser.h"
#include "twk_dirpath.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/** Every window of a program, each with the name of its unit. */
using UnitWindows = std::vector<std::pair<std::string, QWidget*>>;

inline UnitWindows unitWindows(const LauncherWindows& w) {
    // A window left out here is skipped silently by the checks that loop over the list. The name
    // leads their failure messages, as in "DM: <text>" for a cut text.
    return {{"quake2", &w.mainWindow()},
            {"CTC1", &w.ctcSetup()},
            {"CTC_DirPath", &w.ctcPicker()},
            {"GameTypes", &w.gameTypes()},
            {"Eraser_DirPath", &w.eraserPicker()},
            {"Eraser", &w.eraserSetup()},
            {"Q2_DirPath", &w.quake2Picker()},
            {"DM", &w.deathmatchSetup()},
            {"About", &w.about()}};
}

inline UnitWindows unitWindows(const InstallerWindows& w) {
    // Turning these addresses into QWidget pointers needs the full class definitions, hence the
    // window headers included above.
    return {{"Main", &w.mainWindow()},
            {"twk_dirpath", &w.picker()},
            {"create_dir", &w.createDirectory()}};
}

} // namespace testing_support
