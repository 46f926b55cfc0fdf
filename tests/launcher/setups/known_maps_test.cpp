/*
 * Checks how the setup windows warn about maps that the installation lacks: a sign in the starting
 * map's box, a line under the map cycle, and a label in the Deathmatch window. install() writes
 * packs and folders with chosen map names, and openAndRead() shows a window and waits for
 * mapsRead(), because the names arrive from another thread and the warnings depend on them. The
 * tests then type names and look at the warnings, and also check that Run writes the text and
 * starts the game regardless of them.
 */
#include "launcher/launcher_test.h"

#include "support/pack.h"

#include <QAction>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

namespace {

/** A setup window over an installation whose maps the test chooses. */
class KnownMaps : public LauncherTest {
  protected:
    /** A Quake 2 folder whose baseq2 pack holds `baseMaps`, with eraser and ctc folders. */
    void install(const std::vector<std::string>& baseMaps) {
        quake2_ = makeQuake2Folder();
        writeBytes(quake2_ / "baseq2" / "pak0.pak", makePack(baseMaps));
        fs::create_directories(quake2_ / "eraser" / "maps");
        // The Eraser setup copies bots.cfg on its first showing and reports an error if it is
        // missing.
        writeBytes(quake2_ / "eraser" / "bots.cfg", "\"Bob\" 1 2\r\n");
        // One modification's map is a loose file and the other's lies in a pack, so the two cycle
        // windows cover both places. Empty bytes are enough, as the tests depend on the name
        // alone.
        writeBytes(quake2_ / "eraser" / "maps" / "ebase.bsp", "");
        fs::create_directories(quake2_ / "ctc");
        writeBytes(quake2_ / "ctc" / "ctc.ini", "");
        writeBytes(quake2_ / "ctc" / "pak0.pak", makePack({"maps/chicken.bsp"}));
        storeDirectory(core::store::kQuake2Key, quake2_);
        storeDirectory(core::store::kEraserKey, quake2_ / "eraser");
        storeDirectory(core::store::kCtcKey, quake2_ / "ctc");
        windows().start();
    }
    /** Opens a setup and waits until its maps are read, off the window thread. */
    void openAndRead(const QString& gameType, SetupForm& window) {
        openSetup(gameType);
        // qWaitFor() keeps the event loop running while it waits, so the window can take in the
        // result. ASSERT_TRUE needs a function returning void and leaves only this helper, not the
        // test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.mapsRead(); }));
    }
    // The sign is an action, whose isVisible() is its own setting. The label below is a widget
    // that may sit on a page not shown, so the tests ask it for isHidden() instead.
    QAction* sign(QWidget& window) { return child<QAction>(window, "start_map_warning"); }
    QLabel* missing(QWidget& window) { return child<QLabel>(window, "missing_maps"); }
    QLineEdit* startMap(QWidget& window) { return child<QLineEdit>(window, "start_map"); }
    ui::Memo* cycle(QWidget& window) { return child<ui::Memo>(window, "maps"); }

    fs::path quake2_;
};

/** The two windows with a starting map and a map cycle, and their modification's map. */
struct CycleWindow {
    const char* gameType;
    // Also serves as the test's name, so it must be unique among the cases and hold only letters,
    // digits or underscores.
    const char* modMap;
    // A function rather than a reference, because the parameters are made before any test has
    // windows; a lambda without captures converts to it.
    SetupForm& (*window)(LauncherWindows&);
};

class KnownMapsInACycleWindow : public KnownMaps,
                                public testing::WithParamInterface<CycleWindow> {};

TEST_P(KnownMapsInACycleWindow, SignAndLineFollowTheText) {
    // The second name is in capitals while the test types q2dm2, and the first is typed as Q2DM1,
    // so both directions of the case-blind comparison are covered.
    install({"maps/q2dm1.bsp", "maps/Q2DM2.bsp"});
    SetupForm& window = GetParam().window(windows());
    openAndRead(GetParam().gameType, window);
    ASSERT_TRUE(window.isVisible());

    startMap(window)->setText("Q2DM1");
    EXPECT_FALSE(sign(window)->isVisible());
    startMap(window)->setText("q2dm9");
    EXPECT_TRUE(sign(window)->isVisible());
    EXPECT_EQ(sign(window)->toolTip(), "No map named q2dm9 in this installation");
    startMap(window)->setText(GetParam().modMap); // the modification's own map counts
    EXPECT_FALSE(sign(window)->isVisible());

    // Of the five lines, q2dm1 and q2dm2 are known and the blank one is skipped, which leaves
    // Fact3 and base9, in the order and spelling typed.
    cycle(window)->setText("q2dm1\r\nFact3\r\n\r\nq2dm2\r\nbase9\r\n");
    EXPECT_FALSE(missing(window)->isHidden());
    EXPECT_EQ(missing(window)->text(), "Not in this installation: Fact3, base9");
    cycle(window)->setText(QStringLiteral("Q2DM2\r\n") + GetParam().modMap);
    EXPECT_TRUE(missing(window)->isHidden());

    auto* names = startMap(window)->completer()->model();
    // Two maps from baseq2 and one from the window's own modification. The other modification is
    // installed as well, but its map is not offered.
    EXPECT_EQ(names->rowCount(), 3);
    EXPECT_EQ(startMap(window)->completer()->caseSensitivity(), Qt::CaseInsensitive);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, KnownMapsInACycleWindow,
    testing::Values(CycleWindow{"Deathmatch with Eraser bots", "ebase",
                                [](LauncherWindows& w) -> SetupForm& { return w.eraserSetup(); }},
                    CycleWindow{"Catch the Chicken", "chicken",
                                [](LauncherWindows& w) -> SetupForm& { return w.ctcSetup(); }}),
    [](const auto& info) { return std::string(info.param.modMap); });

TEST_F(KnownMaps, UnreadableInstallationStaysSilent) {
    install({"maps/q2dm1.bsp"});
    // Without baseq2 the reading still ends, so openAndRead() returns, but unknown names then
    // raise no warning: an installation that cannot be read is not taken for one without maps.
    fs::remove_all(quake2_ / "baseq2");
    auto& eraser = windows().eraserSetup();
    openAndRead("Deathmatch with Eraser bots", eraser);
    startMap(eraser)->setText("nowhere");
    cycle(eraser)->setText("nowhere\r\n");
    EXPECT_FALSE(sign(eraser)->isVisible());
    EXPECT_TRUE(missing(eraser)->isHidden());
}

TEST_F(KnownMaps, EraserRunWritesTheTextAsTypedWhateverTheWarnings) {
    install({"maps/q2dm1.bsp"});
    auto& eraser = windows().eraserSetup();
    openAndRead("Deathmatch with Eraser bots", eraser);
    startMap(eraser)->setText("NoSuchMap");
    cycle(eraser)->setText("NoSuchMap\r\nq2dm1");
    ASSERT_TRUE(sign(eraser)->isVisible());
    click(eraser, "Run_but");
    EXPECT_EQ(readBytes(quake2_ / "eraser" / "maps.txt"), "NoSuchMap\r\nq2dm1");
    EXPECT_EQ(readLines(quake2_ / "eraser" / "tarnwick.cfg").at(13), "map NoSuchMap\r");
    EXPECT_EQ(game_->waitForStarts().size(), 1u) << "Run is never refused";
}

TEST_F(KnownMaps, DeathmatchWarnsWithoutQ2dm1AndStillRuns) {
    struct Case {
        std::vector<std::string> maps;
        bool warned;
    } cases[] = {{{"maps/q2dm2.bsp", "maps/demo1.bsp"}, true}, {{"MAPS/Q2DM1.BSP"}, false}};
    for (const Case& c : cases) {
        // Ends the windows of the previous case, so that install() starts new ones that read the
        // new pack.
        windows_.reset();
        install(c.maps);
        auto& dm = windows().deathmatchSetup();
        openAndRead("Deathmatch", dm);
        // In the second case the folder, name and extension are all in capitals and still count as
        // q2dm1.
        EXPECT_EQ(!child<QLabel>(dm, "map_warning")->isHidden(), c.warned);
        click(dm, "Runn_but");
        EXPECT_EQ(
            readBytes(quake2_ / "baseq2" / "tarnwick.cfg"),
            "set dmflags 32796\r\nset maxclients 8\r\nset fraglimit 0\r\n"
            "set timelimit 0\r\nmap q2dm1\r\nset name Player\r\n"
            "set crosshair                      1\r\nset hand                           0\r\n");
        EXPECT_FALSE(game_->waitForStarts().empty());
    }
}

// Packs of a million names each: showing the window does not wait for them, and what is
// read of them is bounded.
TEST_F(KnownMaps, HugePacksAreReadOffTheWindowThreadAndBounded) {
    std::vector<std::string> names;
    for (int i = 0; i < 300000; ++i)
        names.push_back("maps/m" + std::to_string(i) + ".bsp");
    install({"maps/q2dm1.bsp"});
    const std::string huge = makePack(names);
    // Nine packs of 300000 names make 2.7 million entries, far more than a window could read
    // before it shows. The small pak0 from install() stays beside them and holds the one map that
    // matters.
    for (int pack = 1; pack <= 9; ++pack)
        writeBytes(quake2_ / "baseq2" / ("pak" + std::to_string(pack) + ".pak"), huge);
    auto& dm = windows().deathmatchSetup();
    QElapsedTimer shown;
    shown.start();
    openSetup("Deathmatch");
    EXPECT_LT(shown.elapsed(), 300) << "the window waited for the packs";
    // The limit is raised to 20 seconds, since reading these packs may outlast the default of
    // five.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dm.mapsRead(); }, 20000));
    EXPECT_TRUE(child<QLabel>(dm, "map_warning")->isHidden()) << "q2dm1 is in pak0";
    // Calls the reader directly, as the window shows neither the number of names nor the notes.
    const auto maps = core::maps::installationMaps(quake2_.string());
    EXPECT_LE(maps.names.size(), core::maps::kMaxMapNames);
    EXPECT_FALSE(maps.notes.empty()) << "the packs beyond the bound are noted";
}

} // namespace
