/*
 * Drives the installer's windows as a user would and checks what ends up on disk, in the store and
 * in the message boxes. The fixture builds a package folder first and creates the windows only on
 * first use, so a test can prepare folders, links or free space before the install button is
 * clicked. Installing tests go through one helper that types a folder and clicks; outcomes are
 * then read from the recorded messages and errors, the store, the file system and the starts the
 * fake launcher recorded. Picker tests work the folder list and the create-directory dialog, whose
 * choice ends in the main window's folder box.
 */
#include "InstallerWindows.h"
#include "Main.h"
#include "create_dir.h"
#include "twk_dirpath.h"

#include "support/fake_program.h"
#include "support/skip.h"
#include "support/window_test.h"

#include "core/installer/installation.h"
#include "core/installer/shortcut.h"
#include "ui/directory_list.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace testing_support;

namespace {

// Byte i is (i * 31 + 7) % 256, giving 7, 38, 69 and so on. As 31 is odd, 256 bytes in a row hold
// each value once, so neighbouring bytes differ and a copy that loses, repeats or shifts a few of
// them no longer compares equal.
std::string bytesOfLength(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((i * 31 + 7) % 256);
    return bytes;
}

/** An installer started in a package folder: a fake launcher, a 4097-byte uninstaller, an empty
 * read-me. */
class Installer : public WindowTest {
  protected:
    // The package files must exist before windows() is first called, because the installer is
    // started with this folder as its current directory. Nothing here creates a window.
    Installer() : WindowTest(QStringLiteral("Installer for TWK")) {
        fs::create_directories(source_);
        launcher_ = std::make_unique<FakeProgram>(source_, "Tarnwick.ex_");
        // 4097 is 4096 + 1, so a copy made in blocks of 4096 bytes must also write a last block of
        // a single byte.
        writeBytes(source_ / "Uninst.ex_", bytesOfLength(4097));
        // With no bytes to move, the copy must still create the target file.
        writeBytes(source_ / "Readme.txt", "");
    }
#ifdef _WIN32
    // The shortcut's path takes nothing from this fixture, so it is removed here rather than left
    // for the next test. Removing a file that was never made is no error.
    ~Installer() override {
        fs::remove(core::shortcut::startMenuFile());
    }
#endif

    // Creates and starts the windows on the first call and returns the same ones afterwards. The
    // current directory is set before they are made, since the installer remembers it as its
    // source folder. After windows_.reset() the next call does both again, which also undoes a
    // change of directory made through the picker.
    InstallerWindows& windows() {
        if (!windows_) {
            QDir::setCurrent(QString::fromStdString(source_.string()));
            windows_ = std::make_unique<InstallerWindows>(store(core::systemRegistry()));
            windows_->start();
        }
        return *windows_;
    }
    TInstall_form& mainWindow() {
        return windows().mainWindow();
    }
    // Clicks once and does not judge the result: callers look at messages_ and errors_. The parent
    // of the folder must exist for an install to succeed, as the installer makes only the last
    // level itself.
    void installInto(const fs::path& folder) {
        mainWindow().installDirBox()->setText(QString::fromStdString(folder.string()));
        click(mainWindow(), "BitBtn1");
    }
    // A missing key reads as an empty string, so a test comparing it with a text fails on the
    // comparison instead of using a null key.
    std::string uninstallValue(const char* name) {
        auto key = core::systemRegistry()->openKey(core::store::kUninstallKey);
        return key ? key->readString(name) : "";
    }

    fs::path source_ = dir_ / "package";
    // The fixture does not create "Games"; a test that wants the installation to get past making
    // the folder creates it, or the target, first.
    fs::path target_ = dir_ / "Games" / "Tarnwick";
    std::unique_ptr<FakeProgram> launcher_;
    // Declared after launcher_, so the windows are destroyed before the fake program they may have
    // started.
    std::unique_ptr<InstallerWindows> windows_;
};

TEST_F(Installer, InstallsCopiesRegistersAndStartsTarnwick) {
    fs::create_directories(dir_ / "Games");
    EXPECT_EQ(mainWindow().windowTitle(), "Tarnwick Ver 1.0 Installer");
#ifdef _WIN32
    EXPECT_EQ(mainWindow().installDirBox()->text(), "C:\\PROGRAM FILES\\TARNWICK");
#else
    EXPECT_EQ(mainWindow().installDirBox()->text(), QDir::homePath() + "/Tarnwick");
#endif
    installInto(target_);
    EXPECT_EQ(readBytes(target_ / "Tarnwick.exe"), readBytes(source_ / "Tarnwick.ex_"));
    EXPECT_EQ(readBytes(target_ / "Uninst.exe"), bytesOfLength(4097));
    EXPECT_TRUE(fs::exists(target_ / "Readme.txt"));
    EXPECT_EQ(fs::file_size(target_ / "Readme.txt"), 0u);
    EXPECT_EQ(storedDirectory(core::store::kLauncherKey), target_.string());
    EXPECT_EQ(uninstallValue("DisplayName"), "Tarnwick for Qauke2");
    EXPECT_EQ(uninstallValue("UninstallString"), (target_ / "Uninst.exe").string());
    EXPECT_EQ(messages_, QStringList{"Installation was Successfull"});
    EXPECT_TRUE(errors_.isEmpty());
    // The launcher runs as its own process, so its start has to be waited for before it can be
    // counted.
    const auto starts = launcher_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    // canonical() resolves links in the path, so the comparison holds when the temporary folder
    // itself is reached through one.
    EXPECT_EQ(starts[0].workingDirectory, fs::canonical(target_).string());
    EXPECT_TRUE(starts[0].args.empty());
    EXPECT_TRUE(app_.endRequested());

#ifdef _WIN32
    // The Start menu lists the installed launcher.
    EXPECT_TRUE(fs::is_regular_file(core::shortcut::startMenuFile()));
#else
    // The desktop's menu lists the installed launcher, with its icon.
    const fs::path entry = dir_ / "data" / "applications" / "org.tarnwick.TarnwickLocal.desktop";
    EXPECT_EQ(readBytes(entry), core::install::menuEntryText(target_.string()));
    const QImage icon(QString::fromStdString((target_ / "Tarnwick.png").string()));
    // An image that is missing or cannot be decoded has size 0 x 0, so this checks that the file
    // is there and readable as well as its size.
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(fs::directory_iterator(entry.parent_path())->path(), entry) << "nothing else there";
#endif
}

// The parameter picks the obstacle: true puts a file where the menu folder belongs, false puts a
// folder where the menu entry belongs.
class MenuEntryInTheWay : public Installer, public testing::WithParamInterface<bool> {};

TEST_P(MenuEntryInTheWay, IsAnInstallationErrorAndLeavesNoHalfWrittenFile) {
    SKIP_ON_WINDOWS("the menu entry is a Linux desktop file; Windows gets a Start menu shortcut");
    const fs::path applications = dir_ / "data" / "applications";
    const fs::path entry = applications / "org.tarnwick.TarnwickLocal.desktop";
    fs::create_directories(dir_ / "Games");
    if (GetParam()) { // a file where the folder belongs
        fs::create_directories(applications.parent_path());
        writeBytes(applications, "mine");
    } else { // a folder where the entry belongs: written, then not renamed into place
        // This makes the applications folder too, so the installer gets past that step and fails
        // only at the entry.
        fs::create_directories(entry);
    }
    installInto(target_);
    // The box says what failed, with its path.
    ASSERT_EQ(errors_.size(), 1);
    const QString named =
        QString::fromStdString(GetParam() ? applications.string() : entry.string());
    // Only the beginning is compared, because the reason after the colon comes from the system.
    EXPECT_TRUE(errors_[0].startsWith(GetParam() ? "Cannot create the menu folder " + named + ": "
                                                 : "Cannot create the menu entry " + named + ": "))
        << errors_[0].toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << "no success is claimed";
    EXPECT_TRUE(launcher_->starts().empty());
    if (GetParam()) {
        // The file in the way belongs to the user and must not be replaced to make room for the
        // folder.
        EXPECT_EQ(readBytes(applications), "mine");
    } else {
        EXPECT_TRUE(fs::is_directory(entry));
        EXPECT_EQ(fs::directory_iterator(applications)->path(), entry) << "no temporary file left";
    }
}

// A second installation elsewhere asks whether to remove the first: No keeps it, no longer
// the registered one; Yes removes it first, so that no installation is left that its own
// uninstaller would refuse.
TEST_F(Installer, ASecondInstallationOffersToRemoveTheFirst) {
    // Both passes share one store and one launcher, so the folders carry the pass number, as in
    // "Games1" and "Games2", to keep what one leaves behind apart from the other.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "kept");
        const std::string run = remove ? "2" : "1";
        const fs::path first = dir_ / ("Games" + run) / "Tarnwick";
        fs::create_directories(first.parent_path());
        windows_.reset();
        messages_.clear();
        installInto(first);
        ASSERT_TRUE(fs::exists(first / "Tarnwick.exe"));
        // Starts add up over the passes: the first pass installs twice, so its first install is
        // start 1, and the first install of the second pass is start 3.
        launcher_->waitForStarts(remove ? 3 : 1); // the Tarnwick it started is done with it
        // A recorded start does not show that the process has ended, and its files may be removed
        // next. qWait keeps Qt's events running meanwhile.
        QTest::qWait(500);
        const fs::path second = dir_ / ("Spiele-Tarnwick" + run);
        windows_.reset();
        QStringList asked;
        app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
            asked << question;
            return remove ? "yes" : "no";
        });
        installInto(second);
        // The answerer holds references to asked and remove, which end with this pass, so it is
        // taken away before they do.
        app_.setAnswerer({});
        ASSERT_EQ(asked.size(), 1) << errors_.join("|").toStdString();
        EXPECT_EQ(asked[0].toStdString(),
                  "Tarnwick is installed in " + first.string() +
                      ". Remove that installation? Yes removes it first; No keeps it, and this "
                      "installation in " +
                      second.string() +
                      " replaces it as the one "
                      "registered: the menu entry, the quake2:// links and the uninstall entry "
                      "will name " +
                      second.string() + ", and " + first.string() +
                      " stays until it is removed by hand.");
        EXPECT_EQ(messages_.back(), "Installation was Successfull");
        EXPECT_EQ(storedDirectory(core::store::kLauncherKey), second.string());
        EXPECT_TRUE(fs::exists(second / "Tarnwick.exe"));
        // With remove false the three files must still exist; with remove true each must be gone.
        for (const char* file : {"Tarnwick.exe", "Uninst.exe", "Readme.txt"})
            EXPECT_EQ(fs::exists(first / file), !remove) << file;
        EXPECT_EQ(fs::exists(first), !remove) << "the emptied folder goes with it";
    }
}

TEST_F(Installer, LinksPlantedOnItsFilesAreReplacedNotFollowed) {
    SKIP_ON_WINDOWS("making a link needs a privilege that an installer's attacker lacks there, "
                    "and the menu entry is a Linux file");
    const fs::path applications = dir_ / "data" / "applications";
    const fs::path entry = applications / "org.tarnwick.TarnwickLocal.desktop";
    fs::create_directories(applications);
    fs::create_directories(target_);
    writeBytes(dir_ / "victim", "keep");
    // The entry is written under this temporary name and then renamed, so a link is placed on both
    // names.
    fs::create_symlink(dir_ / "victim", entry.string() + ".tmp");
    fs::create_symlink(dir_ / "victim", entry);
    fs::create_symlink(dir_ / "victim", target_ / "Readme.txt");
    // This link's target does not exist, so writing through it would create planted.png, which is
    // checked for below.
    fs::create_symlink(dir_ / "planted.png", target_ / "Tarnwick.png");
    installInto(target_);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    EXPECT_EQ(readBytes(dir_ / "victim"), "keep");
    EXPECT_FALSE(fs::exists(dir_ / "planted.png"));
    // symlink_status looks at the name itself. A plain status would follow a link left in place
    // and report the regular file behind it.
    for (const fs::path& file : {entry, target_ / "Readme.txt", target_ / "Tarnwick.png"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    EXPECT_EQ(readBytes(entry), core::install::menuEntryText(target_.string()));
    EXPECT_EQ(QImage(QString::fromStdString((target_ / "Tarnwick.png").string())).size(),
              QSize(256, 256));
}

// The last argument turns the parameter into the end of the test's name, so a failure shows
// FileAsFolder or FolderAsEntry instead of a number.
INSTANTIATE_TEST_SUITE_P(Setups, MenuEntryInTheWay, testing::Bool(), [](const auto& info) {
    return info.param ? "FileAsFolder" : "FolderAsEntry";
});

TEST_F(Installer, MissingPackagedFileStopsWithoutTouchingTheStoreAndNextAgainCompletes) {
    fs::create_directories(dir_ / "Games");
    fs::rename(source_ / "Uninst.ex_", dir_ / "Uninst.ex_");
    installInto(target_);
    EXPECT_EQ(errors_, QStringList{"File not found."});
    EXPECT_FALSE(storeWritten()) << "nothing written to the store";
    EXPECT_FALSE(app_.endRequested());
    EXPECT_TRUE(mainWindow().isVisible());

    fs::rename(dir_ / "Uninst.ex_", source_ / "Uninst.ex_");
    // Clicks directly instead of calling installInto, to show that the same window still holds the
    // typed folder and can finish the job.
    click(mainWindow(), "BitBtn1");
    EXPECT_EQ(messages_, QStringList{"Installation was Successfull"});
    EXPECT_EQ(readBytes(target_ / "Uninst.exe"), bytesOfLength(4097));
    EXPECT_TRUE(app_.endRequested());
}

// Neither "new" nor the folder in it exists. The installer must report that and not create the
// missing parent.
TEST_F(Installer, FolderTwoLevelsBelowTheLastExistingOneIsInvalidFilename) {
    installInto(dir_ / "new" / "Tarnwick");
    EXPECT_EQ(errors_, QStringList{"Invalid filename."});
    EXPECT_FALSE(fs::exists(dir_ / "new"));
    EXPECT_FALSE(app_.endRequested());
}

TEST_F(Installer, FreeSpaceBelowTheThresholdEndsBeforeCopying) {
    fs::create_directories(dir_ / "Games");
    std::string measured;
    // The probe stands in for measuring the disk and notes which folder it was asked about.
    // 1023999 is one below the 1024000 that the next test accepts, so the two together fix the
    // comparison at "less than".
    mainWindow().setFreeSpaceProbe([&](const std::string& folder) {
        measured = folder;
        return std::int64_t{1023999};
    });
    installInto(target_);
    EXPECT_EQ(measured, target_.string());
    EXPECT_EQ(messages_, QStringList{"Not enough diskspace! Aborting Installation."});
    EXPECT_TRUE(app_.endRequested());
    EXPECT_TRUE(fs::is_directory(target_)) << "the folder made first stays";
    EXPECT_FALSE(fs::exists(target_ / "Tarnwick.exe"));
    EXPECT_FALSE(storeWritten());
}

TEST_F(Installer, ExactlyTheThresholdIsEnough) {
    fs::create_directories(dir_ / "Games");
    mainWindow().setFreeSpaceProbe([](const std::string&) { return std::int64_t{1024000}; });
    installInto(target_);
    EXPECT_EQ(messages_, QStringList{"Installation was Successfull"});
}

TEST_F(Installer, RefusingStoreEndsWithItsMessage) {
    fs::create_directories(dir_ / "Games");
    refuseStore();
    installInto(target_);
    EXPECT_EQ(messages_, QStringList{"Failed to Update Registry!"});
    EXPECT_TRUE(app_.endRequested());
    EXPECT_TRUE(fs::exists(target_ / "Readme.txt"));
    // A start that must not happen cannot be waited for, so this allows a wrongly started launcher
    // time to record itself before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(launcher_->starts().empty());
}

TEST_F(Installer, ReadOnlyTargetIsAccessDenied) {
    fs::create_directories(target_);
    writeBytes(target_ / "Tarnwick.exe", "old launcher");
    // The old launcher can be read but not written, so the copy over it must fail with its content
    // intact.
    fs::permissions(target_ / "Tarnwick.exe", fs::perms::owner_read);
    installInto(target_);
    EXPECT_EQ(errors_, QStringList{"File access denied."});
    EXPECT_EQ(readBytes(target_ / "Tarnwick.exe"), "old launcher");
    EXPECT_FALSE(app_.endRequested());
}

TEST_F(Installer, InstallingIntoTheSourceFolderKeepsTheReadMe) {
    // The read-me has the same name in the package and when installed, so here it would be copied
    // onto itself, and opening the target for writing first would empty it. It is given text
    // because the fixture's empty file could not show such a loss.
    writeBytes(source_ / "Readme.txt", "Read me first.\r\n");
    installInto(source_);
    EXPECT_EQ(readBytes(source_ / "Readme.txt"), "Read me first.\r\n");
    EXPECT_EQ(readBytes(source_ / "Tarnwick.exe"), readBytes(source_ / "Tarnwick.ex_"));
    EXPECT_EQ(messages_, QStringList{"Installation was Successfull"});
}

TEST_F(Installer, SourceFolderIsTheCurrentDirectoryWhenFirstShown) {
    windows();
    // Moves away after the windows have started: the source folder must have been stored then, not
    // looked up when needed.
    QDir::setCurrent(QString::fromStdString(dir_.str()));
    EXPECT_EQ(mainWindow().sourceDirectory().toStdString(), source_.string());
}

TEST_F(Installer, CancelEndsWithoutInstalling) {
    click(mainWindow(), "BitBtn2");
    EXPECT_TRUE(app_.endRequested());
    EXPECT_FALSE(storeWritten());
}

TEST_F(Installer, EscPressesCancelAndEnterPressesOkInTheDialog) {
    click(mainWindow(), "SpeedButton1");
    windows().picker().folderList()->setDirectory(QString::fromStdString(dir_.str()));
    click(windows().picker(), "BitBtn1");
    auto& dialog = windows().createDirectory();
    // Qt matches window shortcuts against the active window, so the window under test is activated
    // before each key is sent.
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(fs::is_directory(dir_ / "Tarnwick"));
    EXPECT_FALSE(dialog.isVisible());

    QApplication::setActiveWindow(&mainWindow());
    QTest::keyClick(&mainWindow(), Qt::Key_Escape);
    EXPECT_TRUE(app_.endRequested());
}

class InstallerPicker : public Installer {
  protected:
    ui::DirectoryList* list() { return windows().picker().folderList(); }
    // Fills in and confirms the dialog. A test opens it first with the picker's BitBtn1, which
    // also sets the folder the new one goes into.
    void makeDir(const QString& name) {
        child<QLineEdit>(windows().createDirectory(), "dir")->setText(name);
        click(windows().createDirectory(), "BitBtn1");
    }
};

TEST_F(InstallerPicker, MakeDirTwiceNestsAndAcceptFillsTheMainWindow) {
    click(mainWindow(), "SpeedButton1");
    EXPECT_TRUE(windows().picker().isVisible());
    EXPECT_EQ(list()->directory().toStdString(), source_.string()) << "starts on the source folder";
    list()->setDirectory(QString::fromStdString(dir_.str()));
    click(windows().picker(), "BitBtn1");
    EXPECT_TRUE(windows().createDirectory().isVisible());
    EXPECT_EQ(child<QLineEdit>(windows().createDirectory(), "dir")->text(), "Tarnwick");
    makeDir("Tarnwick");
    EXPECT_FALSE(windows().createDirectory().isVisible());
    click(windows().picker(), "BitBtn1");
    // The list moved into the folder just made, so the same name now lands one level deeper, as
    // Tarnwick/Tarnwick, instead of meeting the existing one.
    makeDir("Tarnwick");
    EXPECT_TRUE(fs::is_directory(dir_ / "Tarnwick" / "Tarnwick"));
    EXPECT_EQ(list()->directory().toStdString(), (dir_ / "Tarnwick" / "Tarnwick").string());
    // The picker moves the process's current directory along with the list. Qt reports it with
    // "/", so it is converted before being compared with a native path.
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()).toStdString(),
              (dir_ / "Tarnwick" / "Tarnwick").string());
    click(windows().picker(), "Accept");
    EXPECT_FALSE(windows().picker().isVisible());
    EXPECT_EQ(mainWindow().installDirBox()->text().toStdString(),
              (dir_ / "Tarnwick" / "Tarnwick").string());
}

TEST_F(InstallerPicker, ExistingNameIsError183AndTheDialogStaysOpen) {
    list()->setDirectory(QString::fromStdString(dir_.str()));
    fs::create_directories(dir_ / "Tarnwick");
    click(windows().picker(), "BitBtn1");
    makeDir("Tarnwick");
    EXPECT_EQ(errors_, QStringList{"I/O error 183."});
    EXPECT_TRUE(windows().createDirectory().isVisible());
    // After a failed creation the list stays where it was and does not move into the folder that
    // already existed.
    EXPECT_EQ(list()->directory().toStdString(), dir_.str());
}

// Elsewhere the accepted folder has no separator at its end. On Linux the root is nothing but its
// separator, so trimming "/" would leave an empty folder box.
TEST_F(InstallerPicker, AcceptOnTheRootKeepsItsSeparator) {
    list()->setDirectory(ui::driveRoot());
    click(windows().picker(), "Accept");
    EXPECT_EQ(mainWindow().installDirBox()->text(), ui::driveRoot());
}

TEST_F(Installer, PickerTakesATypedPath) {
    fs::create_directories(target_.parent_path());
    mainWindow();
    auto& picker = windows().picker();
    picker.showForm();
    auto* box = child<QLineEdit>(picker, "dir_path");
    box->setText(QString::fromStdString(target_.parent_path().string()));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(child<ui::DirectoryList>(picker, "dir_box")->directory().toStdString(),
              target_.parent_path().string());
    // A typed folder that does not exist gives an error and leaves the list alone, so Accept below
    // still hands over the folder typed before it.
    box->setText(QString::fromStdString((dir_ / "missing").string()));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(errors_, QStringList{"File not found."});
    click(picker, "Accept");
    EXPECT_EQ(mainWindow().installDirBox()->text().toStdString(), target_.parent_path().string());
}

} // namespace
