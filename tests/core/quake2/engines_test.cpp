#include "core/files/game_files.h"
#include "core/quake2/engines.h"
#include "support/fake_program.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace core::engines;
using core::LaunchRequest;
using testing_support::FakeProgram;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

namespace {

// ---- What makes a Quake 2 folder ----

TEST(Quake2Folders, HoldTheProgramOrTheClassicDataInAnyLetterCase) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> files;
        bool quake2Folder, onlyRerelease;
    } cases[] = {
        {"program", {"quake2.exe"}, true, false},
        {"data", {"baseq2/pak0.pak"}, true, false},
        {"shouting", {"BASEQ2/PAK0.PAK"}, true, false},
        {"steam2023", {"baseq2/pak0.pak", "rerelease/baseq2/pak0.pak"}, true, false},
        {"rereleaseOnly", {"rerelease/baseq2/pak0.pak"}, false, true},
        {"noPack", {"baseq2/pak1.pak"}, false, false},
        {"empty", {}, false, false},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        for (const auto& file : c.files) {
            fs::create_directories((folder / file).parent_path());
            writeBytes(folder / file, "PACK");
        }
        EXPECT_EQ(isQuake2Folder(folder.string()), c.quake2Folder) << c.name;
        EXPECT_EQ(holdsOnlyRerelease(folder.string()), c.onlyRerelease) << c.name;
    }
}

// The main window names the folder's own program as the file that is there: quake2.exe on
// Windows, where Run's "quake2" finds it too.
TEST(FolderProgram, IsNamedAsTheFileThatIsThere) {
    TempDir dir;
    writeBytes(dir / "quake2.exe", "MZ");
    const std::string exe = core::files::inDirectory(dir.str(), "quake2.exe");
    EXPECT_EQ(folderProgram(dir.str()).label, "The folder's own program: " + exe);
#ifndef _WIN32
    writeBytes(dir / "quake2", "#!/bin/sh\n");
    EXPECT_EQ(folderProgram(dir.str()).label,
              "The folder's own program: " + core::files::inDirectory(dir.str(), "quake2"));
#endif
}

#ifndef _WIN32 // Windows has no engines on a PATH or homes of theirs; its own case is below
// ---- The engines of a system ----

/** A fake system: a home, a PATH folder and the distribution's fixed places, all in a folder. */
class FakeSystem : public testing::Test {
  protected:
    FakeSystem() {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "lib" / "yamagi-quake2");
        fs::create_directories(dir_ / "data" / "baseq2");
        writeBytes(dir_ / "data" / "baseq2" / "pak0.pak", "PACK");
        system_.home = dir_ / "home";
        system_.path = {dir_ / "bin"};
        system_.fixedPrograms = {dir_ / "lib" / "quake2" / "quake2-engine",
                                 dir_ / "lib" / "yamagi-quake2" / "quake2",
                                 dir_ / "lib" / "yamagi-quake2" / "q2ded"};
    }
    fs::path program(const fs::path& relative) {
        fs::create_directories((dir_ / relative).parent_path());
        writeBytes(dir_ / relative, "#!/bin/sh\n");
        fs::permissions(dir_ / relative, fs::perms(0755));
        return dir_ / relative;
    }
    std::string data() const { return (dir_ / "data").string(); }

    TempDir dir_;
    System system_;
};

TEST_F(FakeSystem, ListsTheFolderProgramFirstThenEachSystemEngineOnce) {
    const fs::path yamagi = program("lib/yamagi-quake2/quake2");
    const fs::path ded = program("lib/yamagi-quake2/q2ded");
    fs::create_directories(dir_ / "lib" / "quake2");
    fs::create_symlink(yamagi, dir_ / "lib" / "quake2" / "quake2-engine"); // the alternatives link
    const fs::path q2pro = program("bin/q2pro");
    program("bin/notanengine");
    writeBytes(dir_ / "bin" / "quake2", "not executable");
    program("data/quake2");

    const auto engines = enginesFor(data(), system_);
    ASSERT_EQ(engines.size(), 4u);
    EXPECT_EQ(engines[0].id, "");
    EXPECT_EQ(engines[0].kind, Kind::FolderProgram);
    const std::string link = (dir_ / "lib" / "quake2" / "quake2-engine").string();
    EXPECT_EQ(engines[1].id, link) << "named as found";
    EXPECT_EQ(engines[1].program, fs::canonical(yamagi).string()) << "started as checked";
    EXPECT_EQ(engines[1].label, "Yamagi Quake II: " + link);
    EXPECT_EQ(engines[1].kind, Kind::Yamagi) << "known by the file its link ends at";
    EXPECT_EQ(engines[2].program, fs::canonical(ded).string());
    EXPECT_TRUE(engines[2].dedicated);
    EXPECT_EQ(engines[2].label, "Yamagi Quake II dedicated server: " + ded.string());
    EXPECT_EQ(engines[3].id, q2pro.string());
    EXPECT_EQ(engines[3].kind, Kind::Q2pro);
    EXPECT_EQ(storedEngine(data(), q2pro.string(), system_), engines[3]);
    EXPECT_EQ(storedEngine(data(), "/gone/engine", system_), std::nullopt);
    // Stored under the name of the file the alternatives link ends at: the same engine.
    const auto byTarget = storedEngine(data(), yamagi.string(), system_);
    ASSERT_TRUE(byTarget);
    EXPECT_EQ(byTarget->id, yamagi.string());
    EXPECT_EQ(byTarget->program, fs::canonical(yamagi).string());
    EXPECT_EQ(byTarget->kind, Kind::Yamagi);
    EXPECT_TRUE(enginesFor((dir_ / "home").string(), system_).empty()) << "not a Quake 2 folder";
}

// A link that is checked as an engine and then turned to another program starts the engine:
// Run starts the file that was checked, not the name again.
// game-data-packager's /usr/games/quake2 is a script that starts the distribution's engine with
// arguments of its own: the engine is offered, the script is not.
TEST_F(FakeSystem, AScriptThatStartsTheDistributionsEngineIsNoEngine) {
    const fs::path engine = program("lib/quake2/quake2-engine");
    const fs::path wrapper = program("bin/quake2");
    writeBytes(wrapper, "#!/bin/sh\nexec /usr/lib/quake2/quake2-engine +set basedir x \"$@\"\n");
    const fs::path own = program("bin/q2pro"); // a script of the player's own stays offered
    std::vector<std::string> offered;
    for (const Engine& found : enginesFor(data(), system_))
        offered.push_back(found.program);
    EXPECT_EQ(offered, (std::vector<std::string>{engine.string(), own.string()}));
}

TEST_F(FakeSystem, ALinkChangedAfterTheCheckStillStartsTheCheckedEngine) {
    fs::create_directories(dir_ / "elsewhere");
    const FakeProgram engine(dir_ / "lib" / "yamagi-quake2", "quake2");
    const FakeProgram other(dir_ / "elsewhere", "quake2");
    fs::create_symlink(engine.path(), dir_ / "bin" / "yquake2");
    const std::string id = (dir_ / "bin" / "yquake2").string();
    const auto stored = storedEngine(data(), id, system_);
    ASSERT_TRUE(stored);
    fs::remove(dir_ / "bin" / "yquake2");
    fs::create_symlink(other.path(), dir_ / "bin" / "yquake2");
    const GameStart start =
        gameStart(*stored, core::launches::deathmatch(data()), {}, "baseq2", system_);
    ASSERT_TRUE(core::launchProgram(start.request));
    EXPECT_EQ(engine.waitForStarts().size(), 1u);
    EXPECT_TRUE(other.starts().empty());
}

// PATH may be long, repeat itself or hold folders whose names are not text: the search looks at
// each folder once, at most 256 of them, names no folder it cannot show, and offers at most 32
// engines, so that it stays fast on the window thread.
TEST_F(FakeSystem, ThePathIsSearchedBoundedOnceAFolderAndOnlyWhereNamesAreText) {
    system_.fixedPrograms.clear();
    const fs::path odd = dir_ / "odd\xff";
    program("odd\xff/q2pro");
    system_.path = {odd};
    EXPECT_EQ(enginesFor(data(), system_).size(), 0u) << "a folder whose name is not UTF-8";

    system_.path.assign(1000, dir_ / "bin");
    program("bin/q2pro");
    EXPECT_EQ(enginesFor(data(), system_).size(), 1u) << "one folder listed a thousand times";

    system_.path.clear();
    for (int i = 0; i < 300; ++i) {
        program("path" + std::to_string(i) + "/q2pro");
        system_.path.push_back(dir_ / ("path" + std::to_string(i)));
    }
    EXPECT_EQ(enginesFor(data(), system_).size(), 32u);

    system_.path.clear();
    for (int i = 0; i < 256; ++i) {
        fs::create_directories(dir_ / ("empty" + std::to_string(i)));
        system_.path.push_back(dir_ / ("empty" + std::to_string(i)));
    }
    system_.path.push_back(dir_ / "bin");
    EXPECT_TRUE(enginesFor(data(), system_).empty()) << "folders beyond the first 256";
}

/** How each kind of engine starts the deathmatch of a data folder. */
struct StartCase {
    const char* name;
    Kind kind;
    std::vector<std::string> leading; ///< {data} stands for the data folder
    std::string configFolder;         ///< below the home; empty: where the folder's program has it
};

class EngineStarts : public FakeSystem, public testing::WithParamInterface<StartCase> {};

TEST_P(EngineStarts, PassTheDataFolderAndPutTheExecutedFileWhereTheEngineReadsIt) {
    const Engine engine{"/usr/games/engine", "/usr/games/engine", GetParam().kind, false, "x"};
    const LaunchRequest own{"quake2", "+set game eraser +exec tarnwick.cfg", data()};
    const GameStart start = gameStart(engine, own, {}, "eraser", system_);
    std::vector<std::string> leading;
    for (const auto& arg : GetParam().leading)
        leading.push_back(arg == "{data}" ? data() : arg);
    EXPECT_EQ(start.request, (LaunchRequest{"/usr/games/engine", own.arguments, data(), leading}));
    EXPECT_EQ(start.configFolder, GetParam().configFolder.empty()
                                      ? std::string()
                                      : (system_.home / GetParam().configFolder).string());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EngineStarts,
    testing::Values(StartCase{"Yamagi", Kind::Yamagi, {"-datadir", "{data}"}, ".yq2/eraser"},
                    StartCase{"Q2pro", Kind::Q2pro, {"+set", "basedir", "{data}"}, ".q2pro/eraser"},
                    StartCase{"Other", Kind::Other, {"+set", "basedir", "{data}"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeSystem, TheFolderProgramStartsExactlyAsAlways) {
    const Engine own{{}, "quake2", Kind::FolderProgram, false, "x"};
    const LaunchRequest today{"quake2.exe", " +set game ctc +exec server.cfg", data()};
    const GameStart start = gameStart(own, today, "/q2/ctc", "ctc", system_);
    EXPECT_EQ(start.request, today);
    EXPECT_EQ(start.configFolder, "/q2/ctc");
}

TEST_F(FakeSystem, HomeGameFoldersAreTheGamesThenBaseq2) {
    const Engine yamagi{"/e", "/e", Kind::Yamagi, false, "x"};
    EXPECT_EQ(
        homeGameFolders(yamagi, "ctc", system_),
        (std::vector<fs::path>{system_.home / ".yq2" / "ctc", system_.home / ".yq2" / "baseq2"}));
    EXPECT_EQ(homeGameFolders(yamagi, "baseq2", system_),
              (std::vector<fs::path>{system_.home / ".yq2" / "baseq2"}));
    EXPECT_TRUE(homeGameFolders({"/e", "/e", Kind::Other, false, "x"}, "ctc", system_).empty());
}

// Yamagi's engine logs its console, passwords included, into qconsole.log of its home, made
// 0644 by default: before a server starts the log is its owner's alone, kept or made so.
TEST_F(FakeSystem, TheEnginesConsoleLogIsItsOwnersAlone) {
    const Engine yamagi{"/e", "/e", Kind::Yamagi, true, "x"};
    const fs::path baseq2 = system_.home / ".yq2" / "baseq2";
    fs::create_directories(baseq2);
    writeBytes(baseq2 / "qconsole.log", "rcon s3cret status\n");
    fs::permissions(baseq2 / "qconsole.log", fs::perms(0644));
    writeBytes(dir_ / "elsewhere", "another file");
    fs::permissions(dir_ / "elsewhere", fs::perms(0644));
    fs::create_directories(system_.home / ".yq2" / "ctc");
    fs::create_symlink(dir_ / "elsewhere", system_.home / ".yq2" / "ctc" / "qconsole.log");

    keepConsoleLogPrivate(yamagi, "ctc", system_);
    EXPECT_EQ(testing_support::permissions(baseq2 / "qconsole.log"), 0600);
    EXPECT_EQ(testing_support::readBytes(baseq2 / "qconsole.log"), "rcon s3cret status\n")
        << "kept as it was";
    EXPECT_EQ(testing_support::permissions(dir_ / "elsewhere"), 0644) << "a link is not followed";

    fs::remove_all(system_.home);
    keepConsoleLogPrivate(yamagi, "baseq2", system_);
    EXPECT_EQ(testing_support::permissions(baseq2 / "qconsole.log"), 0600) << "made so";
    EXPECT_EQ(testing_support::readBytes(baseq2 / "qconsole.log"), "");

    fs::remove_all(system_.home);
    keepConsoleLogPrivate({"/e", "/e", Kind::Q2pro, true, "x"}, "baseq2", system_);
    EXPECT_FALSE(fs::exists(system_.home)) << "only Yamagi's engine logs by default";
}
#endif

} // namespace
