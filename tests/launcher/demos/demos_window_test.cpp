// The Demos window over a fake Quake 2 folder: what it lists of each demo, its filter and
// order, playing one (the game's start as recorded), and deleting one.
#include "launcher/launcher_test.h"

#include "demos/DemosWindow.h"

#include "support/demo.h"
#include "support/pack.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace testing_support;
namespace demo = testing_support::demo;

namespace {

// Builds a small Quake 2 folder anew for each test, opens the Demos window over it and reads the
// results back through the window's own widgets. The reading is asynchronous, so a test puts any
// extra demo on disk before it calls open(), which returns once the window has signalled that all
// are read. After that, rows() and choose() look at the list as it is sorted and filtered at that
// moment. Starts of the game, errors and questions are caught by the base fixture, where the tests
// check them.
class DemosWindows : public LauncherTest {
  protected:
    DemosWindows() {
        q2_ = makeQuake2Folder();
        writeBytes(q2_ / "baseq2" / "pak0.pak", makePack({"maps/q2dm1.bsp", "maps/q2dm2.bsp"}));
        storeDirectory(core::store::kQuake2Key, q2_);
        // At Quake 2's ten frames a second, 601 frames are listed as 1:00 and the 11 of the next
        // demo as 0:01.
        put(q2_ / "baseq2" / "demos" / "duel.dm2",
            demo::makeDemo("q2dm1", {"Ranger", "Grim"}, 601));
        fs::create_directories(q2_ / "eraser");
        // The capitals in the folder and the extension matter: on a file system that tells case
        // apart, this demo is found only by a search that ignores it.
        put(q2_ / "eraser" / "Demos" / "Bots.DM2", demo::makeDemo("q2dm2", {"Bot1"}, 11, "eraser"));
        // One whole block, then a block that announces 500 bytes and holds one, so the reader runs
        // out in the middle. The map and a length of 0:00 are still known by then. q2dm8 is also
        // left out of pak0.pak, which lets the same demo serve as the one whose map is missing.
        put(q2_ / "baseq2" / "demos" / "cut.dm2",
            demo::block(demo::serverData(34, "", "x") + demo::worldModel("q2dm8")) +
                demo::block(demo::frame(1)) + testing_support::le32(500) + "\x14");
        // Must stay out of the list: the count expected later is 3 demos, not 4.
        put(q2_ / "baseq2" / "demos" / "notes.txt", "not a demo");
    }
    static void put(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        writeBytes(file, bytes);
    }
    /** Opens the window from the main window's File menu; waits for every demo read. */
    DemosWindow& open() {
        windows().start();
        DemosWindow& window = windows().demosWindow();
        // Created before the menu entry is triggered, so that the signal cannot come before anyone
        // listens.
        QSignalSpy read(&window, &DemosWindow::allRead);
        trigger(mainWindow(), "Demos1");
        EXPECT_TRUE(window.isVisible());
        // wait() counts only signals that arrive while it runs, so this also requires the reading
        // to finish from the event loop and not inside trigger(). EXPECT is used because ASSERT
        // cannot return from a function that gives back a reference.
        EXPECT_TRUE(read.wait(5000));
        return window;
    }
    /** The rows as shown: every column but the time, tab-joined. */
    static QStringList rows(DemosWindow& window) {
        const auto* model = child<QTreeView>(window, "demo_list")->model();
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column : {DemosWindow::Name, DemosWindow::Game, DemosWindow::Map,
                               DemosWindow::Players, DemosWindow::Length})
                cells << model->index(row, column).data().toString();
            shown << cells.join(QLatin1Char('|'));
        }
        return shown;
    }
    // Looks the row up by name each time, as sorting and filtering move rows. A name that is
    // filtered out fails the test but does not stop it, and the earlier choice stays current.
    static void choose(DemosWindow& window, const QString& name) {
        auto* list = child<QTreeView>(window, "demo_list");
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, DemosWindow::Name).data().toString() == name)
                return list->setCurrentIndex(list->model()->index(row, DemosWindow::Name));
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }

    fs::path q2_;
};

TEST_F(DemosWindows, ListsEveryDemoWithWhatItHolds) {
    DemosWindow& window = open();
    EXPECT_EQ(window.windowTitle(), "Demos");
    auto* list = child<QTreeView>(window, "demo_list");
    list->sortByColumn(DemosWindow::Name, Qt::AscendingOrder);
    EXPECT_EQ(rows(window), (QStringList{"Bots.DM2|eraser|q2dm2|Bot1|0:01",
                                         "cut.dm2|baseq2|q2dm8||0:00 (truncated)",
                                         "duel.dm2|baseq2|q2dm1|Ranger, Grim|1:00"}));
    EXPECT_EQ(child<QLabel>(window, "demo_state")->text(), "3 demos");
    list->sortByColumn(DemosWindow::Length, Qt::DescendingOrder);
    EXPECT_EQ(list->model()->index(0, DemosWindow::Name).data().toString(), "duel.dm2")
        << "by length, not by its text";
    // Matches the player Grim whatever the case; the next text matches by map and replaces this
    // filter.
    child<QLineEdit>(window, "demo_filter")->setText("GRIM");
    EXPECT_EQ(rows(window), QStringList{"duel.dm2|baseq2|q2dm1|Ranger, Grim|1:00"});
    child<QLineEdit>(window, "demo_filter")->setText("q2dm2");
    EXPECT_EQ(rows(window), QStringList{"Bots.DM2|eraser|q2dm2|Bot1|0:01"});
    // The truncated demo is marked in its row and not reported as an error.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(DemosWindows, PlaysTheChosenDemoInItsGameAndNamesWhatIsMissing) {
    put(q2_ / "baseq2" / "demos" / "server.dm2",
        demo::makeDemo("q2dm1", {"holder0"}, 30, "", '\x02'));
    DemosWindow& window = open();
    choose(window, "duel.dm2");
    click(window, "play_demo");
    // The number is the total since the test began, not the new starts, hence 1, 2 and 3 in turn.
    auto starts = game_->waitForStarts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args,
              (std::vector<std::string>{"+set", "port", "0", "+demomap", "duel.dm2"}));

    // Played where the engine reads it, with its game set, under a name the console takes.
    choose(window, "Bots.DM2");
    click(window, "play_demo");
    starts = game_->waitForStarts(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{"+set", "port", "0", "+set", "game",
                                                        "eraser", "+demomap", "Bots.DM2"}));

    choose(window, "cut.dm2");
    click(window, "play_demo");
    // Comparing the whole list also shows that the two demos played before raised no error.
    EXPECT_EQ(errors_, QStringList{"q2dm8 is not installed: the demo cannot be played."});

    // A server's own recording, which the game's client cannot play, is played only when asked.
    QStringList asked;
    // The question is added before the size is tested, so the first one sees a size of 1 and gets
    // "no", and later ones get "yes".
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return asked.size() == 1 ? QStringLiteral("no") : QStringLiteral("yes");
    });
    choose(window, "server.dm2");
    click(window, "play_demo");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Recorded by a server")) << asked[0].toStdString();
    // A start that must not happen gives nothing to wait for, so a fixed time is allowed before
    // counting.
    QTest::qWait(200);
    EXPECT_EQ(game_->starts().size(), 2u);
    // The demo is still chosen, so this click asks again and is answered "yes".
    click(window, "play_demo");
    EXPECT_EQ(game_->waitForStarts(3).size(), 3u);
}

TEST_F(DemosWindows, DeletesAfterTheQuestionAndKeepsTheViewForNextTime) {
    DemosWindow& window = open();
    QStringList asked;
    app_.setAnswerer([&](const QString& question) -> std::optional<QString> {
        asked << question;
        return asked.size() == 1 ? QStringLiteral("no") : QStringLiteral("yes");
    });
    choose(window, "cut.dm2");
    click(window, "delete_demo");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("cut.dm2"));
    EXPECT_TRUE(fs::exists(q2_ / "baseq2" / "demos" / "cut.dm2")) << "answered no";
    // Deleting makes the window read the folder again. The file is gone as soon as the click
    // returns, but the count in the label is checked only after this second reading.
    QSignalSpy read(&window, &DemosWindow::allRead);
    click(window, "delete_demo");
    EXPECT_FALSE(fs::exists(q2_ / "baseq2" / "demos" / "cut.dm2"));
    ASSERT_TRUE(read.wait(5000));
    EXPECT_EQ(child<QLabel>(window, "demo_state")->text(), "2 demos");

    auto* list = child<QTreeView>(window, "demo_list");
    list->sortByColumn(DemosWindow::Size, Qt::AscendingOrder);
    child<QLineEdit>(window, "demo_filter")->setText("duel");
    list->setColumnWidth(DemosWindow::Players, 333);
    window.close();
    // A second window given the same settings plays the part of the next opening: the order,
    // filter and column width set above have to reach it through them.
    DemosWindow again(windows().settings());
    QSignalSpy readAgain(&again, &DemosWindow::allRead);
    again.showDemos();
    ASSERT_TRUE(readAgain.wait(5000));
    auto* listAgain = child<QTreeView>(again, "demo_list");
    EXPECT_EQ(listAgain->header()->sortIndicatorSection(), DemosWindow::Size);
    EXPECT_EQ(listAgain->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(child<QLineEdit>(again, "demo_filter")->text(), "duel");
    EXPECT_EQ(listAgain->columnWidth(DemosWindow::Players), 333);
}

} // namespace
