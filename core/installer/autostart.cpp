/*
 * Turns the start at login on and off and reports its state, through a Run value on Windows and a
 * desktop entry file elsewhere. Text built from the program's path is what gets stored, and
 * removeStartAtLogin builds it again to compare, so an entry that starts another program stays.
 * The query and the switch make no such comparison and act on whatever entry is there.
 */
#include "autostart.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/text_files.h"
#include "core/files/user_folders.h"
#include "core/installer/installation.h"

#include <cstdio>
#include <filesystem>

namespace core::install {

std::string autostartFile() {
#ifdef _WIN32
    return {};
#else
    return pathText(user_folders::configHome() / "autostart" / "org.tarnwick.Tarnwick.desktop");
#endif
}

std::string autostartCommand(const std::string& program) {
    // The quotes keep a path with spaces one argument: C:\My Games\Tarnwick.exe gives "C:\My
    // Games\Tarnwick.exe" --tray.
    return "\"" + program + "\" --tray";
}

std::string autostartEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarnwick\n"
           "Comment=Watch the player's Quake 2 servers from the tray\n"
           "Exec=" +
           execArgument(program) +
           " --tray\n"
           "Icon=org.tarnwick.Tarnwick\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

namespace {
std::string runValue(Registry& registry) {
    try {
        const auto key = registry.openExistingKey(kRunKey);
        return key ? key->readString(kRunValue) : std::string();
    } catch (const Error&) {
        return {}; // unreadable, or of another kind: not Tarnwick's
    }
}
} // namespace

bool startsAtLogin([[maybe_unused]] Registry& userRegistry) {
#ifdef _WIN32
    return !runValue(userRegistry).empty();
#else
    return fileExists(autostartFile());
#endif
}

bool setStartAtLogin([[maybe_unused]] Registry& userRegistry, const std::string& program, bool on) {
    try {
#ifdef _WIN32
        // A refused delete still counts as off when no value can be read afterwards, as when none
        // was ever set.
        if (!on)
            return userRegistry.deleteValue(kRunKey, kRunValue) || runValue(userRegistry).empty();
        const auto key = userRegistry.openKey(kRunKey);
        if (!key) return false;
        key->writeString(kRunValue, autostartCommand(program));
        return true;
#else
        const std::string file = autostartFile();
        if (!on) return std::remove(file.c_str()) == 0 || !fileExists(file);
        makeFolders(pathText(toPath(file).parent_path()));
        writeWholeFile(file, autostartEntryText(program));
        return true;
#endif
    } catch (const Error&) {
        return false;
    }
}

bool removeStartAtLogin([[maybe_unused]] Registry& userRegistry, const std::string& program) {
#ifdef _WIN32
    if (!ascii::equalsNoCase(runValue(userRegistry), autostartCommand(program))) return false;
    return userRegistry.deleteValue(kRunKey, kRunValue);
#else
    const std::string file = autostartFile();
    const std::string expected = autostartEntryText(program);
    // One byte more than expected is asked for, so a file that only begins with the expected text
    // differs and is kept.
    return readFileStart(file, expected.size() + 1) == expected && std::remove(file.c_str()) == 0;
#endif
}

} // namespace core::install
