/*
 * Opens a setup form, reads the text of its preview and holds it against three things: the plan
 * the form gives, the files on disk after its run button is clicked, and the start a fake program
 * recorded. The parameterised tests go over three forms with the folder's own program and, except
 * on Windows, over the same three with an engine. A test calls open() first, because that stores
 * the folders and starts the windows, and takes the plan before Run. The last test uses no window:
 * it has sh run a command line and looks at the words that arrive.
 */
#include "launcher/launcher_test.h"

#include "core/launch/run_plan.h"
#include "setups/RunPreview.h"
#include "support/skip.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdlib>
#include <functional>

using namespace testing_support;
namespace plan = core::run_plan;

namespace {

/** A setup window, the control that a test changes in it, and its run button. */
struct WindowCase {
    const char* name;
    QString gameType;
    // A callable and not a reference, because the constants below are built before any
    // LauncherWindows exists; open() calls it once the windows have started.
    std::function<SetupForm&(LauncherWindows&)> window;
    const char* control; ///< a number box whose text goes into the executed file
    const char* run;
};

/** With the folder's own program, or (POSIX) an engine that keeps its files in its home. */
struct PreviewCase {
    WindowCase window;
    bool homeEngine;
};

class RunPreviews : public LauncherTest, public testing::WithParamInterface<PreviewCase> {
  protected:
    // The base class is built first, so dir_ can already be used here. The test's bin folder
    // stands before the system's in PATH, so a program there is found ahead of one of the same
    // name in /usr/bin.
    RunPreviews()
        : home_("HOME", (dir_ / "home").string()),
          path_("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin") {}

    // The folders and the engine are stored before windows().start(), so the windows have them
    // from the beginning.
    SetupForm& open() {
        const fs::path q2 = makeQuake2Folder();
        storeDirectory(core::store::kQuake2Key, q2);
        storeDirectory(core::store::kEraserKey, makeFolder("quake2/eraser", "bots.cfg"));
        storeDirectory(core::store::kCtcKey, makeFolder("quake2/ctc", "ctc.ini"));
        if (GetParam().homeEngine) {
            engine_ = std::make_unique<FakeProgram>(makeFolder("bin"), "yquake2");
            EXPECT_TRUE(
                core::store::writeEngine(*core::launcherRegistry(), engine_->path().string()));
        }
        windows().start();
        openSetup(GetParam().window.gameType);
        return GetParam().window.window(windows());
    }
    // engine_ stays null unless the case asks for an engine, so this picks the program whose
    // recorded starts count for the case.
    FakeProgram& started() { return engine_ ? *engine_ : *game_; }
    RunPreview* preview(SetupForm& setup) {
        return setup.findChild<RunPreview*>(QStringLiteral("run_preview"));
    }

    ScopedEnv home_;
    ScopedEnv path_; ///< where the engine is found
    std::unique_ptr<FakeProgram> engine_;
};

// The preview shows, before Run, the start and every file with exactly the bytes Run then
// writes and the arguments Run then starts; it follows the controls while it is open.
TEST_P(RunPreviews, ShowExactlyWhatRunThenWritesAndStarts) {
    SetupForm& setup = open();
    click(setup, "preview");
    RunPreview* shown = preview(setup);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());

    child<ui::NumberBox>(setup, GetParam().window.control)->setText("90317");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->text().contains("90317"); }))
        << "the open preview follows the controls";
    // Taken after the control changed and before Run, so the preview, the files and the start are
    // all held against one and the same plan.
    const plan::RunPlan expected = setup.runPlan();
    const QString text = shown->text();
    EXPECT_TRUE(text.contains(QString::fromStdString(plan::commandLine(expected.start))))
        << text.toStdString();
    // With no planned file the loops over files would pass without checking anything.
    ASSERT_FALSE(expected.files.empty());
    for (const plan::PlannedFile& file : expected.files) {
        // The planned bytes end lines with \r\n and the preview's text with \n alone, so "a\r\nb"
        // is looked for as "a\nb". Latin-1 turns each byte into one character, so bytes above 127
        // are compared too.
        EXPECT_TRUE(text.contains("Run writes " + QString::fromStdString(file.path) + ":\n" +
                                  QString::fromLatin1(file.bytes).replace("\r\n", "\n")))
            << file.path << "\n"
            << text.toStdString();
    }

    click(setup, GetParam().window.run);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    // Here the raw bytes are compared, \r\n included.
    for (const plan::PlannedFile& file : expected.files)
        EXPECT_EQ(readBytes(file.path), file.bytes) << file.path;
    const auto starts = started().waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, plan::arguments(expected.start));
    EXPECT_TRUE(sameFolder(starts[0].workingDirectory, expected.start.workingDirectory));
    // Checks both ways: an engine's plan must name a folder to make, and the plan for the folder's
    // own program must name none.
    EXPECT_EQ(GetParam().homeEngine, !expected.folders.empty()) << "the home's folder is made";
    for (const std::string& folder : expected.folders)
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

// The server's settings show as Run writes and starts them, but for its password, which the
// preview hides and Run writes into a file for its owner alone.
TEST_P(RunPreviews, ShowTheServerSettingsWithThePasswordHidden) {
    SetupForm& setup = open();
    child<ui::NumberBox>(setup, "port")->setText("27920");
    child<QLineEdit>(setup, "hostname")->setText("Friday LAN");
    child<QLineEdit>(setup, "server_password")->setText("hunter2");
    click(setup, "preview");
    // Read without waiting: the fields were filled in before the click, so the preview has to show
    // them as soon as it opens.
    const QString text = preview(setup)->text();
    EXPECT_TRUE(text.contains("set hostname \"Friday LAN\"\nset password \"********\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(", for its owner's eyes only:")) << text.toStdString();
    // Searches the whole text, so the password may not turn up in the command line either.
    EXPECT_FALSE(text.contains("hunter2"));
    const plan::RunPlan expected = setup.runPlan();
    EXPECT_TRUE(text.contains(QString::fromStdString(plan::commandLine(expected.start))));
    click(setup, GetParam().window.run);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('|').toStdString();
    // The server's settings are expected in the plan's first file.
    const std::string written = readBytes(expected.files.front().path);
    EXPECT_NE(written.find("set hostname \"Friday LAN\"\r\nset password \"hunter2\"\r\n"),
              std::string::npos)
        << written;
    const auto starts = started().waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    const std::vector<std::string> port{"+set", "port", "27920"};
    // Compares from the back: "27920" with the last argument, then "port", then "+set", whatever
    // comes before them.
    EXPECT_TRUE(std::equal(port.rbegin(), port.rend(), starts[0].args.rbegin()))
        << "the port ends the arguments";
}

const WindowCase kDeathmatch{"Deathmatch", "Deathmatch",
                             [](LauncherWindows& w) -> SetupForm& { return w.deathmatchSetup(); },
                             "FRAG_LIMIT", "Runn_but"};
const WindowCase kEraser{"Eraser", "Deathmatch with Eraser bots",
                         [](LauncherWindows& w) -> SetupForm& { return w.eraserSetup(); },
                         "Teamplayers", "Run_but"};
const WindowCase kCtc{"Ctc", "Catch the Chicken",
                      [](LauncherWindows& w) -> SetupForm& { return w.ctcSetup(); }, "MAX_CLIENTS",
                      "Run_CTC"};

// The window's name ends the test's name, as in
// OwnProgram/RunPreviews.ShowExactlyWhatRunThenWritesAndStarts/Deathmatch, so it has to be unique
// within the suite and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(OwnProgram, RunPreviews,
                         testing::Values(PreviewCase{kDeathmatch, false},
                                         PreviewCase{kEraser, false}, PreviewCase{kCtc, false}),
                         [](const auto& info) { return std::string(info.param.window.name); });
#ifndef _WIN32 // engines with a home are the system's
INSTANTIATE_TEST_SUITE_P(HomeEngine, RunPreviews,
                         testing::Values(PreviewCase{kDeathmatch, true}, PreviewCase{kEraser, true},
                                         PreviewCase{kCtc, true}),
                         [](const auto& info) { return std::string(info.param.window.name); });
#endif

// The line is one a shell takes back as the same words: odd folder names are quoted.
TEST(RunPlanLine, IsOneAShellTakesBack) {
    SKIP_ON_WINDOWS("cmd.exe gets the shell's own argument text");
    TempDir dir;
    // Holds an apostrophe, spaces, double quotes and a variable; unquoted, sh would split the
    // name, drop its quotes or put the value of HOME in it.
    const fs::path odd = dir / "it's a \"Quake\" $HOME";
    fs::create_directories(odd);
    FakeProgram game(odd, "quake2");
    // The one string of arguments is split at its spaces into five words, while "a b" from the
    // list stays one word. The list goes first, which makes seven arguments in all.
    const core::LaunchRequest start{
        "quake2", "+set game eraser +exec tarnwick.cfg", odd.string(), {"-datadir", "a b"}};
    const std::string line = plan::commandLine(start);
    const std::string script = (dir / "line.sh").string();
    writeBytes(script, line + "\n");
    // The line is read from a file, so the shell that std::system starts does not interpret it
    // first. Only standard output is dropped; a complaint from sh still shows.
    ASSERT_EQ(std::system(("sh '" + script + "' >/dev/null").c_str()), 0) << line;
    const auto starts = game.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"-datadir", "a b", "+set", "game", "eraser",
                                                        "+exec", "tarnwick.cfg"}));
    // The script is not started in the odd folder, so the line itself has to change to it.
    EXPECT_TRUE(sameFolder(starts[0].workingDirectory, odd));
}

} // namespace
