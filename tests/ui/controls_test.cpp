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
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TempDir;

namespace {

TEST(NumberBox, TypingTakesDigitsSignsAndTheDecimalSeparatorOnly) {
    ui::NumberBox box(0);
    box.setText("");
    QTest::keyClicks(&box, "1a2 -x+.5");
    EXPECT_EQ(box.text(), "12-+.5");
    EXPECT_EQ(box.value(), 0);
}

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
    QApplication::setActiveWindow(&window);
    box->setFocus();
    box->setText("-");
    QTest::keyClicks(box, "+1.5");
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(box->text(), "-+1.5");
}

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
    list.setDirectory(games);
    EXPECT_EQ(list.directory(), games);
    EXPECT_EQ(QDir::currentPath(), games);
    const int levels = static_cast<int>(games.count('/')) + 1;
    ASSERT_EQ(list.count(), levels + 2);
    EXPECT_EQ(list.item(0)->text(), "/");
    EXPECT_EQ(list.item(levels - 1)->text().trimmed(), "games");
    EXPECT_EQ(list.item(levels)->text().trimmed(), "Other");
    EXPECT_EQ(list.item(levels + 1)->text().trimmed(), "quake2");

    emit list.itemActivated(list.item(levels + 1));
    EXPECT_EQ(list.directory(), games + "/quake2");
    EXPECT_EQ(QDir::currentPath(), games + "/quake2");
    emit list.itemActivated(list.item(0));
    EXPECT_EQ(list.directory(), "/");
}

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
    void FormShow() override { ++shows; }
    int shows = 0;
};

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
    EXPECT_EQ(form.frameGeometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    form.move(centred + QPoint(30, 20));
    const QPoint moved = form.pos();
    form.hide();
    form.showForm();
    EXPECT_EQ(form.pos(), moved);
}

TEST(Guard, ShowsAnEscapingErrorWithItsFullStopRule) {
    ui::Application app("Title");
    QStringList shown;
    app.setBoxRecorder([&](ui::BoxKind kind, const QString& text) {
        if (kind == ui::BoxKind::Error) shown << text;
    });
    ui::guard([] { throw core::FileError(3); });
    ui::guard([] { throw core::Error("Cannot open file /q2/maplist.ini"); });
    ui::guard([] { throw core::Error("Invalid data type for 'Directory'"); });
    EXPECT_EQ(shown, (QStringList{"Invalid filename.", "Cannot open file /q2/maplist.ini.",
                                  "Invalid data type for 'Directory'"}));
}

} // namespace
