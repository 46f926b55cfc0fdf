#pragma once

#include "core/settings/registry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::install {

/** A file shipped beside the installer and the name it is installed under. */
struct PackagedFile {
    std::string_view packaged;
    std::string_view installed;
    bool program;
};

inline constexpr std::array<PackagedFile, 3> kPackagedFiles{{
    {"Tarnwick.ex_", "Tarnwick.exe", true},
    {"Uninst.ex_", "Uninst.exe", true},
    {"Readme.txt", "Readme.txt", false},
}};

inline constexpr std::int64_t kRequiredFreeSpace = 1024000;

/** The installed launcher's icon, drawn into the installation folder for its menu entry. */
inline constexpr std::string_view kIconFile = "Tarnwick.png";
inline const std::string kDisplayName = "Tarnwick for Qauke2";

/** Creates the installation directory's last level when it is missing. */
void ensureInstallDirectory(const std::string& installDirectory);

/**
 * Copies the packaged files in order, each a block copy that stops at its first failing step.
 * A file that already is its own target (installing into the source folder) is left as it is,
 * since copying it onto itself would empty it. Installed programs are made executable.
 */
void copyPackagedFiles(const std::string& sourceDirectory, const std::string& installDirectory);

/**
 * Records the launcher directory and the uninstall entry. False when the store refuses a key
 * (values set before stay); a value the store refuses to set throws. On Windows the entry also
 * carries what "Apps and features" shows (appsAndFeaturesValues, EstimatedSize).
 */
bool registerInstallation(Registry& registry, const std::string& installDirectory);

/** The uninstall entry's values beyond its name and command, for "Apps and features". */
std::vector<std::pair<std::string, std::string>>
appsAndFeaturesValues(const std::string& installDirectory);
/** The installed files' size in KiB, rounded up, as EstimatedSize counts it. */
std::uint32_t installedSizeKiB(const std::string& installDirectory);

/**
 * Creates the Start menu shortcut to the installed launcher (Windows; nothing elsewhere); a
 * failure throws Error.
 */
void createStartMenuShortcut(const std::string& installDirectory);

/**
 * The per-user menu entry of the launcher installed on Linux:
 * ${XDG_DATA_HOME:-~/.local/share}/applications/org.tarnwick.TarnwickLocal.desktop. Empty on
 * Windows, whose installer makes no menu entry.
 */
std::string menuEntryFile();
/** One argument of a desktop entry's Exec line: quoted, its reserved characters escaped. */
std::string execArgument(std::string_view text);

/** The entry's text: starts the installed launcher in its folder, with its icon. */
std::string menuEntryText(const std::string& installDirectory);

/**
 * Writes the menu entry whole, through a temporary file renamed into place, never through a
 * link planted on its path: a failure throws Error naming what failed and its path, and leaves
 * no half-written file. Nothing on Windows.
 */
void writeMenuEntry(const std::string& installDirectory);

/** Writes one of the installation's own files whole, replacing any link at its path. */
void writeWholeFile(const std::string& path, std::string_view bytes);

} // namespace core::install

namespace core::install {

/** What an uninstallation removed, for its report. */
/** Where Windows finds the program that opens quake2:// links. */
inline const std::string kLinkKey = "SOFTWARE\\Classes\\quake2";

/** The command a quake2:// link runs on Windows: the installed Tarnwick, given the link. */
std::string linkCommand(const std::string& installDirectory);

/**
 * Makes quake2:// links open the installed Tarnwick on Windows (a URL protocol); elsewhere the
 * menu entry names the scheme. False when the store refuses.
 */
bool registerLinkHandler(Registry& registry, const std::string& installDirectory);

/** Where Windows finds what opens .dm2 files for the user: the file type, and its program. */
inline const std::string kDemoTypeKey = "SOFTWARE\\Classes\\.dm2";
inline const std::string kDemoProgramKey = "SOFTWARE\\Classes\\Tarnwick.Demo";

/**
 * Makes .dm2 files open with the installed Tarnwick, in the user's `registry` (on Windows the
 * user's classes): the file type names Tarnwick's, whose open command is linkCommand's. False
 * when the store refuses.
 */
bool registerDemoFileType(Registry& registry, const std::string& installDirectory);
/**
 * Undoes it where it still opens this installation's Tarnwick: its program's keys, and the file
 * type's name of it (the type's other values, another program's, stay). Whether it did.
 */
bool removeDemoFileType(Registry& registry, const std::string& installDirectory);

struct Removal {
    std::vector<std::string> files;
    bool linkHandler = false;
    bool demoFileType = false;
    bool startAtLogin = false;
    bool folder = false;
    bool uninstallEntry = false;
    bool launcherDirectory = false;
    bool menuEntry = false;
    bool shortcut = false;
    /** What Windows removes when it restarts: the running uninstaller and its folder. */
    std::vector<std::string> atRestart;
};

/**
 * Undoes an installation into `installDirectory`: the installed files, the folder when it is
 * left empty, and the uninstall entry and launcher directory when they name this folder.
 * Nothing else is touched. The settings are updated first: when the store refuses, this throws
 * Error and nothing is removed.
 */
Removal uninstall(Registry& registry, const std::string& installDirectory);

/**
 * The folder of the Tarnwick installation that the settings name, when it is another than
 * `installDirectory` and is still there: a new installation replaces it as the registered one.
 */
std::optional<std::string> otherInstallation(Registry& registry,
                                             const std::string& installDirectory);

/**
 * Why the uninstaller in `installDirectory` removes nothing, said before it asks anything: the
 * settings name another installation, or none. Empty when they name this one.
 */
std::string notRegisteredReason(Registry& registry, const std::string& installDirectory);

/** What an uninstallation removed, a line each, and what Windows removes when it restarts. */
std::vector<std::string> removalReport(const Removal& removal, const std::string& installDirectory);

/**
 * `text` laid out for a message box, which wraps a long line wherever the language allows,
 * even inside a path ("C:" / "\Spiele"): a line longer than a box's gives each Windows path it
 * names (`C:\...` or `\\server\...`, up to the line's end or a comma, question mark or full
 * stop that ends the clause) a line of its own.
 */
std::string boxText(const std::string& text);

} // namespace core::install
