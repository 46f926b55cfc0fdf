/*
 * Launches small fake programs through launchProgram and compares the arguments, working directory
 * and Wine prefix they report with what the request asked for. A test lays out a temporary folder,
 * starts a program in it and calls waitForStarts before it looks at the starts, because the
 * launched process runs on its own. The ready-made requests and splitCommandLine are compared by
 * value, with no process at all. Outside Windows, more tests cover the search for the program, the
 * wording of failures and the choice of Wine, steered through PATH, TARNWICK_WINE and WINEPREFIX.
 */
#include "core/launch/launch.h"
#include "support/fake_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#ifndef _WIN32
#include <sched.h>
#endif

using testing_support::Behaviour;
using testing_support::FakeProgram;

using namespace core;
using testing_support::TempDir;

namespace {

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Whole requests are compared, so even a space counts: the text of ctcServer begins with one and
// that of ctcClient does not. The two ctc starts ask for quake2.exe, the deathmatch and eraser
// starts for quake2.
TEST(Launches, AreTheFiveStartsOfTheSystem) {
    EXPECT_EQ(launches::deathmatch("/q2"),
              (LaunchRequest{"quake2", "+deathmatch 1 +exec tarnwick.cfg", "/q2"}));
    EXPECT_EQ(launches::eraser("/q2"),
              (LaunchRequest{"quake2", "+set game eraser +exec tarnwick.cfg", "/q2"}));
    EXPECT_EQ(launches::ctcServer("/q2"),
              (LaunchRequest{"quake2.exe", " +set game ctc +exec server.cfg", "/q2"}));
    EXPECT_EQ(launches::ctcClient("/q2"), (LaunchRequest{"quake2.exe", "+set game ctc", "/q2"}));
    EXPECT_EQ(launches::tarnwick("/opt/t"), (LaunchRequest{"Tarnwick.exe", "", "/opt/t"}));
}

// An empty list and a list holding one empty string are different expectations: blank text gives
// the first, a bare pair of quotes the second.
struct SplitCase {
    const char* line;
    Args args;
};

class CommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLine, SplitsAsWindowsDoes) {
    EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLine,
                         testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}},
                                         SplitCase{" +set game ctc +exec server.cfg",
                                                   {"+set", "game", "ctc", "+exec", "server.cfg"}},
                                         SplitCase{"a\t b", {"a", "b"}},
                                         SplitCase{"\"two words\" x", {"two words", "x"}},
                                         SplitCase{"a\"b c\"d", {"ab cd"}}, SplitCase{"\"\"", {""}},
                                         SplitCase{R"(a\\b c:\dir\)", {R"(a\\b)", R"(c:\dir\)"}},
                                         SplitCase{R"(\"quoted\")", {"\"quoted\""}},
                                         SplitCase{R"("a\\" b)", {R"(a\)", "b"}},
                                         SplitCase{R"("say ""hi""")", {"say \"hi\""}},
                                         SplitCase{"; $(touch x) `id` | &",
                                                   {";", "$(touch", "x)", "`id`", "|", "&"}}));

TEST(LaunchProgram, PassesTheArgumentsAndRunsInTheWorkingDirectory) {
    TempDir q2;
    FakeProgram game(q2.path(), "quake2.exe");
    // A shell would take this text as several commands with a redirection and leave files in the
    // working directory, which is why the test looks for pwned and out afterwards.
    const std::string arguments = " +set name \"a b\" ; $(touch pwned) `touch pwned2` > out";
    // The request says quake2 while the folder holds quake2.exe, so the launch has to try the
    // extension itself.
    ASSERT_TRUE(launchProgram({"quake2", arguments, q2.str()}));
    const auto starts = game.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(testing_support::sameFolder(starts[0].workingDirectory, q2.path()));
    EXPECT_EQ(starts[0].args, (Args{"+set", "name", "a b", ";", "$(touch", "pwned)", "`touch",
                                    "pwned2`", ">", "out"}));
    EXPECT_FALSE(std::filesystem::exists(q2 / "pwned")) << "no shell ran the text";
    EXPECT_FALSE(std::filesystem::exists(q2 / "out"));
#ifdef _WIN32
    // Only the end is compared, because the program's own name stands before the arguments. The
    // leading space and the quotes must still be there; splitting the text and joining it again
    // would lose them.
    const std::string& line = starts[0].commandLine;
    ASSERT_GE(line.size(), arguments.size());
    EXPECT_EQ(line.substr(line.size() - arguments.size()), arguments)
        << "the string arrives unchanged";
#endif
}

TEST(LaunchProgram, FindsTheProgramWithOrWithoutExe) {
    TempDir withExe, withoutExe;
    FakeProgram exe(withExe.path(), "quake2.exe");
    ASSERT_TRUE(launchProgram(launches::deathmatch(withExe.str())));
    ASSERT_EQ(exe.waitForStarts().size(), 1u);
    EXPECT_EQ(exe.starts()[0].args, (Args{"+deathmatch", "1", "+exec", "tarnwick.cfg"}));
    ASSERT_TRUE(launchProgram(launches::ctcServer(withExe.str())));
    // The starts add up: the first one is still in the list, so the second launch is awaited as a
    // count of two.
    ASSERT_EQ(exe.waitForStarts(2).size(), 2u);
#ifndef _WIN32
    // A native Linux game has no extension; Windows programs always have one.
    FakeProgram plain(withoutExe.path(), "quake2");
    // The reverse of the first launch: the request says quake2.exe and the folder has only quake2.
    ASSERT_TRUE(launchProgram(launches::ctcServer(withoutExe.str())));
    ASSERT_EQ(plain.waitForStarts().size(), 1u);
    EXPECT_EQ(plain.starts()[0].args, (Args{"+set", "game", "ctc", "+exec", "server.cfg"}));
#endif
}

TEST(LaunchProgram, CtcServerArgumentsKeepTheirLeadingSpace) {
    TempDir q2;
    FakeProgram game(q2.path(), "quake2.exe");
    ASSERT_TRUE(launchProgram(launches::ctcServer(q2.str())));
    const auto starts = game.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, (Args{"+set", "game", "ctc", "+exec", "server.cfg"}));
#ifdef _WIN32
    // Two spaces are expected, one between the program and its arguments and one that the
    // request's text begins with.
    const std::string tail = "  +set game ctc +exec server.cfg";
    const std::string& line = starts[0].commandLine;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
#endif
}

// Empty text must not reach the program as one empty argument, which it would see as a parameter.
TEST(LaunchProgram, EmptyArgumentTextGivesNoArguments) {
    TempDir dir;
    FakeProgram launcher(dir.path(), "Tarnwick.exe");
    ASSERT_TRUE(launchProgram(launches::tarnwick(dir.str())));
    const auto starts = launcher.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].args.empty());
    EXPECT_TRUE(testing_support::sameFolder(starts[0].workingDirectory, dir.path()));
}

TEST(LaunchProgram, LongWorkingDirectoryIsPassedWhole) {
    TempDir top;
    std::filesystem::path deep = top.path();
    // A pass adds 19 characters, the separator and an 18-letter name, so a shorter start ends with
    // a path of 110 to 128.
    while (deep.string().size() < 110)
        deep /= "folder-of-the-game";
    std::filesystem::create_directories(deep);
    FakeProgram game(deep, "quake2.exe");
    ASSERT_TRUE(launchProgram(launches::deathmatch(deep.string())));
    const auto starts = game.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(testing_support::sameFolder(starts[0].workingDirectory, deep));
}

TEST(LaunchProgram, ReturnsWhileTheProgramStillRuns) {
    TempDir q2;
    FakeProgram game(q2.path(), "quake2.exe", Behaviour::Blocks);
    ASSERT_TRUE(launchProgram(launches::deathmatch(q2.str())));
    // The start is awaited first because a program that has not begun is unfinished too; only
    // after this does the next check prove that the launch did not wait.
    ASSERT_EQ(game.waitForStarts().size(), 1u);
    EXPECT_FALSE(game.finished()) << "the program waits for the test, so the launch did not";
    game.release();
    EXPECT_TRUE(game.finished());
}

#ifndef _WIN32
// The launch's own search, Wine and exec paths: the shell does all this on Windows.

TEST(LaunchProgram, LooksOnlyInTheWorkingDirectory) {
    TempDir q2, elsewhere;
    FakeProgram game(elsewhere.path(), "quake2");
    // PATH names the folder that does hold quake2, so a launch that searched PATH would succeed
    // here and fail the test.
    testing_support::ScopedEnv path("PATH", elsewhere.str() + ":/usr/bin:/bin");
    EXPECT_FALSE(launchProgram(launches::deathmatch(q2.str())));
    // A relative name that climbs out of the working directory is refused as well. Where the two
    // temporary folders share a parent, it leads to the fake game itself.
    EXPECT_FALSE(
        launchProgram({"../" + elsewhere.path().filename().string() + "/quake2", "", q2.str()}));
    // A working directory that does not exist is a failure; the program is not started from some
    // other folder instead.
    EXPECT_FALSE(launchProgram(launches::deathmatch((q2 / "missing").string())));
}

TEST(LaunchProgram, StartsAWindowsProgramThroughWine) {
    TempDir q2, tools;
    // The length is given because the bytes contain zeros: without it the string would end after
    // three of them.
    testing_support::writeBytes(q2 / "quake2.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    FakeProgram wine(tools.path(), "fake-wine");
    testing_support::ScopedEnv useWine("TARNWICK_WINE", wine.path().string());
    ASSERT_TRUE(launchProgram(launches::ctcClient(q2.str())));
    const auto starts = wine.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(testing_support::sameFolder(starts[0].workingDirectory, q2.path()));
    // Wine gets the Windows program as its first argument, by absolute path, and the game's
    // arguments after it. The expected path goes through canonical because the temporary folder
    // may itself be reached by a link.
    EXPECT_EQ(starts[0].args, (Args{(std::filesystem::canonical(q2.path()) / "quake2.exe").string(),
                                    "+set", "game", "ctc"}));
}

/** A Quake 2 folder whose program cannot start, and what the failure must say. */
struct UnstartableCase {
    const char* name;
    // Fills the new folder before the launch; the Missing case leaves it empty.
    std::function<void(const std::filesystem::path& q2)> layOut;
    std::string reason; ///< after "Cannot start <folder>/<file>: "; {q2} is the folder
    // The file the message must name. The Windows case expects quake2.exe although the request
    // says quake2, so the failure names the file found and not the one asked for.
    const char* file = "quake2";
};

class Unstartable : public testing::TestWithParam<UnstartableCase> {};

TEST_P(Unstartable, IsNotStartedAndSaysWhatAndWhy) {
    TempDir q2;
    GetParam().layOut(q2.path());
    // A Wine that does not exist keeps one installed on the machine from changing the outcome, and
    // gives the Wine case a known path to quote.
    testing_support::ScopedEnv noWine("TARNWICK_WINE", (q2 / "no-such-wine").string());
    const LaunchResult result = launchProgram(launches::deathmatch(q2.str()));
    EXPECT_FALSE(result.started);
    const std::string what = "Cannot start " + (q2 / GetParam().file).string() + ": ";
    std::string reason = GetParam().reason;
    // The cases are built before the temporary folder exists, so its path goes in here, in place
    // of the four characters of {q2}. A reason without them stays as it is.
    if (const auto at = reason.find("{q2}"); at != std::string::npos)
        reason.replace(at, 4, q2.str());
    EXPECT_EQ(result.failure, what + reason);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Unstartable,
    testing::Values(
        UnstartableCase{"Missing", [](const fs::path&) {}, "No such file or directory"},
        UnstartableCase{"DanglingLink",
                        [](const fs::path& q2) { fs::create_symlink(q2 / "gone", q2 / "quake2"); },
                        "No such file or directory"},
        UnstartableCase{"Folder", [](const fs::path& q2) { fs::create_directory(q2 / "quake2"); },
                        "Is a directory"},
        UnstartableCase{
            "NotExecutable",
            [](const fs::path& q2) { testing_support::writeBytes(q2 / "quake2", "not a program"); },
            "Permission denied"},
        UnstartableCase{"ExecutableButNoProgram",
                        [](const fs::path& q2) {
                            // The literal is in two pieces because a hex escape takes in all the
                            // hex digits that follow: in one piece, the E would become part of the
                            // escape.
                            testing_support::writeBytes(q2 / "quake2", "\x7f"
                                                                       "ELF broken");
                            // With the execute right set, the start gets past the check that stops
                            // NotExecutable and fails only when the system tries to run the
                            // contents.
                            fs::permissions(q2 / "quake2", fs::perms(0755));
                        },
                        "Exec format error"},
        UnstartableCase{
            "WindowsProgramWithoutWine",
            [](const fs::path& q2) { testing_support::writeBytes(q2 / "quake2.exe", "MZ"); },
            "Wine is needed to start this Windows program, and TARNWICK_WINE names "
            "{q2}/no-such-wine, which cannot be run. Install Wine (on Debian: apt install "
            "wine) or set TARNWICK_WINE to the Wine program",
            "quake2.exe"}),
    [](const auto& info) { return info.param.name; });

// The program's failure and its process id come back from two processes; under load the
// program may fail before its parent has sent the id, and the reason must still be the one given.
// One CPU for all of them makes that order common.
TEST(LaunchProgram, AFailedStartGivesItsReasonEveryTime) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU this process may already use. CPU 0 may not be among them, and asking
    // for a forbidden one would make the next call fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    // Child processes inherit this mask, so the launched ones compete for the same CPU as the
    // test.
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // A failed ASSERT returns from the test at once; the destructor gives the process its CPUs
    // back on that way out too, so that later tests are not held to one.
    struct Restore {
        cpu_set_t set;
        ~Restore() { ::sched_setaffinity(0, sizeof set, &set); }
    } restore{before};
    TempDir q2;
    testing_support::writeBytes(q2 / "quake2", "\x7f"
                                               "ELF broken");
    fs::permissions(q2 / "quake2", fs::perms(0755));
    const std::string expected = "Cannot start " + (q2 / "quake2").string() + ": Exec format error";
    // The order of the two processes varies from run to run, so one good attempt proves little.
    // The first wrong one ends the test and reports its number.
    for (int attempt = 0; attempt < 300; ++attempt) {
        const LaunchResult result = launchProgram(launches::deathmatch(q2.str()));
        ASSERT_FALSE(result.started);
        ASSERT_EQ(result.failure, expected) << "attempt " << attempt;
    }
}

// Debian's wine64 package alone has no `wine` command: wine64 on PATH and its own program are
// tried before Wine is said to be missing.
TEST(Wine, IsTheConfiguredProgramElseWineOrWine64OnPathElseDebiansOwn) {
    TempDir tools, onlyWine64, fixed, empty;
    FakeProgram wine(tools.path(), "wine");
    FakeProgram wine64(onlyWine64.path(), "wine64");
    FakeProgram own(fixed.path(), "wine64");
    const std::string missing = (empty / "wine64").string();
    // The places are a configured program, a PATH and fixed paths, in order of preference. A
    // configured program that is missing ends the search: configuredMissing finds nothing although
    // wine is on its PATH. In wineFirst the folder of wine64 comes first on PATH and wine still
    // wins, so the whole PATH is searched for wine before wine64 counts. In debiansOwn the first
    // fixed path is missing and the second is taken.
    const struct {
        const char* name;
        WinePlaces places;
        std::optional<std::string> found;
    } cases[] = {
        {"configured", {wine64.path().string(), tools.str(), {}}, wine64.path().string()},
        {"configuredMissing", {missing, tools.str(), {own.path().string()}}, std::nullopt},
        {"configuredByName",
         {"wine64", onlyWine64.str() + ":" + tools.str(), {}},
         wine64.path().string()},
        {"wineFirst", {"", onlyWine64.str() + ":" + tools.str(), {}}, wine.path().string()},
        {"wine64OnPath", {"", empty.str() + ":" + onlyWine64.str(), {}}, wine64.path().string()},
        {"debiansOwn", {"", empty.str(), {missing, own.path().string()}}, own.path().string()},
        {"none", {"", empty.str(), {missing}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findWine(c.places), c.found) << c.name;
    // With no program configured, the message lists what was looked for, including the fixed path
    // passed in. The Unstartable case has the other wording, for a TARNWICK_WINE that cannot be
    // run.
    EXPECT_EQ(wineNeeded("/q2/quake2.exe", {"", empty.str(), {"/usr/lib/wine/wine64"}}),
              "Cannot start /q2/quake2.exe: Wine is needed to start this Windows program, and "
              "there is no wine or wine64 program on PATH, nor /usr/lib/wine/wine64. Install "
              "Wine (on Debian: apt install wine) or set TARNWICK_WINE to the Wine program");
}

TEST(LaunchProgram, CandidateThatCannotBeExecutedIsPassedOver) {
    TempDir q2;
    FakeProgram exe(q2.path(), "quake2.exe");
    testing_support::writeBytes(q2 / "quake2", "#!/bin/sh\nexit 0\n");
    // Without the execute right, quake2 is skipped and the search goes on to quake2.exe. Where it
    // is the only candidate, as in the NotExecutable case, the same state is the reason for the
    // failure.
    std::filesystem::permissions(q2 / "quake2", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
    ASSERT_TRUE(launchProgram(launches::deathmatch(q2.str())));
    ASSERT_EQ(exe.waitForStarts().size(), 1u);
    EXPECT_EQ(exe.starts()[0].args, (Args{"+deathmatch", "1", "+exec", "tarnwick.cfg"}));
}

TEST(LaunchProgram, AnEngineNamedByItsPathGetsItsDataFolderFirst) {
    TempDir data, engines;
    FakeProgram engine(engines.path(), "q2ded");
    LaunchRequest request = launches::deathmatch(data.str());
    // A full path to a program outside the working directory is accepted, unlike the relative one
    // refused in LooksOnlyInTheWorkingDirectory. The program still runs in the data folder.
    request.program = engine.path().string();
    // Leading arguments are a list and are not split: the space and the quotes stay inside one
    // argument. The request's text, which is split, comes after them.
    request.leadingArguments = {"-datadir", data.str() + "/with \"space\""};
    ASSERT_TRUE(launchProgram(request));
    const auto starts = engine.waitForStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(testing_support::sameFolder(starts[0].workingDirectory, data.path()));
    EXPECT_EQ(starts[0].args, (Args{"-datadir", data.str() + "/with \"space\"", "+deathmatch", "1",
                                    "+exec", "tarnwick.cfg"}));
}

TEST(LaunchProgram, AWindowsProgramRunsInTheWinePrefixThatHoldsIt) {
    TempDir dir, tools;
    const fs::path prefix = dir / "bottles" / "quake2";
    // The game lies three levels below the prefix folder, so the launch has to find the prefix
    // from a folder further down.
    const fs::path q2 = prefix / "drive_c" / "Games" / "Quake2";
    std::filesystem::create_directories(q2);
    testing_support::writeBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n");
    testing_support::writeBytes(q2 / "quake2.exe", "MZ");
    std::filesystem::create_directories(dir / "plain");
    testing_support::writeBytes(dir / "plain" / "quake2.exe", "MZ");
    FakeProgram wine(tools.path(), "wine");
    testing_support::ScopedEnv useWine("TARNWICK_WINE", wine.path().string());
    testing_support::ScopedEnv outer("WINEPREFIX", (dir / "elsewhere").string());
    ASSERT_TRUE(launchProgram(launches::ctcClient(q2.string())));
    ASSERT_TRUE(launchProgram(launches::ctcClient((dir / "plain").string())));
    const auto starts = wine.waitForStarts(2);
    ASSERT_EQ(starts.size(), 2u);
    // The two programs run independently and may report in either order, so the prefixes are
    // sorted. Under the same parent, bottles comes before elsewhere, which is the order expected
    // below.
    std::vector<std::string> prefixes{starts[0].winePrefix, starts[1].winePrefix};
    std::sort(prefixes.begin(), prefixes.end());
    // The one in a prefix gets that prefix; the other keeps what the environment says.
    EXPECT_EQ(prefixes, (std::vector<std::string>{prefix.string(), (dir / "elsewhere").string()}));
}

TEST(LaunchProgram, RelativeWineIsPinnedAtStartUp) {
    TempDir q2, tools;
    testing_support::writeBytes(q2 / "quake2.exe", std::string("MZ\x90\0", 4));
    FakeProgram wine(tools.path(), "wine");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(tools.path());
    testing_support::ScopedEnv useWine("TARNWICK_WINE", "./wine");
    // This has to run while the current folder is still the one that holds wine: after the next
    // line, ./wine would mean a file in the game folder, where there is none.
    pinWineProgram();
    std::filesystem::current_path(q2.path()); // as the pickers change the folder
    const bool started = launchProgram(launches::ctcClient(q2.str())).started;
    // The folder is put back before the assertions, because a failed ASSERT returns at once and
    // would leave later tests in the wrong one.
    std::filesystem::current_path(before);
    ASSERT_TRUE(started);
    ASSERT_EQ(wine.waitForStarts().size(), 1u);
    EXPECT_EQ(wine.starts()[0].args.back(), "ctc");
}

#endif

} // namespace
