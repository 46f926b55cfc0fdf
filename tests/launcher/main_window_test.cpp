/*
 * Drives the launcher's main window in-process and checks what a user would see of it. A test
 * first prepares the store and the folders, then calls windows().start(), because the window reads
 * them as it shows itself. After that it presses controls by their object names and reads the
 * widgets, the message boxes gathered in messages_ and the error boxes in errors_. The game types
 * follow from the stored folders and are worked out again at each return to the window.
 */
#include "launcher_test.h"

#include <QApplication>
#include <QTest>

#include <chrono>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace testing_support;

namespace {

const QString kRegistryMessage = QStringLiteral("Error with registry!, Try Reinstalling");

// Adds nothing to LauncherTest but a name for the group of tests.
class MainWindow : public LauncherTest {};

TEST_F(MainWindow, FirstRunCreatesTheKeysAndOpensTheQuake2PickerOnTheRoot) {
    // Nothing is stored yet, so no Quake 2 folder is known and the picker opens over the main
    // window.
    windows().start();
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(mainWindow().windowTitle(), "Tarnwick Ver 1.0 For Quake II");
#ifdef _WIN32
    for (const std::string& key :
         {core::store::kQuake2Key, core::store::kEraserKey, core::store::kCtcKey})
        EXPECT_TRUE(launcherStore().keyExists(key)) << key;
    EXPECT_FALSE(installerStore().keyExists("SOFTWARE\\TARNWICK")) << "the user's keys only";
#else
    // The whole file is compared: each key comes after its parent, and none holds a value yet.
    EXPECT_EQ(readBytes(registryFile()),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\Eraser]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\CTC]\r\n");
#endif
    auto& picker = windows().quake2Picker();
    EXPECT_TRUE(picker.isVisible());
    // The main window is visible as well, so the picker has to stay above it.
    EXPECT_TRUE(picker.windowFlags() & Qt::WindowStaysOnTopHint);
    // The windows of fixed size have a fixed border and no maximise button everywhere.
    for (const QWidget* window :
         {static_cast<QWidget*>(&picker), static_cast<QWidget*>(&mainWindow())}) {
        EXPECT_TRUE(window->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        // Equal least and greatest sizes are what stop resizing; the flags above only shape the
        // frame.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
    }
    EXPECT_EQ(child<ui::DirectoryList>(picker, "dir_box")->directory(), ui::driveRoot());
    // The picker's start also moves the process's working directory. Qt gives the path with "/",
    // so it is converted before comparing.
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()), ui::driveRoot());
    EXPECT_EQ(gameTypes(), QStringList{"Deathmatch"});
    // The list is 30 high for each game type: 30 for one here, 90 for three and 60 for two in the
    // next test.
    EXPECT_EQ(gameTypeList()->height(), 30);
    EXPECT_EQ(gameTypeList()->itemIndex(), -1);
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text(), "");
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(MainWindow, OffersModificationsWhoseFoldersExistAndDropsThemAtTheNextReturn) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    storeDirectory(core::store::kEraserKey, makeFolder("eraser"));
    const fs::path ctc = makeFolder("ctc");
    storeDirectory(core::store::kCtcKey, ctc);
    windows().start();
    EXPECT_FALSE(windows().quake2Picker().isVisible());
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text().toStdString(),
              (dir_ / "quake2").string());
    EXPECT_EQ(gameTypes(),
              (QStringList{"Deathmatch", "Deathmatch with Eraser bots", "Catch the Chicken"}));
    EXPECT_EQ(gameTypeList()->height(), 90);

    fs::remove_all(ctc);
    EXPECT_EQ(gameTypes().size(), 3) << "the list stays until the next return";
    openSetup("Deathmatch");
    EXPECT_TRUE(windows().deathmatchSetup().isVisible());
    EXPECT_FALSE(mainWindow().isVisible());
    // Closing the setup brings the main window back, and its show step looks for the folders
    // again: ctc is gone, so three types become two.
    windows().deathmatchSetup().close();
    EXPECT_FALSE(windows().deathmatchSetup().isVisible());
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(gameTypes(), (QStringList{"Deathmatch", "Deathmatch with Eraser bots"}));
    EXPECT_EQ(gameTypeList()->height(), 60);
    // openSetup had chosen Deathmatch; the return clears that choice, so Next has nothing to open
    // and asks instead.
    EXPECT_EQ(gameTypeList()->itemIndex(), -1);
    click(mainWindow(), "Next_but");
    EXPECT_EQ(messages_, QStringList{"Please select a Game Type!"});
}

TEST_F(MainWindow, NextWithoutAGameTypeOnlyAsks) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    click(mainWindow(), "Next_but");
    EXPECT_EQ(messages_, QStringList{"Please select a Game Type!"});
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_FALSE(windows().deathmatchSetup().isVisible());
}

TEST_F(MainWindow, StoreRefusalShowsItsMessageOncePerFailedRead) {
    refuseStore();
    windows().start();
    // Four equal entries: the number of boxes is checked along with their text.
    EXPECT_EQ(messages_, QStringList(4, kRegistryMessage)) << "three reads, then the picker's";
    EXPECT_TRUE(windows().quake2Picker().isVisible());
    EXPECT_EQ(gameTypes(), QStringList{"Deathmatch"});
}

#ifndef _WIN32 // the settings file's lock
// Another program holding the settings' lock delays the main window by one wait, not one a
// read, and the boxes say what holds it instead of asking to reinstall.
TEST_F(MainWindow, AStuckSettingsLockCostsOneWaitAndIsNamed) {
    // The launcher has not run yet, and open creates the lock file but not the folder it lies in.
    fs::create_directories(dir_ / "config");
    const std::string lock = registryFile() + ".lock";
    const int stuck = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(stuck, 0);
    // A flock belongs to the open file, not to the process, so it also blocks the launcher running
    // in this same process when it opens the file itself.
    ASSERT_EQ(::flock(stuck, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    windows().start();
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(stuck);
    // The bound covers the whole start, although four boxes are shown. The lock was let go just
    // above, so a failing check does not leave it held.
    EXPECT_LT(waited, std::chrono::seconds(12));
    const QString named = QStringLiteral("Another program holds Tarnwick's settings (the lock "
                                         "file %1). Close it or wait until it is done, then try "
                                         "again.")
                              .arg(QString::fromStdString(lock));
    EXPECT_EQ(messages_, QStringList(4, named));
    EXPECT_TRUE(mainWindow().isVisible());
}
#endif

TEST_F(MainWindow, ValueOfAnotherKindEndsTheShowStepInTheErrorBox) {
    fs::create_directories(dir_ / "config");
    // The length is given because the bytes contain zeros: without it the string would end after
    // the first byte.
    launcherStore().plant(core::store::kQuake2Key, "Directory", 4 /* REG_DWORD */,
                          std::string("\x01\0\0\0", 4));
    // This folder exists and would add Catch the Chicken; its absence from the list shows that the
    // step stopped at the bad Quake 2 value.
    storeDirectory(core::store::kCtcKey, makeFolder("ctc"));
    windows().start();
    EXPECT_EQ(errors_, QStringList{"Invalid data type for 'Directory'"});
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(gameTypes(), QStringList{"Deathmatch"}) << "the rest of the show step is skipped";
}

TEST_F(MainWindow, AboutAndGameTypesOpenBesideItAndKeepTheSelection) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    gameTypeList()->button(0)->click();
    trigger(mainWindow(), "About1");
    // Asked for twice, it is still one window: a single click below hides it.
    trigger(mainWindow(), "About1");
    EXPECT_TRUE(windows().about().isVisible());
    EXPECT_TRUE(mainWindow().isVisible());
    click(windows().about(), "BitBtn1");
    EXPECT_FALSE(windows().about().isVisible());
    // The button and the menu entry further down open the same window, so both ways are tried.
    click(mainWindow(), "Add_Types");
    EXPECT_TRUE(windows().gameTypes().isVisible());
    click(windows().gameTypes(), "cancel_but");
    EXPECT_FALSE(windows().gameTypes().isVisible());
    trigger(mainWindow(), "GameTypes1");
    EXPECT_TRUE(windows().gameTypes().isVisible());
    // Item 0 was chosen at the start. These windows leave the main window open, so the choice is
    // not cleared as it is on a return from a setup.
    EXPECT_EQ(gameTypeList()->itemIndex(), 0);
}

TEST_F(MainWindow, EnterHidesTheAboutBox) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    trigger(mainWindow(), "About1");
    auto& about = windows().about();
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    // Qt directs keys and shortcuts by the active window, so the box is made active before Enter
    // is pressed.
    QApplication::setActiveWindow(&about);
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(MainWindow, ExitAndClosingEndTheLauncher) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    trigger(mainWindow(), "Exit1");
    // The end is only recorded by app_, so the test can go on and check it.
    EXPECT_TRUE(app_.endRequested());
}

TEST_F(MainWindow, ClosingTheMainWindowEndsTheLauncher) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    // Closing the window itself must ask for the same end as the menu's Exit, or the launcher
    // would run on with no window.
    mainWindow().close();
    EXPECT_TRUE(app_.endRequested());
}

} // namespace
