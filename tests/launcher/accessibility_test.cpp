// Every window of both programs, as a screen reader sees it, and drawn at a scale of 2 (this
// program starts its application at that scale).
#include "all_windows.h"

#include "support/window_test.h"
#include "ui/artwork.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>

#include <map>

using namespace testing_support;

namespace {

/** What a screen reader announces for a control: its accessible name. */
QString spokenName(QWidget* control) {
    // Both a missing interface and a name of nothing but spaces come back as an empty string, so
    // the caller needs only one check for emptiness.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

// Each cast also matches subclasses, so QAbstractButton covers push buttons, check boxes and radio
// buttons alike. A kind of control that matches none of these casts is skipped by the tests
// without a failure, so a new kind has to be added here.
bool takesInput(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w);
}

/** The controls of a window that the keyboard reaches, the parts of compound ones left out. */
std::vector<QWidget*> focusableControls(QWidget& window) {
    std::vector<QWidget*> controls;
    // The search goes through all levels and ignores visibility, so hidden controls are checked
    // too.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Picture buttons that take no focus are still clicked, and announced.
        const bool focusable = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w);
        // A widget with a focus proxy hands its focus to another widget, which is judged in its
        // own right if it is in this window.
        if (!focusable || w->focusProxy() || !takesInput(w)) continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue; // the editor inside a drop-down or number box speaks through its owner
        if (qobject_cast<QTabBar*>(w->parentWidget()) || qobject_cast<QMenuBar*>(w->parentWidget()))
            continue; // the toolkit's own scroll and overflow arrows, named by the toolkit
        // Children are found by ownership, which also reaches into separate top-level windows
        // owned by this one.
        if (w->window() != &window) continue; // pop-ups of completers and drop-downs
        controls.push_back(w);
    }
    return controls;
}

void expectNamedAndDistinct(const UnitWindows& windows) {
    for (const auto& [unit, window] : windows) {
        // Made anew for each window: two windows may both have an "Accept", but one window may not
        // have it twice.
        std::map<QString, QString> byName;
        for (QWidget* control : focusableControls(*window)) {
            const QString name = spokenName(control);
            const QString id = control->objectName().isEmpty()
                                   ? QString::fromLatin1(control->metaObject()->className())
                                   : control->objectName();
            EXPECT_FALSE(name.isEmpty()) << unit << ": " << id.toStdString() << " has no name";
            // Unnamed controls would otherwise all share the empty key and be reported again as
            // duplicates of each other.
            if (name.isEmpty()) continue;
            const auto* button = qobject_cast<QAbstractButton*>(control);
            // The comparison is exact and the name is already trimmed, so a tooltip with spaces
            // around it fails.
            if (button && button->text().isEmpty()) {
                EXPECT_EQ(button->toolTip(), name) << unit << ": " << id.toStdString()
                                                   << " shows no words, so its tooltip says it";
            }
            // emplace leaves an existing entry alone, so on a clash `seen` still holds the first
            // control with that name, and a third one is reported against the first as well.
            const auto [seen, added] = byName.emplace(name, id);
            EXPECT_TRUE(added) << unit << ": " << id.toStdString() << " and "
                               << seen->second.toStdString() << " are both \"" << name.toStdString()
                               << "\"";
        }
    }
}

TEST(Accessibility, EveryLauncherControlHasItsOwnName) {
    TempDir dir;
    // Locals are destroyed in reverse order: the windows go first, then the application, then this
    // setting, and the folder it points into last.
    ScopedEnv registry("TARNWICK_REGISTRY", (dir / "registry.reg").string());
    ui::Application app(QStringLiteral("Tarnwick Ver 1.0"));
    LauncherWindows windows;
    expectNamedAndDistinct(unitWindows(windows));
}

TEST(Accessibility, EveryInstallerControlHasItsOwnName) {
    TempDir dir;
    ScopedEnv registry("TARNWICK_REGISTRY", (dir / "registry.reg").string());
    ui::Application app(QStringLiteral("Installer for TWK"));
    InstallerWindows windows;
    expectNamedAndDistinct(unitWindows(windows));
}

/**
 * The texts that a window cuts: each button's and one-line label's text wider than the room
 * the window gives it, as "<unit>: <text>".
 */
QStringList cutTexts(const UnitWindows& windows) {
    QStringList cut;
    for (const auto& [unit, window] : windows) {
        window->show();
        window->grab(); // laid out as it is drawn
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const auto* button = qobject_cast<QAbstractButton*>(control);
            const auto* label = qobject_cast<QLabel*>(control);
            const QString text = button ? button->text() : label ? label->text() : QString();
            if (text.isEmpty() || (label && (label->wordWrap() || !label->pixmap().isNull())) ||
                !control->isVisibleTo(window))
                continue;
            if (control->width() < control->sizeHint().width())
                cut << QString::fromStdString(unit) + ": " + text;
        }
        window->hide();
    }
    return cut;
}

// Every text fits where its window puts it, with the fonts this platform has (under Wine, no
// Arial nor Tahoma): nothing reads "Deathmatch with Eraser bo".
TEST(Legibility, EveryLauncherAndInstallerTextFits) {
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "not on Windows: Qt's offscreen platform there has no fonts to measure "
                        "texts with";
    TempDir dir;
    ScopedEnv registry("TARNWICK_REGISTRY", (dir / "registry.reg").string());
    const auto quiet = [](ui::BoxKind, const QString&, const QString&) {}; // a show step's boxes
    {
        ui::Application app(QStringLiteral("Tarnwick Ver 1.0"));
        app.setBoxRecorder(quiet);
        LauncherWindows windows;
        EXPECT_EQ(cutTexts(unitWindows(windows)).join(" | ").toStdString(), "");
    }
    ui::Application app(QStringLiteral("Installer for TWK"));
    app.setBoxRecorder(quiet);
    InstallerWindows windows;
    EXPECT_EQ(cutTexts(unitWindows(windows)).join(" | ").toStdString(), "");
}

/** A picture of a window, and its size in the window's units. */
struct Picture {
    // Used only in failure messages; the label is looked up by `name` in the window paired with
    // the picture.
    const char* unit;
    const char* name;
    QSize size;
};

void expectSharp(const std::vector<std::pair<Picture, QWidget*>>& pictures) {
    for (const auto& [picture, window] : pictures) {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(picture.name));
        // A missing label ends this function, not the calling test: the pictures after it go
        // unchecked, but the test carries on.
        ASSERT_NE(label, nullptr) << picture.unit << ": " << picture.name;
        label->grab(); // paints it as the screen would
        const QPixmap shown = label->pixmap();
        EXPECT_EQ(shown.devicePixelRatio(), 2.0) << picture.unit << ": " << picture.name;
        // At a scale of 2, a picture of 200 by 171 units must hold 400 by 342 pixels.
        EXPECT_EQ(shown.size(), picture.size * 2) << picture.unit << ": " << picture.name;
        EXPECT_EQ(label->size(), picture.size) << "the window's layout keeps its units";
    }
}

TEST(Sharpness, PicturesAreDrawnAtTheScreensScale) {
    // The expected ratio is fixed at 2, so at another scale the test stops here instead of failing
    // for each picture.
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    TempDir dir;
    ScopedEnv registry("TARNWICK_REGISTRY", (dir / "registry.reg").string());
    {
        // The block destroys the launcher's windows and application before the installer's are
        // made.
        ui::Application app(QStringLiteral("Tarnwick Ver 1.0"));
        LauncherWindows w;
        expectSharp({{{"quake2", "Image1", {350, 300}}, &w.mainWindow()},
                     {{"About", "Image1", {200, 171}}, &w.about()},
                     {{"DM", "Image1", {280, 80}}, &w.deathmatchSetup()},
                     {{"Eraser", "Image1", {500, 65}}, &w.eraserSetup()},
                     {{"CTC1", "Image1", {120, 40}}, &w.ctcSetup()},
                     {{"CTC1", "Image2", {150, 150}}, &w.ctcSetup()},
                     {{"CTC1", "Image3", {150, 150}}, &w.ctcSetup()},
                     {{"CTC1", "Image4", {150, 150}}, &w.ctcSetup()}});
    }
    ui::Application app(QStringLiteral("Installer for TWK"));
    InstallerWindows installer;
    expectSharp({{{"Main", "Image1", {350, 300}}, &installer.mainWindow()}});
}

TEST(Sharpness, IconsAreDrawnAtEverySizeAsked) {
    for (const QIcon& icon :
         {ui::artwork::launcherIcon(), ui::artwork::runGlyph(), ui::artwork::warningGlyph()}) {
        for (const int side : {16, 20, 24, 256}) {
            // QIcon may return a smaller pixmap than asked for. Side 16 needs 32 pixels and side
            // 256 needs 512, so an icon made only of bitmaps up to 256 would fail at the last
            // size.
            const QPixmap pixmap = icon.pixmap(QSize(side, side), 2.0);
            EXPECT_EQ(pixmap.size(), QSize(side, side) * 2) << side;
            EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
        }
    }
    EXPECT_TRUE(ui::artwork::launcherIcon().availableSizes().contains(QSize(256, 256)));
}

} // namespace
