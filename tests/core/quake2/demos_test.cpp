/*
 * Builds demo recordings byte by byte and checks what readDemo makes of them, then follows demos
 * through being found, named and played. The reader asks for bytes through a callback with an
 * offset and a length, so a test can serve it from a string or compute a huge recording as it
 * goes. The playing tests lay out a game folder and ask demoPlay for a plan: a start, a file to
 * copy first, or the problem that prevents it. The last tests cover the names of a server's own
 * recordings and the console lines that tell whether it records.
 */
#include "core/files/file.h"
#include "core/quake2/demos.h"
#include "support/demo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace core::quake2::demos;
using namespace testing_support::demo;
using testing_support::le32;
using testing_support::makePack;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Serves readDemo from memory. The callback holds a reference to the string, so it is good only
// for the length of this call.
Demo fromBytes(const std::string& bytes) {
    return readDemo(bytes.size(), [&bytes](std::uint64_t offset, char* buffer, std::size_t n) {
        // The offset is checked first so that the subtraction cannot wrap, and comparing with what
        // remains avoids a sum that could overflow. With 10 bytes, a read of 4 at offset 8 is
        // refused because 4 is more than 2.
        if (offset > bytes.size() || n > bytes.size() - offset) return false;
        std::copy_n(bytes.data() + offset, n, buffer);
        return true;
    });
}

using Names = std::vector<std::string>;

// ---- What one demo holds ----

struct DemoCase {
    // Names the generated test and also decides an expectation: the test compares it with
    // ServerRecording.
    const char* name;
    std::string bytes;
    int protocol;
    std::string map;
    Names players;
    // Empty when no length can be told, which differs from 0.0, the length of a demo with a single
    // frame.
    std::optional<double> seconds;
    std::string problem; ///< empty: read whole
};

class DemoBytes : public testing::TestWithParam<DemoCase> {};

TEST_P(DemoBytes, GiveWhatTheyHoldOrWhyNot) {
    const DemoCase& expected = GetParam();
    const Demo read = fromBytes(expected.bytes);
    EXPECT_EQ(read.protocol, expected.protocol);
    EXPECT_EQ(read.map, expected.map);
    EXPECT_EQ(read.players, expected.players);
    EXPECT_EQ(read.seconds, expected.seconds);
    EXPECT_EQ(read.problem, expected.problem);
    EXPECT_EQ(read.serverRecording, std::string_view(expected.name) == "ServerRecording");
}

const std::string kHead = serverData(34, "", "The Edge") + worldModel("q2dm1");
// The second name begins with a byte that has its high bit set: 0xc7 less 0x80 is 0x47, the letter
// G, so Grim is expected.
const std::string kClientHead = // configuration strings over two blocks, baselines, precache
    block(serverData(34, "eraser", "The Edge") + worldModel("q2dm8") + playerSkin(0, "Ranger")) +
    block(playerSkin(3, "\xc7rim") + "\x0e\x01\x02\x03") + block("\x0bprecache\n" + text(""));
// The length comes from the frame numbers, not from how many frames there are: 7 to 57 at ten a
// second is 5.0 seconds. The skin sent along with the last frame still adds Late to the players.
const std::string kClientFrames = // a reliable print before a frame; then frames alone
    block("\x0a\x02" + text("Ranger entered the game\n") + frame(7)) + block(frame(8)) +
    block(playerSkin(4, "Late") + frame(57));

// Damage costs only what lies behind it. TruncatedInAFrame promises a block of 40 bytes and has 2,
// yet its map and its 3.0 seconds, from frame 1 to 31, are kept. NeverEnded lacks the end mark and
// is no problem. A cut within the first block gives "not a demo" instead, with nothing known. For
// protocol 2023 only the number is reported, also without a problem. The block of 2147483647 bytes
// is refused by its length.
INSTANTIATE_TEST_SUITE_P(
    Demos, DemoBytes,
    testing::Values(
        DemoCase{"ServerRecording", makeDemo("q2dm1", {"holder0", "Ranger"}, 30, "", '\x02'), 34,
                 "q2dm1", Names{"holder0", "Ranger"}, 2.9, ""},
        DemoCase{"ClientRecording", kClientHead + kClientFrames + kEnd, 34, "q2dm8",
                 Names{"Ranger", "Grim", "Late"}, 5.0, ""},
        DemoCase{"NeverEnded", block(kHead) + block(frame(1)) + block(frame(11)), 34, "q2dm1",
                 Names{}, 1.0, ""},
        DemoCase{"R1q2",
                 block(serverData(35, "", "x", "\x00\x0f\x07\x00\x01"s) + worldModel("r1")) +
                     block(frame(1)) + block(frame(21)) + kEnd,
                 35, "r1", Names{}, 2.0, ""},
        DemoCase{"Q2proWithAThirdFlag",
                 block(serverData(36, "", "x", "\x11\x04\x02\x00\x01\x01"s) + worldModel("pro") +
                       playerSkin(1, "P")) +
                     block(frame(5)) + block(frame(15)) + kEnd,
                 36, "pro", Names{"P"}, 1.0, ""},
        DemoCase{"AnotherProtocol",
                 block(serverData(2023, "", "Remaster", "\x99\x99"s)) + block("\x99 any bytes") +
                     kEnd,
                 2023, "", Names{}, std::nullopt, ""},
        DemoCase{"TruncatedInAFrame",
                 block(kHead) + block(frame(1)) + block(frame(31)) + le32(40) + "\x14\x01", 34,
                 "q2dm1", Names{}, 3.0, "truncated"},
        DemoCase{"TruncatedInItsHead", block(kHead).substr(0, 20), 0, "", Names{}, std::nullopt,
                 "not a demo"},
        DemoCase{"ABlockOfGigabytes", block(kHead) + block(frame(1)) + le32(0x7fffffffu), 34,
                 "q2dm1", Names{}, 0.0, "damaged: a block of 2147483647 bytes"},
        DemoCase{"AStringWithoutItsEnd", block(serverData(34, "", "x") + "\x0d\x21\x00maps/"), 34,
                 "", Names{}, std::nullopt, "damaged"},
        DemoCase{"NotADemo", "PACK" + std::string(100, '\0'), 0, "", Names{}, std::nullopt,
                 "not a demo"},
        DemoCase{"Empty", "", 0, "", Names{}, std::nullopt, "not a demo"},
        DemoCase{"AMapNameOutsideMaps",
                 block(serverData(34, "", "x") + configString(33, "q2dm1")) + kEnd, 34, "", Names{},
                 std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A demo of gigabytes costs its head, each block's length and its last blocks: nothing else.
TEST(DemoFile, OfAHugeOneOnlyTheHeadTheLengthsAndTheEndAreRead) {
    const std::string head = block(kHead);
    const std::string frameBlock = block(frame(0));
    const std::uint64_t frames = 3'000'000; // 3M blocks of 13 bytes: some 39 MB, 83 hours
    // The last 4 bytes are the end mark, which the callback below fills with 0xff.
    const std::uint64_t size = head.size() + frames * frameBlock.size() + 4;
    std::uint64_t bytesRead = 0;
    const Demo read = readDemo(size, [&](std::uint64_t offset, char* buffer, std::size_t n) {
        // Counts what is asked for, which is the cost the test limits at the end.
        bytesRead += n;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = offset + i;
            if (at < head.size()) {
                buffer[i] = head[at];
            } else if (at >= size - 4) {
                buffer[i] = '\xff';
            } else { // frame k's bytes, its number k
                // Block k starts 13 times k bytes after the head. A byte 30 past the head is in
                // block 2, at index 4.
                const std::uint64_t k = (at - head.size()) / frameBlock.size();
                buffer[i] =
                    block(frame(static_cast<int>(k)))[(at - head.size()) % frameBlock.size()];
            }
        }
        return true;
    });
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.map, "q2dm1");
    // Frames are numbered from 0, so the last is 2,999,999 and the length 299,999.9 seconds.
    EXPECT_EQ(read.seconds, (frames - 1) / 10.0);
    // Four bytes a frame for the lengths make 12 MB, against 39 MB for the whole recording. The
    // rest leaves room for the head, some blocks at the end and a few spare bytes.
    EXPECT_LT(bytesRead, head.size() + 4 * frames + 16 * frameBlock.size() + 64);
}

TEST(DemoFile, OnDiskAndUnreadable) {
    TempDir dir;
    writeBytes(dir / "duel.dm2", makeDemo("q2dm2", {"Ranger"}, 11));
    const Demo read = readDemo((dir / "duel.dm2").string());
    EXPECT_EQ(read.map, "q2dm2");
    // Eleven frames have ten steps of a tenth of a second between them.
    EXPECT_EQ(read.seconds, 1.0);
    EXPECT_EQ(readDemo((dir / "gone.dm2").string()).problem, "unreadable");
    // A folder may carry a demo's name; it must give the same answer as a missing file.
    fs::create_directory(dir / "folder.dm2");
    EXPECT_EQ(readDemo((dir / "folder.dm2").string()).problem, "unreadable");
    EXPECT_EQ(protocolNote(read), "");
    Demo other;
    other.protocol = 26;
    EXPECT_EQ(protocolNote(other), "protocol 26");
}

// ---- Where an installation keeps them ----

TEST(FindDemos, EveryGameFoldersDemosInAnyCaseOnceEach) {
    TempDir dir;
    const fs::path q2 = dir / "quake2", home = dir / "home";
    // Two of these must not be found: notes.txt has the wrong ending, and baseq2/c.dm2 lies
    // outside a demos folder. B.DM2 and the folder Demos differ from the usual spelling only in
    // case and do count.
    for (const fs::path& file :
         {q2 / "baseq2" / "demos" / "a.dm2", q2 / "baseq2" / "demos" / "B.DM2",
          q2 / "eraser" / "Demos" / "c.dm2", q2 / "baseq2" / "demos" / "notes.txt",
          q2 / "baseq2" / "c.dm2", home / "baseq2" / "demos" / "d.dm2"}) {
        fs::create_directories(file.parent_path());
        writeBytes(file, "x");
    }
    fs::create_directories(q2 / "ctf" / "demos" / "e.dm2"); // a folder, not a demo
    // The game folder is given twice, so a search that did not drop repeats would list its demos
    // twice.
    auto found = findDemos({q2.string(), home.string(), q2.string()});
    std::vector<std::string> names;
    for (const DemoFile& demo : found) {
        names.push_back(demo.game + "/" + fs::path(demo.path).filename().string());
        EXPECT_EQ(demo.size, 1u);
        EXPECT_GT(demo.modified, 1'600'000'000);
    }
    // The order of the search is left open, so the names are sorted. Capitals come before small
    // letters, which puts B.DM2 ahead of a.dm2.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"baseq2/B.DM2", "baseq2/a.dm2", "baseq2/d.dm2", "eraser/c.dm2"}));
}

// Numbers begin at 2 and go before the extension: with duel.dm2 and duel-2.dm2 taken, the next
// free name is duel-3.dm2.
TEST(FindDemos, AFreeNameOverwritesNothing) {
    TempDir dir;
    EXPECT_EQ(freeNameIn(dir.path().string(), "duel.dm2"), "duel.dm2");
    writeBytes(dir / "duel.dm2", "");
    writeBytes(dir / "duel-2.dm2", "");
    EXPECT_EQ(freeNameIn(dir.path().string(), "duel.dm2"), "duel-3.dm2");
}

// ---- Playing one ----

class DemoPlays : public testing::Test {
  protected:
    DemoPlays() {
        // The home folder is inside the temporary one, so the user's own demos play no part in the
        // results.
        system_.home = dir_ / "home";
        yamagi_.kind = core::engines::Kind::Yamagi;
        yamagi_.id = yamagi_.program = "/usr/games/yquake2";
        fs::create_directories(q2_ / "BaseQ2" / "demos");
        // The only map in the pack, so q2dm1 counts as installed and q2dm8 does not.
        writeBytes(q2_ / "BaseQ2" / "pak0.pak", makePack({"maps/q2dm1.bsp"}));
        fs::create_directories(q2_ / "eraser" / "demos");
    }
    // The file's contents do not matter here: what the demo holds is handed over separately, so a
    // test can choose the map and the game freely.
    DemoPlay play(const fs::path& file, const std::string& map, const std::string& game = "") {
        fs::create_directories(file.parent_path());
        writeBytes(file, "demo");
        Demo demo;
        demo.protocol = 34;
        demo.map = map;
        demo.game = game;
        return demoPlay(q2_.string(), yamagi_, file.string(), demo, system_);
    }
    // Normalises a path, so that two spellings of the same place compare equal.
    std::string in(const fs::path& path) const { return core::pathText(path.lexically_normal()); }

    // Has to stay ahead of the two paths below: members are initialised in the order they are
    // declared, and both are built from this one.
    TempDir dir_;
    fs::path q2_ = dir_ / "quake2";
    fs::path home_ = dir_ / "home" / ".yq2";
    core::engines::System system_;
    core::engines::Engine yamagi_;
};

TEST_F(DemoPlays, ADemoTheEngineFindsIsPlayedWhereItLies) {
    // The demo says Q2DM1 and the pack q2dm1, so the map is looked up without regard to case. An
    // empty copyFrom means that the file can be played where it is.
    const DemoPlay played = play(q2_ / "BaseQ2" / "demos" / "duel-1.dm2", "Q2DM1");
    EXPECT_EQ(played.problem, "");
    EXPECT_EQ(played.copyFrom, "");
    EXPECT_EQ(played.start.program, "/usr/games/yquake2");
    EXPECT_TRUE(played.start.arguments.ends_with("+set port 0 +demomap duel-1.dm2"))
        << played.start.arguments;
}

TEST_F(DemoPlays, AModificationsDemoIsPlayedInItsGame) {
    // The game is set before +demomap, since the console takes its commands in order and the demo
    // has to be looked for in that game's folder.
    const DemoPlay played = play(q2_ / "eraser" / "demos" / "bots.dm2", "q2dm1", "eraser");
    EXPECT_EQ(played.problem, "");
    EXPECT_EQ(played.copyFrom, "");
    EXPECT_TRUE(played.start.arguments.ends_with("+set port 0 +set game eraser +demomap bots.dm2"))
        << played.start.arguments;
}

TEST_F(DemoPlays, WhatIsNotInstalledIsNamedBeforePlaying) {
    EXPECT_EQ(play(q2_ / "BaseQ2" / "demos" / "a.dm2", "q2dm8").problem,
              "q2dm8 is not installed: the demo cannot be played");
    EXPECT_EQ(play(q2_ / "BaseQ2" / "demos" / "a.dm2", "q2dm1", "ctf").problem,
              "ctf is not installed: the demo cannot be played");
    // This name is refused as such, with a message of its own, and not reported as a game that is
    // not installed.
    EXPECT_EQ(play(q2_ / "BaseQ2" / "demos" / "a.dm2", "q2dm1", "../x").problem,
              "The demo names a game folder no game can have: it cannot be played");
}

// A demo from elsewhere (a download, another game's folder), or one whose name the console
// would split, is copied under a plain name that overwrites nothing.
TEST_F(DemoPlays, ADemoFromElsewhereIsCopiedUnderAPlainFreeName) {
#ifndef _WIN32
    const fs::path demos = home_ / "baseq2" / "demos";
#else // no home there: the game folder's own
    const fs::path demos = q2_ / "BaseQ2" / "demos";
#endif
    fs::create_directories(demos);
    // Takes the plain name that the first case would get, which forces that copy to be called
    // my_duel_quit-2.dm2.
    writeBytes(demos / "my_duel_quit.dm2", "another");
    // Three reasons for a copy: a file outside the installation, whose space and semicolon each
    // become an underscore; a good name in another game's folder; and the right folder, but a name
    // with a space.
    const struct {
        fs::path file;
        std::string copiedAs;
    } cases[] = {
        {dir_ / "Downloads" / "my duel;quit.dm2", "my_duel_quit-2.dm2"},
        {q2_ / "eraser" / "demos" / "base.dm2", "base.dm2"},
        {q2_ / "BaseQ2" / "demos" / "two words.dm2", "two_words.dm2"},
    };
    for (const auto& demo : cases) {
        const DemoPlay played = play(demo.file, "q2dm1");
        EXPECT_EQ(played.problem, "");
        EXPECT_EQ(played.copyFrom, demo.file.string());
        EXPECT_EQ(in(played.copyTo), in(demos / demo.copiedAs));
        // The start names the copy and not the original, so the copy has to be made before the
        // engine is started.
        EXPECT_TRUE(played.start.arguments.ends_with("+demomap " + demo.copiedAs))
            << played.start.arguments;
    }
}

// ---- A server's own recording ----

TEST(Recording, ANameFromTheMapTheDateAndTheTime) {
    std::tm local{};
    // The year counts from 1900 and the month from 0, so 127 and 0 mean January 2027. The name has
    // the month as 01 and pads the smaller numbers with zeros.
    local.tm_year = 127;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 30;
    local.tm_sec = 7;
    EXPECT_EQ(recordingName("q2dm1", local), "q2dm1-20270105-143007");
    // Only the part after the slash is used, since a slash in the name would point into a folder.
    // An empty map becomes demo.
    EXPECT_EQ(recordingName("ctf/arena", local), "arena-20270105-143007");
    EXPECT_EQ(recordingName("", local), "demo-20270105-143007");
    EXPECT_EQ(recordingName("a;quit b", local), "a_quit_b-20270105-143007");
}

TEST(Recording, TheConsoleSaysWhetherItRecords) {
    // There are three answers: recording, not recording, and nothing said about it. The last two
    // lines contain the words but are a player's chat and an echoed command, so they must not
    // change what is known.
    const std::pair<const char*, std::optional<bool>> lines[] = {
        {"recording to /home/p/.yq2/baseq2/demos/q2dm1-20270105-143007.dm2.", true},
        {"Already recording.", true},
        {"Recording completed.", false},
        {"Not doing a serverrecord.", false},
        {"You must be in a level to record.", false},
        {"ERROR: couldn't open.", false},
        {"Ranger: recording to nowhere", std::nullopt},
        {"]serverrecord x", std::nullopt},
    };
    for (const auto& [line, said] : lines)
        EXPECT_EQ(recordingSaid(line), said) << line;
}

} // namespace
