/*
 * Drives the program's own Qt controls, forms, fonts and error boxes as a user would, through key,
 * wheel and click events or the signals they cause, then reads back text, state and geometry. Most
 * cases build one widget on the stack and need no fixture; the folder list moves the process's
 * current directory, so its cases share one that puts it back. Cases about forms and errors first
 * create a ui::Application, whose constructor registers it as the current one and sets the font
 * for the whole process. Where an error box is expected, a recorder catches its text, because a
 * real box would block in exec().
 */
#include "support/qt_print.h"
#include "support/skip.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/form.h"
#include "ui/handler.h"

#include "core/errors.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Of "1a2 -x+.5" the letters and the blank are dropped one by one and the rest is kept in typing
// order, which leaves "12-+.5". That is no number, and value() then gives 0 instead of the leading
// 12.
TEST(NumberBox, TypingTakesAsciiDigitsSignsAndTheDecimalSeparatorOnly) {
    ui::NumberBox box(0);
    box.setText("");
    // Arabic-Indic and full-width digits are digits to Unicode, but not numbers to the game.
    QTest::keyClicks(&box, "1a2 -x+.5");
    // Each event carries its character as text under Key_unknown, so the box can refuse it by the
    // text alone and not by a key code.
    for (const char16_t digit : {u'\u0661', u'\uff13'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(digit)));
        QApplication::sendEvent(&box, &press);
    }
    EXPECT_EQ(box.text(), "12-+.5");
    EXPECT_EQ(box.value(), 0);
}

TEST(NumberBox, PageKeysAndTheWheelLeaveTheNumberAlone) {
    ui::NumberBox box(0);
    box.setText("7");
    QTest::keyClick(&box, Qt::Key_PageUp);
    QTest::keyClick(&box, Qt::Key_PageDown);
    EXPECT_EQ(box.text(), "7");
    // Qt counts 120 units to one notch of a usual wheel, so these are one notch up, one down and
    // ten up at once.
    for (const int delta : {120, -120, 1200}) {
        const QPointF at(5, 5);
        QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        // Qt offers a wheel event to the parent widget only when the child leaves it unaccepted.
        // Swallowing it here would stop a page from scrolling whenever the pointer crosses a
        // number.
        EXPECT_FALSE(wheel.isAccepted()) << "the page behind scrolls instead";
    }
    EXPECT_EQ(box.text(), "7");
}

// Text that is not a whole number counts as 0 before the step: "abc" goes up to 1, and so does
// "1.5", which would give 2 if its leading 1 were read. The step from -2147483647 lands on the
// lowest 32-bit integer, so no narrower limit may be put on the box.
TEST(NumberBox, ArrowsStepByOneWithoutLimitAndNothingCorrectsTheText) {
    struct Case {
        const char* text;
        Qt::Key key;
        const char* after;
    } cases[] = {{"8", Qt::Key_Up, "9"},
                 {"0", Qt::Key_Down, "-1"},
                 {"abc", Qt::Key_Up, "1"},
                 {"", Qt::Key_Down, "-1"},
                 {"-2147483647", Qt::Key_Down, "-2147483648"},
                 {"1.5", Qt::Key_Up, "1"}};
    for (const auto& c : cases) {
        ui::NumberBox box(0);
        box.setText(c.text);
        QTest::keyClick(&box, c.key);
        EXPECT_EQ(box.text(), c.after) << c.text;
    }
}

TEST(NumberBox, LeavingTheBoxNeverCorrectsItsText) {
    QWidget window;
    auto* box = new ui::NumberBox(0, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    // A widget has the keyboard focus only inside the active window. Without this the box would
    // never gain the focus, and so never lose it.
    QApplication::setActiveWindow(&window);
    box->setFocus();
    box->setText("-");
    QTest::keyClicks(box, "+1.5");
    other->setFocus();
    // Shows that the focus really moved; otherwise the text check below would pass without the box
    // having been left.
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(box->text(), "-+1.5");
}

// A stock tristate QCheckBox goes from unchecked to partially checked on a click, so the second
// click here tells the two apart. The grayed state can be set by code, counts as not on, and leads
// to checked at the next click.
TEST(CheckBox, UserClickGoesGrayedToCheckedAndNeverToGrayed) {
    ui::CheckBox box("Red", true);
    box.setTristate(true);
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Checked);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(box.isOn());
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Checked);
}

// The index must not outlive the items it pointed at: after item 1 is chosen and the items are
// cleared, the single new item starts unselected, with -1 and not a leftover 1 or a default 0.
TEST(RadioGroup, SelectionCanBeNoneAndClearingItemsClearsIt) {
    ui::RadioGroup group("Game Type", {"Deathmatch"});
    EXPECT_EQ(group.itemIndex(), -1);
    group.addItem("Catch the Chicken");
    group.button(1)->click();
    EXPECT_EQ(group.itemIndex(), 1);
    group.clearItems();
    group.addItem("Deathmatch");
    EXPECT_EQ(group.count(), 1);
    EXPECT_EQ(group.itemIndex(), -1);
}

// The main window gives its group 30 pixels an item. In every style this program may run
// with (Fusion on Linux, Windows' own under Windows and Wine), each option button stands
// inside the frame: below the caption, above the bottom line, whole, apart from the others.
TEST(RadioGroup, EveryItemStandsInsideTheFrameInEveryStyle) {
    // The style belongs to the whole process, so it is put back at the end. The checks in the
    // loops are EXPECTs for that reason too: a failing ASSERT would return at once and leave the
    // last style to later tests.
    const QString before = QApplication::style()->name();
    for (const QString& styleName : QStyleFactory::keys()) {
        QApplication::setStyle(styleName);
        for (int items = 1; items <= 3; ++items) {
            QStringList names;
            for (int i = 0; i < items; ++i)
                names << QStringLiteral("Deathmatch with Eraser bots");
            ui::RadioGroup group("Game Type", names);
            group.setFixedSize(194, 30 * items);
            group.show();
            QStyleOptionGroupBox frame;
            // initFrom() copies only the general widget state. The title and the wanted parts have
            // to be filled in by hand, or the style would place the caption for a box without one.
            frame.initFrom(&group);
            frame.text = group.title();
            frame.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect caption = group.style()->subControlRect(QStyle::CC_GroupBox, &frame,
                                                                QStyle::SC_GroupBoxLabel, &group);
            const std::string where = styleName.toStdString() + ", " + std::to_string(items);
            for (int i = 0; i < items; ++i) {
                QAbstractButton* item = group.button(i);
                const QRect box = item->geometry();
                EXPECT_TRUE(group.itemArea().contains(box)) << where << " item " << i;
                EXPECT_GE(box.top(), caption.bottom()) << where << " item " << i;
                // QRect::bottom() is the last row inside the rectangle, and the group's own last
                // row is height() - 1. For one item the group is 30 high, so the button may reach
                // row 28 at most and leaves row 29 to the frame.
                EXPECT_LT(box.bottom(), group.height() - 1) << where << " item " << i;
                QStyleOptionButton option;
                option.initFrom(item);
                const QRect indicator =
                    item->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, item);
                // An indicator taller than its button would be clipped when painted, even with the
                // button itself well inside the frame.
                EXPECT_LE(indicator.height(), box.height()) << where << " item " << i;
                if (i > 0) {
                    EXPECT_FALSE(box.intersects(group.button(i - 1)->geometry()))
                        << where << " item " << i;
                }
            }
        }
    }
    QApplication::setStyle(before);
}

// An engine's path wider than its box is shortened in the middle, never cut off; the tip and
// the list hold it whole.
TEST(ElidingComboBox, ALongTextIsShortenedInTheMiddleAndWholeInItsTip) {
    ui::ElidingComboBox box;
    box.setFixedWidth(160);
    box.setPlaceholderText("No engine found that can run this folder at all");
    box.show();
    // With no item yet the placeholder is what the box shows, and it is shortened by the same
    // rule.
    EXPECT_TRUE(box.shownText().contains(QChar(0x2026))) << box.shownText().toStdString();
    const QString path = "Yamagi Quake II: /usr/lib/yamagi-quake2/quake2-with-a-long-name";
    box.addItem(path);
    box.setCurrentIndex(0);
    const QString shown = box.shownText();
    const QStringList ends = shown.split(QChar(0x2026));
    // Exactly two parts means exactly one ellipsis. Both must also be non-empty, since
    // startsWith() and endsWith() accept an empty string and would let a cut at either end pass.
    ASSERT_EQ(ends.size(), 2) << shown.toStdString();
    EXPECT_TRUE(!ends[0].isEmpty() && path.startsWith(ends[0])) << shown.toStdString();
    EXPECT_TRUE(!ends[1].isEmpty() && path.endsWith(ends[1])) << shown.toStdString();
    EXPECT_LT(box.fontMetrics().horizontalAdvance(shown), 160);
    EXPECT_EQ(box.toolTip(), path);
    // The shortened text must follow the width: after the box grows, the same item has to come
    // back whole without being set again.
    box.setFixedWidth(2000);
    EXPECT_EQ(box.shownText(), path) << "a text that fits is shown whole";
}

// Position and text are separate: the initial "Cross" equals item 1 and the typed "Dot" equals
// item 2, yet both give -1. Code that needs the text must read currentText() and not look it up by
// selectedIndex().
TEST(DropDown, PickedPositionIsItsValueAndTypingClearsIt) {
    ui::DropDown list({"None", "Cross", "Dot", "Angle"}, "Cross");
    EXPECT_EQ(list.currentText(), "Cross");
    EXPECT_EQ(list.selectedIndex(), -1);
    list.pick(0);
    EXPECT_EQ(list.selectedIndex(), 0);
    list.lineEdit()->selectAll();
    QTest::keyClicks(list.lineEdit(), "Dot");
    EXPECT_EQ(list.selectedIndex(), -1) << "typed text is not a pick";
}

// The last text holds a no-break space, which Qt's own plain-text export turns into an ordinary
// blank, so a memo relying on that export alone would fail here. Final line ends count too: "maps"
// and "maps\r\n" are different texts.
TEST(Memo, TextUsesCrLfAndKeepsEveryCharacter) {
    const QString texts[] = {"", "\r\n", "maps\r\n", "a\r\nb",
                             QString::fromLatin1("x\xA0y\tz\xFF\r\n\r\n")};
    for (const QString& text : texts) {
        ui::Memo memo(text);
        EXPECT_EQ(memo.text(), text) << text.toStdString();
    }
    ui::Memo memo("");
    memo.appendLine("Q2DM1");
    memo.appendLine("Q2DM2");
    EXPECT_EQ(memo.text(), "Q2DM1\r\nQ2DM2\r\n");
}

// Entering a folder in the list changes the current directory of the whole process. The
// destructor's body runs before the members are destroyed, so the process has already left dir_
// when dir_ goes.
class DirectoryListTest : public testing::Test {
  protected:
    DirectoryListTest() : cwd_(QDir::currentPath()) {
        std::filesystem::create_directories(dir_ / "games" / "quake2");
        std::filesystem::create_directories(dir_ / "games" / "Other");
    }
    ~DirectoryListTest() override { QDir::setCurrent(cwd_); }
    TempDir dir_;
    QString cwd_;
};

TEST_F(DirectoryListTest, ShowsTheLevelsDownToTheFolderThenItsSubfolders) {
    ui::DirectoryList list;
    const QString games = QString::fromStdString((dir_ / "games").string());
    const QString separator = QDir::separator();
    list.setDirectory(games);
    EXPECT_EQ(list.directory(), games);
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()), games);
    // One row for the root and one for each name below it: "/tmp/x/games" has three separators and
    // so four levels, rows 0 to 3. "Other" is then row 4 and "quake2" row 5, six rows in all.
    const int levels = static_cast<int>(games.count(separator)) + 1;
    ASSERT_EQ(list.count(), levels + 2);
    EXPECT_EQ(list.item(0)->text(), ui::driveRoot());
    EXPECT_EQ(list.item(levels - 1)->text().trimmed(), "games");
    EXPECT_EQ(list.item(levels)->text().trimmed(), "Other");
    EXPECT_EQ(list.item(levels + 1)->text().trimmed(), "quake2");

    // The signal is sent directly because the gesture that activates an item, one click or two,
    // depends on the platform's style.
    emit list.itemActivated(list.item(levels + 1));
    EXPECT_EQ(list.directory(), games + separator + "quake2");
    EXPECT_EQ(QDir::toNativeSeparators(QDir::currentPath()), games + separator + "quake2");
    // Row 0 is fetched anew, as the rows now describe another folder; an item pointer kept from
    // before the change must not be reused.
    emit list.itemActivated(list.item(0));
    EXPECT_EQ(list.directory(), ui::driveRoot());
}

TEST_F(DirectoryListTest, StartsAboveACurrentFolderThatIsGoneOrNotText) {
    SKIP_ON_WINDOWS("a process's current folder cannot be deleted there, and names are always "
                    "text");
    const fs::path games = dir_ / "games";
    const fs::path deleted = games / "deleted";
    // The bytes FF and FE never occur in UTF-8, so this name cannot be turned into text and back.
    const fs::path badName = games / std::string("bad-\xff\xfe");
    struct Case {
        const char* name;
        fs::path folder;
        bool remove;
    } cases[] = {{"deleted", deleted, true}, {"not valid UTF-8", badName, false}};
    for (const Case& c : cases) {
        fs::create_directories(c.folder);
        fs::current_path(c.folder);
        testing_support::ScopedEnv shell("PWD", c.folder.string()); // as the shell keeps it
        // The order matters: POSIX lets a process stay in a folder that has been removed, and
        // asking for the current directory then fails. The list has to cope with that in its
        // constructor and settle on the parent.
        if (c.remove) fs::remove(c.folder);
        std::unique_ptr<ui::DirectoryList> list;
        ASSERT_NO_THROW(list = std::make_unique<ui::DirectoryList>()) << c.name;
        EXPECT_EQ(list->directory(), QString::fromStdString(games.string())) << c.name;
    }
}

TEST(WindowFont, IsTheFirstFamilyHereThatDrawsEveryLetter) {
    const QFont here = QApplication::font();
    // A blank that leaves ink means that each character is drawn as a placeholder box, and then
    // ink says nothing about whether a family has a letter.
    if (ui::drawsInk(here, QLatin1Char(' ')))
        GTEST_SKIP()
            << "no font draws here, every letter is a box (Qt's offscreen platform under Wine)";
    EXPECT_TRUE(ui::drawsInk(here, QLatin1Char('I')));
    EXPECT_TRUE(ui::drawsInk(here, QLatin1Char('l')));
    EXPECT_FALSE(ui::drawsInk(here, QLatin1Char(' ')));

    // QFontInfo names the family really in use, not the one asked for. Qt silently replaces an
    // unknown family, so the made-up first name must be passed over and not be accepted through
    // its substitute.
    const QString family = QFontInfo(here).family();
    const QFont found = ui::drawingFont({QStringLiteral("No Such Family Tarnwick"), family}, 8,
                                        QStringLiteral("Il"));
    EXPECT_EQ(QFontInfo(found).family(), family);
    EXPECT_EQ(found.pointSize(), 8);
    // No family draws a blank: the application's font at the size asked.
    EXPECT_EQ(ui::drawingFont({family}, 11, QStringLiteral("I ")).pointSize(), 11);

    ui::Application app(QStringLiteral("Title"));
    EXPECT_TRUE(ui::drawsInk(QApplication::font(), QLatin1Char('I')));
    EXPECT_EQ(QApplication::font().pointSize(), 8);
    // The Application above set its 8 point font for the whole process, and its destructor does
    // not undo that.
    QApplication::setFont(here);
}

// startSafely() has one handler for std::exception and one for anything else; the thrown int
// reaches the second, which shows a fixed text. Both show one box and give false, so three runs
// leave two errors.
TEST(Startup, AnErrorDuringStartUpIsShownAndFails) {
    ui::Application app(QStringLiteral("Tarnwick Ver 1.0"));
    QStringList errors;
    app.setBoxRecorder([&](ui::BoxKind kind, const QString&, const QString& text) {
        if (kind == ui::BoxKind::Error) errors << text;
    });
    EXPECT_TRUE(app.startSafely([] {}));
    EXPECT_FALSE(app.startSafely([] { throw core::FileError(3); }));
    EXPECT_FALSE(app.startSafely([] { throw 42; }));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], "Invalid filename.");
}

// A failed change must leave the list where it was: the error reaches the caller, and directory()
// still names the old folder.
TEST_F(DirectoryListTest, MissingFolderCannotBeEntered) {
    ui::DirectoryList list;
    const QString before = list.directory();
    EXPECT_THROW(list.setDirectory(QString::fromStdString((dir_ / "gone").string())),
                 core::FileError);
    EXPECT_EQ(list.directory(), before);
}

TEST(FolderLabel, ShortensALongFolderWithAnEllipsis) {
    ui::FolderLabel label;
    label.setFixedWidth(120);
    label.setFolder("/a/very/long/folder/name/that/does/not/fit/in/the/label");
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 120);
    label.setFolder("/q2");
    EXPECT_EQ(label.text(), "/q2");
}

/** A form that counts its show steps and throws from a handler. */
class CountingForm final : public ui::Form {
  public:
    CountingForm() : Form("Counting", Kind::Normal, false) { setClientSize(100, 50); }
    // The count is read straight after showForm(), so this step has to have run by the time that
    // call returns, not later from the event loop.
    void FormShow() override { ++shows; }
    int shows = 0;
};

// Closing only hides the form. The object stays usable, and its next showing counts as a new one:
// two calls in a row give 1, a close and a third call give 2.
TEST(Form, ShowStepRunsOnEveryHiddenToShownChangeOnly) {
    ui::Application app("Title");
    CountingForm form;
    form.showForm();
    form.showForm();
    EXPECT_EQ(form.shows, 1) << "showing a visible window only brings it to the front";
    form.close();
    EXPECT_FALSE(form.isVisible());
    form.showForm();
    EXPECT_EQ(form.shows, 2);
    EXPECT_EQ(form.size(), QSize(100, 50));
}

TEST(Form, IsCentredTheFirstTimeAndLaterLeftWhereItWas) {
    ui::Application app("Title");
    CountingForm form;
    form.showForm();
    const QPoint centred = form.pos();
    // The frame's centre is compared, title bar included, against the screen area left free by
    // panels and task bars.
    EXPECT_EQ(form.frameGeometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    form.move(centred + QPoint(30, 20));
    // The position is read back and not computed, since a window system may adjust a requested
    // move. The offset keeps it apart from the centre, so centring again would be noticed.
    const QPoint moved = form.pos();
    form.hide();
    form.showForm();
    EXPECT_EQ(form.pos(), moved);
}

// Whether a full stop is added depends on how the text ends: the path ending in "ini" gets one,
// while the text ending in a quote mark stays as it is. An error must not leave guard(), or the
// second and third calls would never run.
TEST(Guard, ShowsAnEscapingErrorWithItsFullStopRule) {
    ui::Application app("Title");
    QStringList shown;
    app.setBoxRecorder([&](ui::BoxKind kind, const QString&, const QString& text) {
        if (kind == ui::BoxKind::Error) shown << text;
    });
    ui::guard([] { throw core::FileError(3); });
    ui::guard([] { throw core::Error("Cannot open file /q2/maplist.ini"); });
    ui::guard([] { throw core::Error("Invalid data type for 'Directory'"); });
    EXPECT_EQ(shown, (QStringList{"Invalid filename.", "Cannot open file /q2/maplist.ini.",
                                  "Invalid data type for 'Directory'"}));
}

} // namespace
