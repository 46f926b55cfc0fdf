/*
 * Runs the installer's functions against a throwaway folder and a test registry, then checks
 * files, registry values and desktop entries. The usual path is ensureInstallDirectory,
 * copyPackagedFiles, registerInstallation, then uninstall, whose returned record says what was
 * removed. Registration is what ties the steps together: uninstall acts on a folder only if the
 * settings name that same folder, and throws Error before touching anything otherwise. Login
 * start, the demo file type, the menu entry and the Start menu shortcut are made by separate
 * calls, each with its own check of whose program it belongs to. The box text test stands apart
 * and needs no installation.
 */
#include "core/files/game_files.h"
#include "core/installer/autostart.h"
#include "core/installer/installation.h"
#include "core/installer/shortcut.h"
#include "core/settings/settings_store.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace core;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

// Each test gets a fresh object of this type, so folders and registered values do not carry over
// from one test to the next. The constructor makes the package but not the target folder; a test
// that installs does that itself.
class Installation : public testing::Test {
  protected:
    // The members below are ready before this body runs, so source_ already points into the
    // temporary folder. The three texts are 8, 11 and 7 bytes long, which the size test relies on.
    Installation() {
        std::filesystem::create_directories(source_);
        // Programs are packed under names ending in .ex_ and arrive as .exe, while Readme.txt
        // keeps its name; the tests look for the installed names.
        writeBytes(source_ / "Tarnwick.ex_", "launcher");
        writeBytes(source_ / "Uninst.ex_", "uninstaller");
        writeBytes(source_ / "Readme.txt", "read me");
    }
    // Gives "?" when the key cannot be opened, so a test that expects "" also shows that the key
    // itself opened. An empty name asks for the key's default value.
    std::string value(const std::string& key, const std::string& name) {
        auto opened = registry_.openKey(key);
        return opened ? opened->readString(name) : "?";
    }
    // The full path of an installed file as a string, the form in which the registry values and
    // commands are compared.
    std::string installed(const char* name) const {
        return files::inDirectory(target_.string(), name);
    }

    // Must stay the first member: data_, source_ and target_ are initialised from it, and members
    // are built in the order of their declaration.
    TempDir dir_;
    // Points the XDG data folder into the temporary one, so that menu entries written by a test
    // land there and not in the desktop menu of the user who runs it.
    testing_support::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::filesystem::path source_ = dir_ / "package";
    std::filesystem::path target_ = dir_ / "Tarnwick";
    testing_support::TestStore store_;
    // A reference into store_, which therefore has to be declared before it.
    Registry& registry_ = store_.registry();
};

// Follows a plain installation from package to registry: renamed programs, execute permission, and
// the values the uninstaller later depends on.
TEST_F(Installation, InstallsProgramsExecutableAndRegistersTheFolder) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    EXPECT_EQ(readBytes(target_ / "Tarnwick.exe"), "launcher");
#ifndef _WIN32 // execute bits are POSIX's
    // Execute permission is given by kind of file: the unpacked uninstaller has it, the text file
    // does not.
    const auto perms = std::filesystem::status(target_ / "Uninst.exe").permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_EQ(std::filesystem::status(target_ / "Readme.txt").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
#endif
    EXPECT_EQ(value(store::kLauncherKey, "Directory"), target_.string());
    EXPECT_EQ(value(store::kUninstallKey, "DisplayName"), "Tarnwick for Qauke2");
    EXPECT_EQ(value(store::kUninstallKey, "UninstallString"), installed("Uninst.exe"));
}

// A second installation elsewhere is told of the first, and the first's uninstaller, no longer
// the registered one, says so before it asks anything.
TEST_F(Installation, ASecondInstallationIsToldOfTheFirstAndItsUninstallerOfTheSecond) {
    // A sibling of the first folder, so neither lies inside the other.
    const std::string second = (target_.parent_path() / "Spiele-Tarnwick").string();
    // Nothing is registered yet, which has its own message, different from the one for a
    // registration that names another folder.
    EXPECT_EQ(install::notRegisteredReason(registry_, target_.string()),
              "The settings name no Tarnwick installation, so this uninstaller in " +
                  target_.string() + " removes nothing. Remove the folder by hand");
    install::ensureInstallDirectory(target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    // Being registered in the folder one asks about is no conflict, so installing again over the
    // same folder raises no notice.
    EXPECT_EQ(install::otherInstallation(registry_, target_.string()), std::nullopt);
    EXPECT_EQ(install::otherInstallation(registry_, second), target_.string());
    EXPECT_EQ(install::notRegisteredReason(registry_, target_.string()), "");

    // Registering the second folder replaces the first, as there is one record. The first folder
    // still exists on disk, but its uninstaller now gets a reason to refuse, and the second's gets
    // the empty string, meaning go ahead.
    install::ensureInstallDirectory(second);
    ASSERT_TRUE(install::registerInstallation(registry_, second));
    EXPECT_EQ(install::notRegisteredReason(registry_, target_.string()),
              "Tarnwick is registered in " + second + ", not in " + target_.string() +
                  ", so this uninstaller removes nothing: use the one in " + second +
                  ", or remove this folder by hand");
    EXPECT_EQ(install::notRegisteredReason(registry_, second), "");
    // The registry still names the second folder here; what changes the answer is that the folder
    // no longer exists.
    std::filesystem::remove_all(second);
    EXPECT_EQ(install::otherInstallation(registry_, target_.string()), std::nullopt)
        << "a registered folder that is gone is no installation";
}

TEST_F(Installation, UninstallRemovesWhatWasInstalledAndNothingElse) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    // A value of another key, written to show that uninstalling leaves the player's game folder
    // setting alone.
    ASSERT_TRUE(store::writeDirectory(registry_, store::kQuake2Key, "C:\\Games\\Quake2"));

    const auto removal = install::uninstall(registry_, target_.string());
    // Tarnwick.exe, Uninst.exe and Readme.txt. With nothing else in it the folder goes too.
    EXPECT_EQ(removal.files.size(), 3u);
    EXPECT_TRUE(removal.folder);
    EXPECT_TRUE(removal.uninstallEntry);
    EXPECT_TRUE(removal.launcherDirectory);
    EXPECT_FALSE(std::filesystem::exists(target_));
    // The two keys are treated differently: the launcher's key stays with an empty Directory,
    // while the uninstall key is removed whole.
    EXPECT_EQ(value(store::kLauncherKey, "Directory"), "");
    EXPECT_EQ(value(store::kQuake2Key, "Directory"), "C:\\Games\\Quake2")
        << "the game folders stay";
    EXPECT_FALSE(store_.keyExists(store::kUninstallKey));
    EXPECT_TRUE(store_.keyExists(store::kLauncherKey));
}

TEST_F(Installation, AppsAndFeaturesShowTheProgramItsVersionPublisherPlaceAndSize) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    // Replaces the 8-byte launcher to get a size worth rounding: 3018 bytes are about 2.95 KiB, so
    // 3 is expected, where rounding down would give 2.
    writeBytes(target_ / "Tarnwick.exe", std::string(3000, 'x'));
    EXPECT_EQ(install::installedSizeKiB(target_.string()), 3u) << "3000 + 11 + 7 bytes, rounded up";
    const auto values = install::appsAndFeaturesValues(target_.string());
    // Vectors compare element by element, so the order of these pairs is checked along with their
    // contents.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"DisplayIcon", installed("Tarnwick.exe")},
        {"DisplayVersion", "1.0"},
        {"Publisher", "The Tarnwick developers"},
        {"InstallLocation", target_.string()}};
    EXPECT_EQ(values, expected);
#ifdef _WIN32
    // The values above were computed without touching the registry; on Windows registering must
    // also write them to the uninstall key.
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    for (const auto& [name, text] : expected)
        EXPECT_EQ(value(store::kUninstallKey, name), text) << name;
    // bytes goes in as the size of the buffer. The flag in the call accepts a DWORD alone, so a
    // size stored as text would fail here.
    DWORD size = 0, bytes = sizeof size;
    ASSERT_EQ(::RegGetValueA(HKEY_LOCAL_MACHINE, store::kUninstallKey.c_str(), "EstimatedSize",
                             RRF_RT_REG_DWORD, nullptr, &size, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    // The uninstaller removes the whole entry.
    install::uninstall(registry_, target_.string());
    EXPECT_FALSE(store_.keyExists(store::kUninstallKey));
#endif
}

// A box wraps a long line wherever the language allows, inside a path too: such a line gives
// each path a line of its own, its closing punctuation kept with it; short lines stay whole.
TEST(UninstallerBoxes, ALongLineGivesEachPathALineOfItsOwn) {
    // Each line of a text is judged by itself. In the fourth case the first line, 46 characters,
    // stays whole, the second, 50 characters, is split before its path, and the third has no path.
    // Paths may hold spaces, so a path's end is seen at punctuation and not at a blank: "für Quake
    // 2?" and "when it restarts" stay on the path's line, while the comma in the third case ends
    // the path and starts a new line.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"Remove Tarnwick from C:\\Spiele \xc3\x84 \xe2\x82\xac?",
         "Remove Tarnwick from C:\\Spiele \xc3\x84 \xe2\x82\xac?"},
        {"Remove Tarnwick from C:\\Spiele \xc3\x84 \xe2\x82\xac\\Tarnwick f\xc3\xbcr Quake 2?",
         "Remove Tarnwick from\nC:\\Spiele \xc3\x84 \xe2\x82\xac\\Tarnwick f\xc3\xbcr Quake 2?"},
        {"Tarnwick was not uninstalled: Tarnwick is registered in D:\\Games\\Tarnwick, not in "
         "C:\\Spiele \xc3\x84 \xe2\x82\xac, so this uninstaller removes nothing: use the one in "
         "D:\\Games\\Tarnwick, or remove this folder by hand.",
         "Tarnwick was not uninstalled: Tarnwick is registered in\nD:\\Games\\Tarnwick,\nnot in\n"
         "C:\\Spiele \xc3\x84 \xe2\x82\xac,\nso this uninstaller removes nothing: use the one in\n"
         "D:\\Games\\Tarnwick,\nor remove this folder by hand."},
        {"Removed C:\\Program Files\\Tarnwick\\Tarnwick.exe\nRemoved the folder "
         "\\\\nas\\games\\Spiele \xc3\x84 \xe2\x82\xac\\Tarnwick\nTarnwick is uninstalled.",
         "Removed C:\\Program Files\\Tarnwick\\Tarnwick.exe\nRemoved the folder\n"
         "\\\\nas\\games\\Spiele \xc3\x84 \xe2\x82\xac\\Tarnwick\nTarnwick is uninstalled."},
        {"A long line that names no path at all stays as it is, however long it is.",
         "A long line that names no path at all stays as it is, however long it is."},
        {"Windows removes C:\\Program Files\\Tarnwick\\Uninst.exe when it restarts",
         "Windows removes\nC:\\Program Files\\Tarnwick\\Uninst.exe when it restarts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(install::boxText(c.text), c.shown) << c.text;
}

// Started at login when the player asks: the user's autostart entry (Linux) or Run value
// (Windows) starts the program in the tray; off removes it; the uninstaller removes only the
// one that starts its own Tarnwick.
TEST_F(Installation, StartAtLoginStartsTheProgramInTheTrayAndGoesWhenUnset) {
    // Set before the first call, so that the autostart entry is looked for and written in the
    // temporary folder and not among the user's own.
    testing_support::ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").string());
    const std::string program = installed("Tarnwick.exe");
    EXPECT_FALSE(install::startsAtLogin(registry_));
    ASSERT_TRUE(install::setStartAtLogin(registry_, program, true));
    EXPECT_TRUE(install::startsAtLogin(registry_));
#ifdef _WIN32
    // The quotes keep a path with spaces in one piece, with --tray outside them as a separate
    // argument.
    EXPECT_EQ(value(install::kRunKey, install::kRunValue), "\"" + program + "\" --tray");
#else
    const std::string entry =
        readBytes(dir_ / "config" / "autostart" / "org.tarnwick.Tarnwick.desktop");
    // The newlines on both sides make this match the complete Exec line, so extra arguments would
    // fail it.
    EXPECT_NE(entry.find("\nExec=\"" + program + "\" --tray\n"), std::string::npos) << entry;
#endif
    ASSERT_TRUE(install::setStartAtLogin(registry_, program, false));
    EXPECT_FALSE(install::startsAtLogin(registry_));
    // Turning off what is already off counts as success; a missing entry is not an error.
    EXPECT_TRUE(install::setStartAtLogin(registry_, program, false)) << "off twice is still off";

    ASSERT_TRUE(install::setStartAtLogin(registry_, program, true));
    // False means nothing was removed: the stored command starts a different program from the one
    // passed in. The next check confirms that the entry is still there.
    EXPECT_FALSE(install::removeStartAtLogin(registry_, (dir_ / "Other" / "Tarnwick.exe").string()))
        << "another installation's uninstaller";
    EXPECT_TRUE(install::startsAtLogin(registry_));
    EXPECT_TRUE(install::removeStartAtLogin(registry_, program));
    EXPECT_FALSE(install::startsAtLogin(registry_));
}

// .dm2 files open with the installed Tarnwick; its removal takes only what is still its own,
// and leaves what another program keeps under the file type.
TEST_F(Installation, TheDemosFileTypeOpensTheInstalledTarnwickAndGoesWithIt) {
    const std::string program = installed("Tarnwick.exe");
    ASSERT_TRUE(install::registerDemoFileType(registry_, target_.string()));
    // The type key's default value names the program key, and the program key holds the command
    // and the icon. Removal has to undo both halves.
    EXPECT_EQ(value(install::kDemoTypeKey, ""), "Tarnwick.Demo");
    // Both the program and the %1 that stands for the demo's path are quoted, since either may
    // contain spaces.
    EXPECT_EQ(value(install::kDemoProgramKey + "\\shell\\open\\command", ""),
              "\"" + program + "\" \"%1\"");
    EXPECT_EQ(value(install::kDemoProgramKey + "\\DefaultIcon", ""), program + ",0");
    // Stands for a value that another program put under the shared type key; it must outlive the
    // removal below.
    registry_.openKey(install::kDemoTypeKey)->writeString("Content Type", "other/kept");

    EXPECT_FALSE(install::removeDemoFileType(registry_, (dir_ / "Elsewhere").string()))
        << "another installation's uninstaller";
    EXPECT_EQ(value(install::kDemoTypeKey, ""), "Tarnwick.Demo");
    EXPECT_TRUE(install::removeDemoFileType(registry_, target_.string()));
    // The program key is Tarnwick's own and goes entirely. The type key is shared, so it stays and
    // loses just its default value.
    EXPECT_EQ(registry_.openExistingKey(install::kDemoProgramKey), nullptr);
    EXPECT_EQ(value(install::kDemoTypeKey, "Content Type"), "other/kept");
    EXPECT_EQ(value(install::kDemoTypeKey, ""), "") << "the type no longer names Tarnwick's";
}

#ifdef _WIN32
TEST_F(Installation, TheStartMenuShortcutIsMadeAndGoesWithTheInstallation) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    const std::string link = shortcut::startMenuFile();
    // Fatal checks here and after the shortcut is made, because file_size throws for a file that
    // does not exist.
    ASSERT_FALSE(link.empty());
    install::createStartMenuShortcut(target_.string());
    ASSERT_TRUE(std::filesystem::exists(link));
    EXPECT_GT(std::filesystem::file_size(link), 0u);
    const auto removal = install::uninstall(registry_, target_.string());
    EXPECT_TRUE(removal.shortcut);
    EXPECT_FALSE(std::filesystem::exists(link));
}
#endif

// The folder is removed only when nothing foreign is left in it. Keeping it does not hold back the
// rest: the uninstall entry goes all the same.
TEST_F(Installation, UninstallKeepsAFolderWithOtherFiles) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    writeBytes(target_ / "notes.txt", "mine");
    const auto removal = install::uninstall(registry_, target_.string());
    EXPECT_FALSE(removal.folder);
    EXPECT_TRUE(removal.uninstallEntry);
    EXPECT_EQ(readBytes(target_ / "notes.txt"), "mine");
}

// A copy of the uninstaller in a folder that the settings do not name removes nothing there.
TEST_F(Installation, UninstallRefusesAFolderThatTheSettingsDoNotName) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    const std::string elsewhere = (dir_ / "Elsewhere").string();
    // Two ways of not being named: first the settings hold no installation, then they hold one in
    // another folder. The order matters, as the registration stays in place after the second pass
    // begins.
    for (const bool registered : {false, true}) {
        if (registered) {
            ASSERT_TRUE(install::registerInstallation(registry_, elsewhere));
        }
        // A try block and not EXPECT_THROW, because the message is compared too. ADD_FAILURE
        // records a missing refusal and lets the remaining checks run.
        try {
            install::uninstall(registry_, target_.string());
            ADD_FAILURE() << "no refusal, registered elsewhere: " << registered;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      target_.string() + " is not the Tarnwick installation that the settings "
                                         "name, so nothing was removed");
        }
        // The refusal has to come before the first deletion; a check made halfway would already
        // have cost some of these files.
        for (const char* file : {"Tarnwick.exe", "Uninst.exe", "Readme.txt"})
            EXPECT_TRUE(std::filesystem::exists(target_ / file)) << file << registered;
        // In the first pass the key must still be absent, so merely looking for a registration may
        // not create it; in the second it must have survived.
        EXPECT_EQ(store_.keyExists(store::kUninstallKey), registered) << "nothing created";
    }
    EXPECT_EQ(value(store::kLauncherKey, "Directory"), elsewhere);
    EXPECT_EQ(value(store::kUninstallKey, "UninstallString"),
              files::inDirectory(elsewhere, "Uninst.exe"));
}

// A hard link shares the installed uninstaller's identity but not its folder: a copy made by
// `cp -al` or a backup with links removes nothing, neither there nor in the installation.
TEST_F(Installation, AHardLinkedUninstallerInAnotherFolderRemovesNothing) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    const auto backup = dir_ / "Backup";
    std::filesystem::create_directory(backup);
    // Both names now lead to the same file, so a test of file identity on the uninstaller would
    // take the backup for the installation. The folders have to be compared instead.
    for (const char* file : {"Tarnwick.exe", "Uninst.exe", "Readme.txt"})
        std::filesystem::create_hard_link(target_ / file, backup / file);

    EXPECT_THROW(install::uninstall(registry_, backup.string()), Error);
    for (const auto& folder : {backup, target_})
        for (const char* file : {"Tarnwick.exe", "Uninst.exe", "Readme.txt"})
            EXPECT_TRUE(std::filesystem::exists(folder / file)) << folder << file;
    EXPECT_EQ(value(store::kLauncherKey, "Directory"), target_.string());
    EXPECT_EQ(value(store::kUninstallKey, "UninstallString"), installed("Uninst.exe"));
}

// The settings name the folder as it was typed; the uninstaller finds its own folder as the
// system gives it. Both are the same folder when the platform says so.
TEST_F(Installation, TheSettingsNameTheFolderAsThePlatformComparesFolderNames) {
    // The spelling used for the files and for uninstall stays the same throughout; just the
    // registered spelling varies.
    const std::string folder = target_.string();
#ifdef _WIN32
    std::string upper = folder;
    // toupper is undefined for negative values, which a plain char may hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> sameFolder = {upper, folder + "\\", folder + "\\.\\"};
#else
    // The link leads to the temporary folder itself, so link/Tarnwick and Tarnwick are one folder
    // reached by two paths. Comparing the strings, even after tidying them, would not show that.
    std::filesystem::create_directory_symlink(dir_.path(), dir_ / "link");
    const std::vector<std::string> sameFolder = {(dir_ / "link" / "Tarnwick").string(),
                                                 folder + "/", (dir_ / "." / "Tarnwick").string()};
#endif
    for (const std::string& stored : sameFolder) {
        // Installed anew in each pass, because the uninstall of the pass before removed the folder
        // with its files.
        install::ensureInstallDirectory(folder);
        install::copyPackagedFiles(source_.string(), folder);
        ASSERT_TRUE(install::registerInstallation(registry_, stored));
        const auto removal = install::uninstall(registry_, folder);
        EXPECT_TRUE(removal.launcherDirectory) << stored;
        EXPECT_TRUE(removal.uninstallEntry) << stored;
        EXPECT_TRUE(removal.folder) << stored;
        EXPECT_EQ(value(store::kLauncherKey, "Directory"), "") << stored;
    }
#ifndef _WIN32 // letter case names another folder here
    // The last pass left nothing behind, so this installs once more. TARNWICK is registered but
    // does not exist on a case-sensitive file system, and uninstall must not take it for Tarnwick.
    install::ensureInstallDirectory(folder);
    install::copyPackagedFiles(source_.string(), folder);
    ASSERT_TRUE(install::registerInstallation(registry_, (dir_ / "TARNWICK").string()));
    EXPECT_THROW(install::uninstall(registry_, folder), Error);
    EXPECT_TRUE(std::filesystem::exists(target_ / "Tarnwick.exe"));
#endif
}

#ifndef _WIN32 // the menu entry is a Linux desktop file; Windows gets the Start menu shortcut above
TEST_F(Installation, MenuEntryStartsTheLauncherInItsFolderWhateverTheFolderIsCalled) {
    // Exec is escaped twice, Path once. In a quoted Exec argument $ becomes \$, and the desktop
    // file's own string rule then doubles the backslash: \\$. A single backslash becomes two and
    // then four, and % becomes %% because it would start a field code. Path holds no command, so
    // $, quotes and % stay as they are and a backslash is merely doubled. The C++ literals double
    // each backslash once more.
    struct Case {
        std::string folder;
        std::string exec, path;
    } cases[] = {
        {"/home/ann/Tarnwick", "Exec=\"/home/ann/Tarnwick/Tarnwick.exe\" %u",
         "Path=/home/ann/Tarnwick"},
        {"/home/ann/My Games/$HOME \"q\" 100% `x` a\\b",
         "Exec=\"/home/ann/My Games/\\\\$HOME \\\\\"q\\\\\" 100%% \\\\`x\\\\` "
         "a\\\\\\\\b/Tarnwick.exe\" %u",
         "Path=/home/ann/My Games/$HOME \"q\" 100% `x` a\\\\b"},
    };
    for (const Case& c : cases) {
        // The folders in the cases need not exist: writing the entry just turns the name into
        // text.
        install::writeMenuEntry(c.folder);
        const std::string entry = install::menuEntryFile();
        // The file's name does not depend on the installation folder, so the second case
        // overwrites the entry of the first.
        EXPECT_EQ(entry,
                  (dir_ / "data" / "applications" / "org.tarnwick.TarnwickLocal.desktop").string());
        const std::string text = readBytes(entry);
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + c.path + "\n"), std::string::npos) << text;
        // The first 10 characters are "/home/ann/", which both folders share and which need no
        // escaping; this checks that the icon is given by a path into that folder, not how the
        // rest is escaped.
        EXPECT_NE(text.find("\nIcon=" + c.folder.substr(0, 10)), std::string::npos);
        EXPECT_NE(text.find("\nMimeType=x-scheme-handler/quake2;\n"), std::string::npos)
            << "it opens quake2:// links";
        // The validator is an optional tool. Where the shell does not find it, the text checks
        // above stand alone.
        if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
            EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0) << text;
        }
    }
}

TEST_F(Installation, UninstallRemovesItsOwnMenuEntryOnly) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    install::writeMenuEntry(target_.string());
    // The icon is not part of the test's package, so it is put there by hand. Uninstall must count
    // it among its own files, or it would keep the folder from being removed.
    writeBytes(target_ / "Tarnwick.png", "icon");
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    EXPECT_THROW(install::uninstall(registry_, (dir_ / "Other").string()), Error)
        << "another installation's uninstaller leaves it";
    EXPECT_TRUE(std::filesystem::exists(install::menuEntryFile()));
    const auto removal = install::uninstall(registry_, target_.string());
    EXPECT_TRUE(removal.menuEntry);
    EXPECT_EQ(removal.files.size(), 4u) << "the three files and the icon";
    EXPECT_TRUE(removal.folder);
    EXPECT_FALSE(std::filesystem::exists(install::menuEntryFile()));
    // The applications folder is shared with other programs' entries, so it stays even when empty.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "data" / "applications"));
}

TEST_F(Installation, UninstallRemovesNothingWhenTheSettingsCannotBeUpdated) {
    install::ensureInstallDirectory(target_.string());
    install::copyPackagedFiles(source_.string(), target_.string());
    ASSERT_TRUE(install::registerInstallation(registry_, target_.string()));
    // Taken after registering, so each case starts from settings that do name this installation
    // and the failure comes from the settings file alone.
    const std::string settings = readBytes(store_.file());
    // Two ways to fail: a file that cannot be read as settings, and one that reads well but cannot
    // be written. The kind in the first has 17 hex digits, 2^64 + 1, which would pass for 1 if it
    // were allowed to wrap in 64 bits.
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
    } cases[] = {
        {"unparsable kind", settings + "\"HKEY\"=hex(10000000000000001):00\r\n", 0644},
        {"read-only file", settings, 0444},
    };
    for (const Case& c : cases) {
        // Contents first, then the mode, as a read-only file could not be filled. The mode is set
        // back at the end of each pass for the same reason.
        writeBytes(store_.file(), c.text);
        ::chmod(store_.file().c_str(), c.mode);
        // The settings must be proved writable before any file goes. Otherwise the programs would
        // be deleted while the registry still named them, with no uninstaller left to try again.
        EXPECT_THROW(install::uninstall(registry_, target_.string()), Error) << c.name;
        EXPECT_TRUE(std::filesystem::exists(target_ / "Uninst.exe")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(target_ / "Tarnwick.exe")) << c.name;
        // A failed update must leave the file byte for byte as it was, the unparsable line
        // included.
        EXPECT_EQ(readBytes(store_.file()), c.text) << c.name;
        ::chmod(store_.file().c_str(), 0644);
    }
}
#endif

} // namespace
