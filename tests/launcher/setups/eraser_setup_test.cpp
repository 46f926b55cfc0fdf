/*
 * Drives the Eraser setup window through its controls and checks the bytes that end up in the
 * eraser folder: tarnwick.cfg and maps.txt, which Run writes, and the bot list bots.cfg with its
 * backup bots.twk. The fixture's open() builds and stores the folders, then starts the windows and
 * shows the setup, so a test that needs other files on disk passes them to it. After that the
 * tests click, type or change files, and look at the folder, errors_ and the starts that game_
 * recorded. The first showing and a later one behave differently, which is why reopen() exists.
 */
#include "launcher/launcher_test.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace testing_support;

namespace {

// A hex escape swallows every hex digit after it, so \xe9 and \xf4 must be followed by a character
// outside 0-9 and a-f, as r and m are here. The lone LFs tell a byte copy from one made through
// the memo, whose text() has CRLF.
const std::string kBots = "\"Bob\" 1 2\n\"J\xe9r\xf4me\" 3 4\n"; // lone LF, bytes above 127

class EraserSetup : public LauncherTest {
  protected:
    /** Stores a Quake 2 folder and its eraser folder holding `files`, then opens the setup. */
    Teraser_form& open(const std::vector<std::pair<std::string, std::string>>& files = {
                           {"bots.cfg", kBots}}) {
        quake2_ = makeQuake2Folder();
        eraser_ = quake2_ / "eraser";
        fs::create_directories(eraser_);
        for (const auto& [name, bytes] : files)
            writeBytes(eraser_ / name, bytes);
        // The folders are stored before start() so that the game type list has the Eraser entry
        // that openSetup() picks; a test without a stored folder has to add that entry by hand.
        storeDirectory(core::store::kQuake2Key, quake2_);
        storeDirectory(core::store::kEraserKey, eraser_);
        windows().start();
        openSetup("Deathmatch with Eraser bots");
        return windows().eraserSetup();
    }
    Teraser_form& form() { return windows().eraserSetup(); }
    // toPlainText() gives breaks as LF and text() gives them as CRLF, so the same list compares as
    // "600 bots\n" here and would end in "\r\n" through botsText().
    QString bots() { return child<ui::Memo>(form(), "bots")->toPlainText(); }
    QString botsText() { return child<ui::Memo>(form(), "bots")->text(); }
    // Shows the same window a second time, so its controls keep their values while the bot list is
    // restored from bots.twk instead of being backed up.
    void reopen() {
        form().close();
        openSetup("Deathmatch with Eraser bots");
    }

    fs::path quake2_;
    fs::path eraser_;
};

// Spaces, tabs and CRLF are all part of the expected bytes. Other tests pick lines by position
// counted from 0: 4 is bot_free_clients, 5 players_per_team, 9 bot_num, 10 bot_skill and 13 map,
// so a new line here moves those indexes.
const std::string kInitialConfig = "set bot_allow_client_commands   1\r\n"
                                   "set bot_show_connect_info       1\r\n"
                                   "set teamplay                    1\r\n"
                                   "set bot_auto_skill              0\r\n"
                                   "set bot_free_clients            0\r\n"
                                   "set players_per_team\t\t4\r\n"
                                   "set dmflags 32796\r\n"
                                   "set deathmatch 1\r\n"
                                   "set maxclients 24\r\n"
                                   "set bot_num 4\r\n"
                                   "set bot_skill 1\r\n"
                                   "set fraglimit 0\r\n"
                                   "set timelimit 0\r\n"
                                   "map Q2DM1\r\n"
                                   "set name Player\r\n"
                                   "set crosshair                      1\r\n"
                                   "set hand                           0\r\n";

TEST_F(EraserSetup, RunAtInitialValuesWritesBothFilesAndStartsEraserInTheQuake2Folder) {
    auto& eraser = open();
    EXPECT_EQ(child<QLineEdit>(eraser, "eraser_dir")->text().toStdString(), eraser_.string());
    click(eraser, "Run_but");
    EXPECT_EQ(readBytes(eraser_ / "tarnwick.cfg"), kInitialConfig);
    // The folder has no maps.txt yet, so the memo still holds its initial text, and Run writes
    // that.
    EXPECT_EQ(readBytes(eraser_ / "maps.txt"), "maps\r\n");
    const auto starts = game_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].workingDirectory, fs::canonical(quake2_).string());
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"+set", "game", "eraser", "+exec", "tarnwick.cfg"}));
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(EraserSetup, MapCycleButtonsAndTrackBarsChangeWhatRunWrites) {
    auto& eraser = open();
    click(eraser, "clear");
    click(eraser, "Run_but");
    EXPECT_EQ(readBytes(eraser_ / "maps.txt"), "");
    click(eraser, "Button1");
    child<ui::TrackBar>(eraser, "botnum_bar")->setValue(20);
    child<ui::TrackBar>(eraser, "skill_bar")->setValue(3);
    // The three odd inputs take different ways into the file: -2 is written as it stands, an empty
    // number box becomes 0, and an empty starting map leaves "map " with nothing after the space.
    child<ui::NumberBox>(eraser, "Teamplayers")->setText("-2");
    child<ui::NumberBox>(eraser, "bot_free_clients")->setText("");
    child<QLineEdit>(eraser, "start_map")->setText("");
    EXPECT_EQ(child<QLabel>(eraser, "botnum")->text(), "Number of Bots : 20");
    EXPECT_EQ(child<QLabel>(eraser, "Skill")->text(), "Bots Skill Level : 3");
    click(eraser, "Run_but");
    const std::string maps = readBytes(eraser_ / "maps.txt");
    EXPECT_EQ(maps, "Q2DM1\r\nQ2DM2\r\nQ2DM3\r\nQ2DM4\r\nQ2DM5\r\nQ2DM6\r\nQ2DM7\r\nQ2DM8\r\n");
    // Eight lines of five letters and a two-byte break: 8 * 7 = 56.
    EXPECT_EQ(maps.size(), 56u);
    // The lines are split at LF alone, so each expected line below still ends in the CR.
    const auto lines = readLines(eraser_ / "tarnwick.cfg");
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[4], "set bot_free_clients            0\r");
    EXPECT_EQ(lines[5], "set players_per_team\t\t-2\r");
    EXPECT_EQ(lines[9], "set bot_num 20\r");
    EXPECT_EQ(lines[10], "set bot_skill 3\r");
    EXPECT_EQ(lines[13], "map \r");
}

TEST_F(EraserSetup, MapCycleTypedWithoutAFinalBreakIsSavedWithoutOne) {
    auto& eraser = open();
    child<ui::Memo>(eraser, "maps")->setPlainText("q2dm3\nq2dm7");
    click(eraser, "Run_but");
    EXPECT_EQ(readBytes(eraser_ / "maps.txt"), "q2dm3\r\nq2dm7");
}

TEST_F(EraserSetup, FirstShowingBacksUpTheBotListByteForByte) {
    open();
    EXPECT_EQ(readBytes(eraser_ / "bots.twk"), kBots);
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), kBots);
    // Latin-1 turns each byte into one character, so \xe9 and \xf4 survive the way into the memo.
    EXPECT_EQ(botsText(), QString::fromLatin1("\"Bob\" 1 2\r\n\"J\xe9r\xf4me\" 3 4\r\n"));
    // isHidden() asks for the button's own state; isVisible() would also be false merely because
    // its tab page is not the current one.
    EXPECT_TRUE(child<QPushButton>(form(), "bots600")->isHidden());
}

TEST_F(EraserSetup, LaterShowingsRestoreTheBackupAndReloadTheMapCycle) {
    open({{"bots.cfg", kBots}, {"bots_600.cfg", "600 bots\n"}});
    EXPECT_FALSE(child<QPushButton>(form(), "bots600")->isHidden());
    click(form(), "bots600");
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), "600 bots\n");
    EXPECT_EQ(bots(), "600 bots\n");
    child<ui::Memo>(form(), "bots")->setPlainText("edited in the memo");
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), "600 bots\n") << "memo edits change no file";

    // A lone CR counts as a line break too, and the memo gives it back as CRLF. The file is
    // changed while the window is open, so only the next showing can pick it up.
    writeBytes(eraser_ / "maps.txt", "q2dm2\rq2dm4");
    fs::remove(eraser_ / "bots_600.cfg");
    reopen();
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), kBots);
    EXPECT_EQ(child<ui::Memo>(form(), "maps")->text(), "q2dm2\r\nq2dm4");
    EXPECT_TRUE(child<QPushButton>(form(), "bots600")->isHidden());

    writeBytes(eraser_ / "bots.cfg", "changed by another program");
    click(form(), "Reset_bots");
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), kBots);
}

// A backup counts as soon as the file exists, even with no bytes in it. The first showing
// therefore copies bots.twk over bots.cfg; a test for content would have overwritten the backup
// with kBots.
TEST_F(EraserSetup, EmptyBackupEmptiesTheBotList) {
    open({{"bots.cfg", kBots}, {"bots.twk", ""}});
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), "");
    EXPECT_EQ(botsText(), "");
}

TEST_F(EraserSetup, MissingSourceShowsFileNotFoundAndLeavesTheTarget) {
    open();
    fs::remove(eraser_ / "bots.twk");
    click(form(), "Reset_bots");
    EXPECT_EQ(errors_, QStringList{"File not found."});
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), kBots);
    // bots_600.cfg was never made, so this copy fails as well and adds a second error, again
    // without touching bots.cfg.
    click(form(), "bots600");
    EXPECT_EQ(errors_.size(), 2);
    EXPECT_EQ(readBytes(eraser_ / "bots.cfg"), kBots);
}

TEST_F(EraserSetup, RunStopsAtTheFirstFailingFile) {
    auto& eraser = open();
    // A folder with the file's name makes creating maps.txt fail after tarnwick.cfg has been
    // written.
    fs::create_directory(eraser_ / "maps.txt");
    click(eraser, "Run_but");
    EXPECT_EQ(errors_, QStringList{QString::fromStdString("Cannot create file " +
                                                          (eraser_ / "maps.txt").string() + ".")});
    EXPECT_EQ(readBytes(eraser_ / "tarnwick.cfg"), kInitialConfig) << "the first file stays";
    // A start is recorded by another process, so its absence can only be checked after giving it
    // some time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(game_->starts().empty());
}

TEST_F(EraserSetup, FirstShowingWithoutAFolderOpensThePickerAndTheCopyFails) {
    storeDirectory(core::store::kQuake2Key, makeQuake2Folder());
    windows().start();
    gameTypeList()->addItem("Deathmatch with Eraser bots"); // as if a folder had been stored
    openSetup("Deathmatch with Eraser bots");
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(windows().eraserPicker().isVisible());
    EXPECT_EQ(child<QLineEdit>(form(), "eraser_dir")->text(), "eraser_dir");
    EXPECT_EQ(errors_, QStringList{"Invalid filename."});
    EXPECT_EQ(child<ui::Memo>(form(), "bots")->text(), "bots\r\n");
}

TEST_F(EraserSetup, PagesWrapAroundAndTheWindowKeepsItsValues) {
    auto& eraser = open();
    auto* pages = child<QTabWidget>(eraser, "ERASERPAGES");
    // Qt reads a single & in a tab's text as a shortcut mark, so && stands for one visible &.
    EXPECT_EQ(pages->tabText(1), "Eraser Bot && Player  Options");
    click(eraser, "back_but");
    EXPECT_EQ(pages->currentWidget()->objectName(), "MapCycle");
    click(eraser, "next_but");
    EXPECT_EQ(pages->currentWidget()->objectName(), "DM_CTC");
    // Index 2 is an inner page: back from it goes to index 1, without wrapping.
    pages->setCurrentIndex(2);
    click(eraser, "back_but");
    EXPECT_EQ(pages->currentWidget()->objectName(), "Eraser");

    child<ui::NumberBox>(eraser, "MAX_CLIENTS")->setText("6");
    reopen();
    // Showing the setup again must not add its game type a second time.
    EXPECT_EQ(gameTypes(), (QStringList{"Deathmatch", "Deathmatch with Eraser bots"}));
    EXPECT_EQ(child<ui::NumberBox>(eraser, "MAX_CLIENTS")->value(), 6);
    EXPECT_EQ(pages->currentWidget()->objectName(), "Eraser");
}

TEST_F(EraserSetup, LoadBots600StaysHiddenWhenTheFirstShowingFails) {
    // No bots.cfg to back up: the first showing ends in the error box before it looks for
    // bots_600.cfg, so nothing may offer it.
    auto& eraser = open({{"bots_600.cfg", kBots}});
    EXPECT_EQ(errors_, QStringList{"File not found."});
    EXPECT_TRUE(child<QPushButton>(eraser, "bots600")->isHidden());
}

} // namespace
