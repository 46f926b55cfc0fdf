/*
 * Drives the launcher's folder pickers for Quake 2, Catch the Chicken and Eraser and checks what
 * accepting a folder changes. A test fills the store first if it needs one, starts the windows,
 * reaches a picker and hands it a folder through accept. The outcome is then read back from
 * several places that must agree: the stored directory, the text boxes of the windows, the message
 * boxes collected in messages_, which windows are visible, and whether the launcher was asked to
 * end. Whatever the store should hold at the start has to be written before windows().start(),
 * because the start decides from it whether the Quake 2 picker opens.
 */
#include "game_types.h"
#include "launcher/launcher_test.h"

#include "support/skip.h"

using namespace testing_support;

namespace {

class Pickers : public LauncherTest {};

// Converts a path to the QString form that widget texts have, so that a folder can be compared
// with what a QLineEdit or a picker returns.
QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST_F(Pickers, Quake2AcceptWithTheGameStoresAndFillsTheMainWindow) {
    windows().start();
    const fs::path q2 = makeQuake2Folder();
    accept(windows().quake2Picker(), q2);
    EXPECT_FALSE(windows().quake2Picker().isVisible());
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), q2.string());
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text(), text(q2));
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(app_.endRequested());
}

TEST_F(Pickers, ABoxOpensAboveTheQuake2PickerThatStaysOnTop) {
    windows().start(); // nothing stored: the main window and, on top of it, the Quake 2 picker
    auto& picker = windows().quake2Picker();
    ASSERT_TRUE(picker.isVisible() && mainWindow().isVisible());
    EXPECT_EQ(app_.boxOwner(), &picker);
    picker.hide();
    // Ownership has to move on as soon as the picker is hidden, so the owner is asked for again,
    // not remembered from the visible state.
    EXPECT_NE(app_.boxOwner(), &picker);
}

TEST_F(Pickers, Quake2AcceptAlsoTakesAWindowsGame) {
    windows().start();
    // The marker file decides, not the platform: a folder with quake2.exe is accepted wherever the
    // test runs.
    const fs::path q2 = makeFolder("windows-q2", "quake2.exe");
    accept(windows().quake2Picker(), q2);
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), q2.string());
}

TEST_F(Pickers, Quake2AcceptFallsBackOnTheOldFolder) {
    const fs::path q2 = makeQuake2Folder();
    // With a folder stored before the start, there is something to fall back on; the picker then
    // has to be opened through Browse_button.
    storeDirectory(core::store::kQuake2Key, q2);
    windows().start();
    click(mainWindow(), "Browse_button");
    auto& picker = windows().quake2Picker();
    ASSERT_TRUE(picker.isVisible());
    EXPECT_EQ(child<ui::DirectoryList>(picker, "dir_box")->directory(), text(q2));
    // A folder without a marker fails the test for the game, so the accept goes back to the stored
    // folder, says so, and leaves the store and Q2_dir as they were.
    accept(picker, makeFolder("empty"));
    EXPECT_EQ(messages_, QStringList{"Quake2 not found in new folder!!  Using old Quake2 folder."});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), q2.string());
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text(), text(q2));
}

// With nothing stored there is no old folder to fall back on, so a failed accept ends the
// launcher. Q2_dir and the store both stay empty, which shows that the rejected folder reached
// neither.
TEST_F(Pickers, Quake2AcceptWithNeitherFolderEndsTheLauncherAfterFillingQ2Dir) {
    windows().start();
    accept(windows().quake2Picker(), makeFolder("empty"));
    EXPECT_EQ(messages_, QStringList{"Quake2 not found in folder!!  Quiting to Main Menu."});
    EXPECT_TRUE(app_.endRequested());
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_FALSE(windows().quake2Picker().isVisible());
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text(), "");
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), "");
}

TEST_F(Pickers, MarkerThatIsAFolderDoesNotCount) {
    windows().start();
    const fs::path fake = makeFolder("fake");
    // A directory bearing the marker's name would pass a mere test for existence; the accept must
    // ask for a file.
    fs::create_directories(fake / "quake2.exe");
    accept(windows().quake2Picker(), fake);
    EXPECT_TRUE(app_.endRequested());
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), "");
}

TEST_F(Pickers, LongFolderIsTestedWholeAndStoredAsItsFirst100Characters) {
    windows().start();
    fs::path deep = dir_.path();
    // A pass adds 19 characters, a separator and an 18-character name, until the path has at least
    // 130. From a 20-character temporary folder, six passes give 134, well past the 100 that are
    // stored.
    while (deep.string().size() < 130)
        deep /= "a-long-folder-name";
    fs::create_directories(deep);
    // The program lies at the full path alone. If the path were cut to 100 characters before the
    // test for the game, nothing would be found and the accept would fail.
    writeBytes(deep / kGameProgram, "#!/bin/sh\n");
    accept(windows().quake2Picker(), deep);
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), deep.string().substr(0, 100));
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text().toStdString(),
              deep.string().substr(0, 100));
}

TEST_F(Pickers, CtcPickerFromGameTypesAddsTheGameTypeAtOnce) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    // Selects Deathmatch first, so that the index of -1 expected after the accept proves that the
    // selection was dropped when the list gained an entry.
    gameTypeList()->button(0)->click();
    click(mainWindow(), "Add_Types");
    auto& dialog = windows().gameTypes();
    // Button 1 is Catch the Chicken and button 0 Eraser; Next_but opens the picker that belongs to
    // the choice.
    child<ui::RadioGroup>(dialog, "Game_Type")->button(1)->click();
    click(dialog, "Next_but");
    EXPECT_FALSE(dialog.isVisible());
    auto& picker = windows().ctcPicker();
    ASSERT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.windowTitle(), "Catch the Chicken Directory...");

    const fs::path ctc = makeFolder("ctc", "ctc.ini");
    accept(picker, ctc);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(storedDirectory(core::store::kCtcKey), ctc.string());
    EXPECT_EQ(gameTypes(), (QStringList{"Deathmatch", "Catch the Chicken"}));
    EXPECT_EQ(gameTypeList()->itemIndex(), -1);
    EXPECT_EQ(child<QLineEdit>(windows().ctcSetup(), "CTC_DIR")->text(), text(ctc));
    EXPECT_TRUE(mainWindow().isVisible());

    click(mainWindow(), "Add_Types");
    EXPECT_EQ(child<ui::RadioGroup>(dialog, "Game_Type")->itemIndex(), 1)
        << "the dialog keeps its choice";
}

// Without a choice there is no picker to go to, so the dialog has to stay open for the user to
// answer.
TEST_F(Pickers, GameTypesNextWithoutAChoiceOnlyAsks) {
    windows().start();
    click(mainWindow(), "Add_Types");
    click(windows().gameTypes(), "Next_but");
    EXPECT_EQ(messages_, QStringList{"Please select a Game Type!"});
    EXPECT_TRUE(windows().gameTypes().isVisible());
}

// Unlike a failed Quake 2 accept, a failed Eraser accept does not end the launcher: the main
// window remains, no setup opens, and the list keeps Deathmatch as its single entry.
TEST_F(Pickers, EraserPickerWithNeitherFolderReturnsToTheMainWindow) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    click(mainWindow(), "Add_Types");
    child<ui::RadioGroup>(windows().gameTypes(), "Game_Type")->button(0)->click();
    click(windows().gameTypes(), "Next_but");
    auto& picker = windows().eraserPicker();
    EXPECT_FALSE(picker.windowFlags() & Qt::WindowStaysOnTopHint);
    accept(picker, makeFolder("nothing"));
    EXPECT_EQ(messages_, QStringList{"Eraser not found in folder!!  Quiting to Main Menu."});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FALSE(windows().eraserSetup().isVisible());
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(gameTypes(), QStringList{"Deathmatch"});
    EXPECT_FALSE(app_.endRequested());
}

TEST_F(Pickers, StoreRefusalOnAcceptKeepsTheNewFolderUnstored) {
    refuseStore();
    windows().start();
    click(mainWindow(), "Add_Types");
    child<ui::RadioGroup>(windows().gameTypes(), "Game_Type")->button(1)->click();
    click(windows().gameTypes(), "Next_but");
    // Drops whatever the start reported about the refusing store, so that front() below is the
    // first message of the accept itself.
    messages_.clear();
    const fs::path ctc = makeFolder("ctc", "ctc.ini");
    accept(windows().ctcPicker(), ctc);
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_EQ(messages_.front(), "Error with registry!, Try Reinstalling");
    EXPECT_FALSE(windows().ctcPicker().isVisible());
    EXPECT_EQ(child<QLineEdit>(windows().ctcSetup(), "CTC_DIR")->text(), text(ctc));
    // The refusal loses the stored value and nothing else: the setup's CTC_DIR and the picker both
    // go on with the new folder for this session.
    EXPECT_EQ(windows().ctcPicker().heldFolder(), text(ctc));
    EXPECT_TRUE(mainWindow().isVisible());
}

TEST_F(Pickers, StoreRefusalFromASetupWindowLeavesTheMainWindowShown) {
    refuseStore();
    windows().start();
    gameTypeList()->addItem(game_types::kCtc); // as if a CTC folder had been offered
    openSetup(game_types::kCtc);
    // With no directory to be read from the store, opening the setup leads to its picker while the
    // main window is hidden. That is the state from which the failed accept has to find its way
    // back.
    ASSERT_TRUE(windows().ctcPicker().isVisible());
    ASSERT_FALSE(mainWindow().isVisible());
    messages_.clear();
    accept(windows().ctcPicker(), makeFolder("ctc", "ctc.ini"));
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_EQ(messages_.front(), "Error with registry!, Try Reinstalling");
    EXPECT_FALSE(windows().ctcSetup().isVisible());
    EXPECT_FALSE(windows().ctcPicker().isVisible());
    EXPECT_TRUE(mainWindow().isVisible());
}

TEST_F(Pickers, ReadOnlySettingsFileRefusesAcceptWithTheStoreMessage) {
    SKIP_ON_WINDOWS("the store is the registry, not a file; its refusal is tested by "
                    "StoreRefusalOnAcceptKeepsTheNewFolderUnstored");
    const fs::path quake2 = makeQuake2Folder();
    storeDirectory(core::store::kQuake2Key, quake2);
    // The directory is stored before the file becomes read-only; in the other order the
    // preparation itself would be refused.
    fs::permissions(registryFile(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    windows().start();
    // Every read is refused, so the main window goes on with nothing stored.
    EXPECT_EQ(messages_.size(), 4) << "three reads and the picker's";
    ASSERT_TRUE(windows().quake2Picker().isVisible());
    // Clears the four messages of the start, because the comparison below expects exactly one from
    // the accept.
    messages_.clear();
    accept(windows().quake2Picker(), quake2);
    EXPECT_EQ(messages_, QStringList{"Error with registry!, Try Reinstalling"});
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(' ').toStdString();
    EXPECT_TRUE(app_.endRequested()) << "the store failure ends the launcher";
    EXPECT_FALSE(windows().quake2Picker().isVisible());
}

} // namespace
