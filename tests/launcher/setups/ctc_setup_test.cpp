/*
 * Drives the Catch the Chicken form through its widgets and checks the files and game starts that
 * result. A test calls open() first: it builds the folders, stores their paths and shows the form.
 * A click on Run_CTC then writes server.cfg, ctc.ini and maplist.ini in that order before the
 * server starts, and a refused write stops the steps after it. The tests read the files back from
 * disk and compare the starts recorded by game_.
 */
#include "launcher/launcher_test.h"

#include <QTabWidget>

using namespace testing_support;

namespace {

// Compared byte for byte, so CRLF endings and line order both count. A later test finds maxclients
// and map at zero-based positions 2 and 5.
const std::string kServerCfg = "set dmflags 32796\r\n"
                               "set deathmatch 1\r\n"
                               "set maxclients 8\r\n"
                               "set fraglimit 0\r\n"
                               "set timelimit 0\r\n"
                               "map Q2DM1\r\n";

// The numbers passed to iniLine() count from 1 in this text: stdlog is 8, scoretime 15, glow 20,
// teams 22, kickback 25. A line added or moved here shifts them.
const std::string kCtcIni = "smallhealth     1\r\nbighealth       0\r\narmor           0\r\n"
                            "invuln          0\r\ndroppable       1\r\nfragscore       1\r\n"
                            "autostart       1\r\nstdlog          0\r\nallowmenu       0\r\n"
                            "allowobserver   1\r\nallowcamera     1\r\nautorespawn     1\r\n"
                            "randomspawn     1\r\nlevelcycling    1\r\nscoretime       10\r\n"
                            "droptime        5\r\nrespawntime     10\r\nautorespawntime 60\r\n"
                            "feathers        5\r\nglow            3\r\nmotdduration    2\r\n"
                            "teams           15\r\nnotouchdelay    2\r\nmaxholdscore    2\r\n"
                            "kickback        10\r\n";

class CtcSetup : public LauncherTest {
  protected:
    // Both paths are stored before the form is shown. ctc.ini starts out empty, so a test that
    // still finds it empty knows the form did not write its settings.
    TCTC_Form& open() {
        quake2_ = makeQuake2Folder();
        ctc_ = quake2_ / "ctc";
        fs::create_directories(ctc_);
        writeBytes(ctc_ / "ctc.ini", "");
        storeDirectory(core::store::kQuake2Key, quake2_);
        storeDirectory(core::store::kCtcKey, ctc_);
        windows().start();
        openSetup("Catch the Chicken");
        return windows().ctcSetup();
    }
    TCTC_Form& form() { return windows().ctcSetup(); }
    ui::CheckBox* box(const char* name) { return child<ui::CheckBox>(form(), name); }
    // Reads the file afresh, so it sees the latest run(). Lines are split at the newline and keep
    // their \r, which the expected strings therefore include. at() throws if the file is too
    // short.
    std::string iniLine(int number) {
        return readLines(ctc_ / "ctc.ini").at(static_cast<size_t>(number - 1));
    }
    void run() { click(form(), "Run_CTC"); }

    fs::path quake2_;
    fs::path ctc_;
};

TEST_F(CtcSetup, RunAtInitialValuesWritesTheThreeFilesThenStartsTheServer) {
    auto& ctc = open();
    EXPECT_EQ(child<QLineEdit>(ctc, "CTC_DIR")->text().toStdString(), ctc_.string());
    run();
    EXPECT_EQ(readBytes(ctc_ / "server.cfg"), kServerCfg);
    EXPECT_EQ(readBytes(ctc_ / "ctc.ini"), kCtcIni);
    // The untouched map list is saved as one line ending, two bytes, and not as an empty file.
    EXPECT_EQ(readBytes(ctc_ / "maplist.ini"), "\r\n");
    const auto starts = game_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    // The game runs in the Quake II folder, not in ctc. canonical() resolves symbolic links, so
    // the paths agree even if the test folder is reached through one.
    EXPECT_EQ(starts[0].workingDirectory, fs::canonical(quake2_).string());
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"+set", "game", "ctc", "+exec", "server.cfg"}));
}

TEST_F(CtcSetup, JoinStartsTheClientAndWritesNothing) {
    auto& ctc = open();
    click(ctc, "join_CTC");
    const auto starts = game_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    // Joining needs no server settings, so the arguments stop after the game name and there is no
    // +exec.
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"+set", "game", "ctc"}));
    EXPECT_FALSE(fs::exists(ctc_ / "server.cfg"));
    EXPECT_FALSE(fs::exists(ctc_ / "maplist.ini"));
    EXPECT_EQ(readBytes(ctc_ / "ctc.ini"), "");
}

TEST_F(CtcSetup, TeamsFollowTheirClicks) {
    open();
    // None grays the four colours instead of unchecking them, and grayed boxes add nothing to the
    // teams value.
    box("No_teams")->click();
    for (const char* colour : {"Red_team", "Blue_team", "Yellow_team", "Green_team"})
        EXPECT_EQ(box(colour)->checkState(), Qt::PartiallyChecked) << colour;
    run();
    EXPECT_EQ(iniLine(22), "teams           0\r");

    box("Red_team")->click();
    EXPECT_EQ(box("Red_team")->checkState(), Qt::PartiallyChecked) << "stays grayed under None";

    // Leaving None checks all four colours again, which gives 15.
    box("No_teams")->click();
    for (const char* colour : {"Red_team", "Blue_team", "Yellow_team", "Green_team"})
        EXPECT_EQ(box(colour)->checkState(), Qt::Checked) << colour;
    run();
    EXPECT_EQ(iniLine(22), "teams           15\r");

    // Dropping blue and green takes 10 from 15 and leaves 5 for red and yellow.
    box("Blue_team")->click();
    box("Green_team")->click();
    run();
    EXPECT_EQ(iniLine(22), "teams           5\r");
}

TEST_F(CtcSetup, GlowIsTheSelectedItemsPosition) {
    open();
    auto* glow = child<ui::RadioGroup>(form(), "Glow_color");
    // Position 3 is the initial choice, matching the glow line in kCtcIni. Positions count from 0,
    // so the loop covers 0 to 4.
    EXPECT_EQ(glow->itemIndex(), 3);
    for (int item = 0; item < 5; ++item) {
        glow->button(item)->click();
        run();
        EXPECT_EQ(iniLine(20), "glow            " + std::to_string(item) + "\r");
    }
}

TEST_F(CtcSetup, NumberBoxesStdlogAndStartMapAreWrittenAsTheyStand) {
    auto& ctc = open();
    // Text that is not a whole number is written as 0: the empty box, the lone minus sign and 1.5,
    // which is not cut down to 1. Negative and large whole numbers pass through unchanged, with no
    // clamping of -3 or 999.
    const std::pair<const char*, const char*> numbers[] = {{"score_time", ""},
                                                           {"drop_time", "-"},
                                                           {"respawn_time", "1.5"},
                                                           {"kickback", "-3"},
                                                           {"MAX_CLIENTS", "999"}};
    for (const auto& [name, text] : numbers)
        child<ui::NumberBox>(ctc, name)->setText(text);
    box("stdlog")->click();
    child<QLineEdit>(ctc, "start_map")->setText("");
    run();
    EXPECT_EQ(iniLine(15), "scoretime       0\r");
    EXPECT_EQ(iniLine(16), "droptime        0\r");
    EXPECT_EQ(iniLine(17), "respawntime     0\r");
    EXPECT_EQ(iniLine(25), "kickback        -3\r");
    EXPECT_EQ(iniLine(8), "stdlog          1\r");
    const auto server = readLines(ctc_ / "server.cfg");
    EXPECT_EQ(server.at(2), "set maxclients 999\r");
    // An empty start map still gives a map line, with the space after the word kept.
    EXPECT_EQ(server.at(5), "map \r");
    box("stdlog")->click();
    run();
    EXPECT_EQ(iniLine(8), "stdlog          0\r");
}

TEST_F(CtcSetup, MapCycleIsSavedByteForByte) {
    auto& ctc = open();
    // Clearing removes even the single line ending of the initial list, so the file is saved with
    // zero bytes.
    click(ctc, "clear");
    run();
    EXPECT_EQ(readBytes(ctc_ / "maplist.ini"), "");
    click(ctc, "Button1");
    run();
    EXPECT_EQ(readBytes(ctc_ / "maplist.ini").size(), 56u);
    // The memo's line break becomes CRLF, and no ending is added after the last line.
    child<ui::Memo>(ctc, "maps")->setPlainText("q2dm1\nq2dm8");
    run();
    EXPECT_EQ(readBytes(ctc_ / "maplist.ini"), "q2dm1\r\nq2dm8");

    // The list is read from disk when the form is shown, so it must be closed and opened again to
    // pick up this change. Bare newlines come back from text() as CRLF.
    writeBytes(ctc_ / "maplist.ini", "fact1\nfact2\n");
    ctc.close();
    openSetup("Catch the Chicken");
    EXPECT_EQ(child<ui::Memo>(ctc, "maps")->text(), "fact1\r\nfact2\r\n");
}

TEST_F(CtcSetup, RefusedServerCfgWritesNothingElseAndStartsNothing) {
    open();
    // A folder of the same name makes opening the file for writing fail, whatever rights the
    // account has.
    fs::create_directory(ctc_ / "server.cfg");
    run();
    EXPECT_EQ(errors_, QStringList{"File access denied."});
    EXPECT_EQ(readBytes(ctc_ / "ctc.ini"), "");
    EXPECT_FALSE(fs::exists(ctc_ / "maplist.ini"));
    // Nothing signals that a start did not happen, so a late one gets 200 ms to be recorded before
    // the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(game_->starts().empty());
}

TEST_F(CtcSetup, RefusedMapListKeepsTheFirstTwoAndStartsNothing) {
    open();
    // maplist.ini is the last of the three writes, so the first two files are complete by the time
    // this one fails.
    fs::create_directory(ctc_ / "maplist.ini");
    run();
    EXPECT_EQ(errors_, QStringList{QString::fromStdString("Cannot create file " +
                                                          (ctc_ / "maplist.ini").string() + ".")});
    EXPECT_EQ(readBytes(ctc_ / "server.cfg"), kServerCfg);
    EXPECT_EQ(readBytes(ctc_ / "ctc.ini"), kCtcIni);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(game_->starts().empty());
}

TEST_F(CtcSetup, UnreadableMapListAtShowingNamesItsPath) {
    open();
    // The form has to be hidden first, because the read under test happens when it is shown.
    form().close();
    // A file that exists but cannot be read, for root too: on Windows one that another program
    // holds open without sharing.
#ifdef _WIN32
    writeBytes(ctc_ / "maplist.ini", "q2dm1\r\n");
    // A share mode of 0 refuses other opens until the handle is closed, so it is held across
    // openSetup().
    const HANDLE held = ::CreateFileA((ctc_ / "maplist.ini").string().c_str(), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    openSetup("Catch the Chicken");
    ::CloseHandle(held);
#else
    // This link opens, but reading from its start fails because address 0 is not mapped.
    fs::create_symlink("/proc/self/mem", ctc_ / "maplist.ini");
    openSetup("Catch the Chicken");
#endif
    EXPECT_EQ(errors_, QStringList{QString::fromStdString("Cannot open file " +
                                                          (ctc_ / "maplist.ini").string() + ".")});
    // After the failed read the memo holds a single empty line, the same content that an untouched
    // list saves.
    EXPECT_EQ(child<ui::Memo>(form(), "maps")->text(), "\r\n");
}

TEST_F(CtcSetup, PagesWrapAroundAndHintsSitWhereTheyBelong) {
    auto& ctc = open();
    auto* pages = child<QTabWidget>(ctc, "CTCPAGES");
    EXPECT_EQ(pages->currentWidget()->objectName(), "MAIN_CTC");
    // Going back from the first page lands on map_cycle, and going forward from there returns to
    // the first, so both ends wrap.
    click(ctc, "back_but");
    EXPECT_EQ(pages->currentWidget()->objectName(), "map_cycle");
    click(ctc, "next_but");
    EXPECT_EQ(pages->currentWidget()->objectName(), "MAIN_CTC");
    EXPECT_EQ(child<QWidget>(ctc, "Label4")->toolTip(), "Scoring time (seconds)");
    EXPECT_EQ(child<QWidget>(ctc, "Glow_color")->toolTip(), "Chicken Holder Glow Color");
    EXPECT_EQ(child<QWidget>(ctc, "Label11")->toolTip(), "");
}

} // namespace
