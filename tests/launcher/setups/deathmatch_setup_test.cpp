/*
 * Checks the Deathmatch setup from its controls to the game it starts. The fixture makes a Quake 2
 * folder, stores it and opens the window; a test then changes controls or spoils the folder,
 * clicks Runn_but, and compares the bytes of baseq2/tarnwick.cfg and the starts recorded by game_.
 * The file is written before the game is started, so a failed write must prevent the start, while
 * a failed start leaves the file behind. Failures are looked for in three separate lists: errors_,
 * messages_ and launchFailures_.
 */
#include "launcher/launcher_test.h"

#include "support/skip.h"

#include <QTest>

#include <QCheckBox>

using namespace testing_support;

namespace {

// What Run writes with untouched controls, byte for byte: lines end in CR LF, and the values of
// crosshair and hand both stand in column 36. Tests that read single lines rely on this order,
// where index 1 is maxclients and index 5 the name.
const std::string kInitialFile = "set dmflags 32796\r\n"
                                 "set maxclients 8\r\n"
                                 "set fraglimit 0\r\n"
                                 "set timelimit 0\r\n"
                                 "map q2dm1\r\n"
                                 "set name Player\r\n"
                                 "set crosshair                      1\r\n"
                                 "set hand                           0\r\n";

class DeathmatchSetup : public LauncherTest {
  protected:
    // Stores the folder before the start, so that the launcher finds it and does not ask for one.
    // The form belongs to windows(), and the reference stays good when the form is closed and
    // shown again.
    Tdm_form& open() {
        quake2_ = makeQuake2Folder();
        storeDirectory(core::store::kQuake2Key, quake2_);
        windows().start();
        openSetup("Deathmatch");
        return windows().deathmatchSetup();
    }
    // Meaningful after open(), which sets quake2_; before that the path would be relative to the
    // working directory.
    fs::path configFile() const { return quake2_ / "baseq2" / "tarnwick.cfg"; }

    fs::path quake2_;
};

TEST_F(DeathmatchSetup, RunAtInitialValuesWritesTheFileThenStartsQuake2) {
    auto& dm = open();
    EXPECT_EQ(dm.windowTitle(), "Tarnwick Ver 1.0 For Quake II");
    click(dm, "Runn_but");
    EXPECT_EQ(readBytes(configFile()), kInitialFile);
    EXPECT_EQ(kInitialFile.size(), 175u);
    // The game is a process of its own that reports its start later, so the test has to wait for
    // the record.
    const auto starts = game_->waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    // Resolves symbolic links, as a temporary folder may be reached through one and the process
    // may report the resolved path.
    EXPECT_EQ(starts[0].workingDirectory, fs::canonical(quake2_).string());
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"+deathmatch", "1", "+exec", "tarnwick.cfg"}));
    EXPECT_TRUE(dm.isVisible());
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(DeathmatchSetup, AFailedStartIsShownAsTheShellWouldAndTheFileStaysWritten) {
    SKIP_ON_WINDOWS("the shell shows its own box for a start that fails, and Tarnwick none");
    auto& dm = open();
    fs::permissions(quake2_ / "quake2", fs::perms(0644)); // no longer a program that can run
    click(dm, "Runn_but");
    EXPECT_EQ(readBytes(configFile()), kInitialFile);
    EXPECT_EQ(launchFailures_, QStringList{QString::fromStdString("quake2: Cannot start " +
                                                                  (quake2_ / "quake2").string() +
                                                                  ": Permission denied.")});
    EXPECT_TRUE(errors_.isEmpty()) << "Tarnwick adds no message of its own";
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(dm.isVisible());
}

TEST_F(DeathmatchSetup, RunTwiceRewritesTheFileAndStartsTwoGames) {
    auto& dm = open();
    click(dm, "Runn_but");
    click(dm, "Runn_but");
    EXPECT_EQ(readBytes(configFile()), kInitialFile);
    EXPECT_EQ(game_->waitForStarts(2).size(), 2u);
}

TEST_F(DeathmatchSetup, ChangedOptionsLandAsTyped) {
    auto& dm = open();
    for (QCheckBox* flag : child<QWidget>(dm, "GroupBox1")->findChildren<QCheckBox*>())
        flag->setChecked(true);
    // The three texts show how number boxes are read: -3 keeps its sign, 1.5 is no whole number
    // and becomes 0, and +12 loses its plus. With every flag ticked, dmflags is 65535, all sixteen
    // low bits.
    child<ui::NumberBox>(dm, "MAX_CLIENTS")->setText("-3");
    child<ui::NumberBox>(dm, "TIME_LIMIT")->setText("1.5");
    child<ui::NumberBox>(dm, "FRAG_LIMIT")->setText("+12");
    // An empty name still writes its line, which then ends in the blank after the word name.
    child<QLineEdit>(dm, "Name")->setText("");
    child<ui::DropDown>(dm, "crosshair")->pick(3);
    child<ui::DropDown>(dm, "Hand")->pick(3);
    click(dm, "Runn_but");
    EXPECT_EQ(readBytes(configFile()), "set dmflags 65535\r\n"
                                       "set maxclients -3\r\n"
                                       "set fraglimit 12\r\n"
                                       "set timelimit 0\r\n"
                                       "map q2dm1\r\n"
                                       "set name \r\n"
                                       "set crosshair                      3\r\n"
                                       "set hand                           3\r\n");
}

TEST_F(DeathmatchSetup, NameIsWrittenInTheCodePageWithQuestionMarksOutsideIt) {
    auto& dm = open();
    // The UTF-8 bytes stand for an e with diaeresis, a blank and the euro sign. The first becomes
    // the single byte 0xeb in both code pages; the euro is where they differ.
    child<QLineEdit>(dm, "Name")->setText(QString::fromUtf8("Zo\xc3\xab \xe2\x82\xac"));
    click(dm, "Runn_but");
    // Quoted: with its blank the game would refuse the name.
#ifdef _WIN32
    EXPECT_EQ(readLines(configFile()).at(5), "set name \"Zo\xeb \x80\"\r")
        << "Windows-1252 has the euro";
#else
    EXPECT_EQ(readLines(configFile()).at(5), "set name \"Zo\xeb ?\"\r") << "Latin-1 has no euro";
#endif
}

TEST_F(DeathmatchSetup, NameHasNoLengthLimit) {
    auto& dm = open();
    // Longer than the 32767 characters a QLineEdit holds by default, so a box left at that limit
    // would cut the text. Typing two more at the end tests the keyboard as well as setText.
    const QString longName(40000, QLatin1Char('n'));
    auto* name = child<QLineEdit>(dm, "Name");
    name->setText(longName);
    name->end(false);
    QTest::keyClicks(name, "xy");
    click(dm, "Runn_but");
    EXPECT_EQ(readLines(configFile()).at(5), "set name " + std::string(40000, 'n') + "xy\r");
}

TEST_F(DeathmatchSetup, MissingBaseq2IsInvalidFilenameAndStartsNothing) {
    auto& dm = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dm.mapsRead(); })); // Windows keeps a folder in use
    fs::remove_all(quake2_ / "baseq2");
    click(dm, "Runn_but");
    EXPECT_EQ(errors_, QStringList{"Invalid filename."});
    // Gives a game started by mistake time to report itself; looking at once could find the list
    // empty too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(game_->starts().empty());
    EXPECT_TRUE(dm.isVisible());
}

TEST_F(DeathmatchSetup, ReadOnlyFileIsAccessDenied) {
    auto& dm = open();
    // The old content shows afterwards that the refused write did not empty the file first.
    writeBytes(configFile(), "old");
    fs::permissions(configFile(), fs::perms::owner_read);
    click(dm, "Runn_but");
    EXPECT_EQ(errors_, QStringList{"File access denied."});
    EXPECT_EQ(readBytes(configFile()), "old");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(game_->starts().empty());
}

// A missing program does not hold back the file, which is written in full, and neither errors_ nor
// messages_ gains an entry.
TEST_F(DeathmatchSetup, MissingGameWritesTheFileAndSaysNothing) {
    auto& dm = open();
    fs::remove(quake2_ / kGameProgram);
    click(dm, "Runn_but");
    EXPECT_EQ(readBytes(configFile()), kInitialFile);
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(DeathmatchSetup, KeepsItsValuesAndReadsTheFolderAgainWhenShownAgain) {
    auto& dm = open();
    child<ui::NumberBox>(dm, "MAX_CLIENTS")->setText("16");
    dm.close();
    const fs::path other = dir_ / "other-q2";
    fs::create_directories(other / "baseq2");
    // Changes the stored folder while the form is closed. The next Run must write to the new one,
    // though the form is the same object and still has its 16 clients.
    storeDirectory(core::store::kQuake2Key, other);
    openSetup("Deathmatch");
    EXPECT_EQ(child<ui::NumberBox>(dm, "MAX_CLIENTS")->value(), 16);
    click(dm, "Runn_but");
    EXPECT_EQ(readLines(other / "baseq2" / "tarnwick.cfg").at(1), "set maxclients 16\r");
}

} // namespace
