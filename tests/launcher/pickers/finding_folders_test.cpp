/*
 * Tests two shortcuts in the folder pickers: typing a path, and choosing from the folders the
 * launcher found itself. Each test supplies its own search function, which runs beside the window;
 * its results fill the found_dirs box once the search has ended. A single result also moves the
 * folder list, while several leave the choice to the user, and nothing is stored before Accept.
 * The pickers for modifications look below the stored Quake 2 folder and in the engines' home
 * folders instead.
 */
#include "launcher/launcher_test.h"

#include "support/skip.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <future>

using namespace testing_support;
using core::installations::Found;

namespace {

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

/** Typing into a picker's path box and the folders the pickers find for the user. */
class FindingFolders : public LauncherTest {
  protected:
    Tq2_browse_dir& picker() { return windows().quake2Picker(); }
    ui::DirectoryList* list(QWidget& window) { return child<ui::DirectoryList>(window, "dir_box"); }
    QComboBox* found(QWidget& window) { return child<QComboBox>(window, "found_dirs"); }
    // The old text is selected first so that the typed keys replace it, and Return then enters the
    // path.
    void type(QWidget& window, const QString& path) {
        auto* box = child<QLineEdit>(window, "dir_path");
        box->selectAll();
        QTest::keyClicks(box, path);
        QTest::keyClick(box, Qt::Key_Return);
    }
    /** Starts the launcher with nothing stored, its search giving `found`. */
    void startWith(std::vector<Found> found) {
        // The search has to be set before start(), which opens the picker and sets the search
        // going. The lambda holds its own copy of the results, as it may run after this line is
        // done.
        windows().setInstallationSearch([found] { return found; });
        windows().start();
        ASSERT_TRUE(picker().isVisible());
        // Waits with the event loop turning, so that the end of the search can reach the picker.
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker().searchEnded(); }));
    }
};

TEST_F(FindingFolders, TypedPathAndEnterEntersIt) {
    const fs::path q2 = makeQuake2Folder("Program Files (x86)/Quake2");
    // Points the home at the test's folder, so that "~" leads to a place whose content is known.
    ScopedEnv home("HOME", dir_.str());
    windows().start();
    // The order of the cases matters. The last one is a relative path and only works because the
    // case before it left the list in "Program Files (x86)", so "Quake2" resolves to the folder
    // made above.
    struct Case {
        QString typed;
        fs::path entered;
    } cases[] = {{text(q2), q2},
                 {text(dir_ / "Program Files (x86)"), dir_ / "Program Files (x86)"},
#ifndef _WIN32 // "~" names the home in POSIX shells only
                 {QStringLiteral("~"), dir_.path()},
                 {QStringLiteral("~/Program Files (x86)"), dir_ / "Program Files (x86)"},
#endif
                 {QStringLiteral("Quake2"), q2}};
    for (const Case& c : cases) {
        type(picker(), c.typed);
        EXPECT_EQ(list(picker())->directory(), text(c.entered)) << c.typed.toStdString();
        EXPECT_EQ(child<QLineEdit>(picker(), "dir_path")->text(), text(c.entered));
        // The list, the path box and the label must all show the same folder after each entry.
        EXPECT_EQ(child<ui::FolderLabel>(picker(), "DirLabel")->folder(), text(c.entered));
    }
    click(picker(), "Accept");
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), q2.string());
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(FindingFolders, PathThatCannotBeEnteredShowsTheErrorAndLeavesTheList) {
    windows().start();
    const QString before = list(picker())->directory();
    writeBytes(dir_ / "a-file", "x");
    // The two failures differ: a path whose folders do not exist gives "Invalid filename.", and a
    // path that names a file gives "File not found."
    type(picker(), text(dir_ / "missing" / "deeper"));
    type(picker(), text(dir_ / "a-file"));
    EXPECT_EQ(errors_, (QStringList{"Invalid filename.", "File not found."}));
    EXPECT_EQ(list(picker())->directory(), before);
    // A failed entry must also leave the process's current folder alone, since relative paths
    // start from it.
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()), before);
}

TEST_F(FindingFolders, PathBoxComesBeforeTheListInTheTabOrder) {
    // Two results keep the drop-down enabled. Disabled, it could not take the focus and the round
    // could not begin there.
    startWith({{"/a", "Steam"}, {"/b", "Steam"}});
    QApplication::setActiveWindow(&picker());
    const char* order[] = {"found_dirs", "dir_path", "dir_box", "Accept"};
    child<QWidget>(picker(), order[0])->setFocus();
    for (const char* next : order) {
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(picker(), next)) << next;
        // Each Tab leads to the next name in the array, which the following pass checks.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(FindingFolders, PickingAFoundInstallationEntersItAndAcceptStoresIt) {
    const fs::path wine = makeQuake2Folder("wine-q2");
    const fs::path steam = makeFolder("steam-q2", "quake2.exe");
    startWith({{wine.string(), "Wine prefix"}, {steam.string(), "Steam"}});
    auto* drop = found(picker());
    EXPECT_TRUE(drop->isEnabled());
    ASSERT_EQ(drop->count(), 2);
    // An entry shows the folder, two spaces and the source in brackets.
    EXPECT_EQ(drop->itemText(1), text(steam) + "  (Steam)");
    EXPECT_EQ(list(picker())->directory(), ui::driveRoot()) << "two found: the user chooses";
    // Emitted by hand because Qt sends this signal only for a choice made by the user, not when
    // code sets the index.
    emit drop->activated(1);
    EXPECT_EQ(list(picker())->directory(), text(steam));
    click(picker(), "Accept");
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), steam.string());
    EXPECT_EQ(child<QLineEdit>(mainWindow(), "Q2_dir")->text(), text(steam));
}

TEST_F(FindingFolders, FirstStartWithOneInstallationOpensOnItAndWaitsForAccept) {
    const fs::path only = makeQuake2Folder("only");
    startWith({{only.string(), "Games folder"}});
    EXPECT_EQ(list(picker())->directory(), text(only));
    EXPECT_TRUE(picker().isVisible());
    // Moving the list to the only result is a proposal, so the store must still be empty here.
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), "") << "nothing stored before Accept";
    click(picker(), "Accept");
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), only.string());
}

TEST_F(FindingFolders, OneInstallationDoesNotMoveAListTheUserMoved) {
    const fs::path only = makeQuake2Folder("only");
    const fs::path mine = makeFolder("mine");
    std::promise<void> release;
    // A shared future can be copied, and so can the lambda that holds it; a plain std::future
    // would make the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    windows().setInstallationSearch([released, only] {
        released.wait();
        return std::vector<Found>{{only.string(), "Games folder"}};
    });
    windows().start();
    // The user's move comes while the search is still held back, so the single result arrives at a
    // list that has already moved and must leave it there.
    type(picker(), text(mine));
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker().searchEnded(); }));
    EXPECT_EQ(list(picker())->directory(), text(mine));
}

TEST_F(FindingFolders, WindowIsUsableWhileTheSearchIsHeldBack) {
    const fs::path q2 = makeQuake2Folder();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    windows().setInstallationSearch([released, q2] {
        released.wait();
        // The second folder is never created, and the box still counts both results.
        return std::vector<Found>{{q2.string(), "Wine prefix"}, {q2.string() + "x", "Steam"}};
    });
    windows().start();
    EXPECT_TRUE(picker().isVisible());
    EXPECT_FALSE(picker().searchEnded());
    // The box stays disabled until there is something to choose, while typing a path already
    // works.
    EXPECT_FALSE(found(picker())->isEnabled());
    type(picker(), text(dir_.path()));
    EXPECT_EQ(list(picker())->directory(), text(dir_.path()));
    // Lets the search return. Without this it would wait forever and the picker would never report
    // its end.
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker().searchEnded(); }));
    EXPECT_EQ(found(picker())->count(), 2);
}

TEST_F(FindingFolders, NothingFoundSaysSoAndIsDisabled) {
    startWith({});
    EXPECT_FALSE(found(picker())->isEnabled());
    EXPECT_EQ(found(picker())->count(), 0);
    EXPECT_EQ(found(picker())->placeholderText(), "No Quake 2 installation found");
}

TEST_F(FindingFolders, ModificationPickersOfferTheirFolderBelowQuake2) {
    const fs::path q2 = makeQuake2Folder();
    // The capital letter is deliberate here: the folder is found whatever its case, and it is
    // offered with the name it has on disk.
    fs::create_directories(q2 / "Eraser");
    writeBytes(q2 / "Eraser" / "bots.cfg", "");
    fs::create_directories(q2 / "ctc"); // no ctc.ini: not offered
    storeDirectory(core::store::kQuake2Key, q2);
    windows().start();
    windows().eraserPicker().showForm();
    auto* eraser = found(windows().eraserPicker());
    ASSERT_EQ(eraser->count(), 1);
    EXPECT_EQ(eraser->itemData(0).toString(), text(q2 / "Eraser"));
    EXPECT_EQ(list(windows().eraserPicker())->directory(), text(q2 / "Eraser"))
        << "nothing stored and one folder found: the picker opens on it";
    // Moves the list away so that the next step can show something. Choosing the entry that is
    // already current must still bring the list back.
    list(windows().eraserPicker())->setDirectory(text(dir_.path()));
    emit eraser->activated(0);
    EXPECT_EQ(list(windows().eraserPicker())->directory(), text(q2 / "Eraser"));
    windows().ctcPicker().showForm();
    EXPECT_EQ(found(windows().ctcPicker())->count(), 0);
    EXPECT_FALSE(found(windows().ctcPicker())->isEnabled());
    EXPECT_EQ(list(windows().ctcPicker())->directory(), ui::driveRoot());
}

TEST_F(FindingFolders, ModificationPickersOfferTheEnginesHomeFolders) {
    SKIP_ON_WINDOWS("the engines keep their files in the game folder there");
    const fs::path q2 = makeQuake2Folder();
    fs::create_directories(q2 / "eraser");
    writeBytes(q2 / "eraser" / "bots.cfg", "");
    // These lie below "home" in the test's folder, where the launcher is expected to look for the
    // engines' own folders.
    const fs::path yq2 = dir_ / "home" / ".yq2", q2pro = dir_ / "home" / ".q2pro";
    for (const fs::path& home : {yq2, q2pro}) {
        fs::create_directories(home / "eraser");
        writeBytes(home / "eraser" / "bots.cfg", "");
    }
    fs::create_directories(q2pro / "ctc");
    writeBytes(q2pro / "ctc" / "ctc.ini", "");
    storeDirectory(core::store::kQuake2Key, q2);
    windows().start();
    windows().eraserPicker().showForm();
    auto* eraser = found(windows().eraserPicker());
    // The folder below Quake 2 comes first, then one for each engine's home, which makes three.
    ASSERT_EQ(eraser->count(), 3);
    EXPECT_EQ(eraser->itemText(1), text(yq2 / "eraser") + "  (Yamagi Quake II's home)");
    EXPECT_EQ(eraser->itemText(2), text(q2pro / "eraser") + "  (Q2PRO's home)");
    EXPECT_EQ(list(windows().eraserPicker())->directory(), ui::driveRoot()) << "more than one";
    windows().ctcPicker().showForm();
    ASSERT_EQ(found(windows().ctcPicker())->count(), 1);
    // Only one home holds ctc.ini, so this picker opens on its folder, while the Eraser picker
    // with three results stays at the root.
    EXPECT_EQ(list(windows().ctcPicker())->directory(), text(q2pro / "ctc"));
}

TEST_F(FindingFolders, AfterTheFirstAcceptTheModificationPickersLookBelowTheNewFolder) {
    const fs::path q2 = makeQuake2Folder();
    fs::create_directories(q2 / "eraser");
    writeBytes(q2 / "eraser" / "bots.cfg", "");
    startWith({});
    // No Quake 2 folder was known at the start. The Eraser picker must use the one accepted here,
    // not what the store held when the launcher began.
    accept(picker(), q2);
    click(mainWindow(), "Add_Types");
    child<ui::RadioGroup>(windows().gameTypes(), "Game_Type")->button(0)->click(); // Eraser
    click(windows().gameTypes(), "Next_but");
    ASSERT_TRUE(windows().eraserPicker().isVisible());
    auto* eraser = found(windows().eraserPicker());
    ASSERT_EQ(eraser->count(), 1) << eraser->placeholderText().toStdString();
    EXPECT_EQ(eraser->itemData(0).toString(), text(q2 / "eraser"));
}

TEST_F(FindingFolders, AFailedSearchIsNotedAndThePickerStaysUsable) {
    // An exception that left the search's thread would end the whole program, so it has to be
    // caught and turned into the note checked below.
    windows().setInstallationSearch(
        []() -> std::vector<Found> { throw std::out_of_range("basic_string::substr"); });
    windows().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker().searchEnded(); }));
    EXPECT_EQ(found(picker())->placeholderText(), "The search for installations failed");
    EXPECT_FALSE(found(picker())->isEnabled());
    const fs::path q2 = makeQuake2Folder();
    accept(picker(), q2);
    EXPECT_EQ(storedDirectory(core::store::kQuake2Key), q2.string());
}

TEST_F(FindingFolders, AFolderWhoseNameIsNotInTheLocalEncodingIsLeftOutSilently) {
    SKIP_ON_WINDOWS("every text names a folder in the code page there; the search itself leaves "
                    "out names outside it (ScanNames in the core tests)");
    // The bytes ff and fe never occur in UTF-8, so this name cannot become a QString and be turned
    // back into the same path.
    const fs::path odd = makeQuake2Folder("odd-\xff\xfe");
    startWith({{odd.string(), "Games folder"}});
    EXPECT_EQ(found(picker())->count(), 0);
    EXPECT_EQ(found(picker())->placeholderText(), "No Quake 2 installation found");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    // A left-out folder does not count as the single result either, so the picker stays where it
    // opened.
    EXPECT_EQ(list(picker())->directory(), ui::driveRoot()) << "the list did not move";
}

} // namespace
