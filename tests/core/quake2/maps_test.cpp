/*
 * Checks which map names are found in Quake 2 pack files and in the folders of an installation.
 * Small packs are built as byte strings and reach readPackMaps either through a reading callback,
 * which lets a test count the bytes asked for, or by path. The folder tests write a tree below a
 * temporary directory first, then compare what installationMaps returns: sorted lower-case names,
 * a note for a pack that was skipped, and whether the installation could be read at all. The last
 * test feeds such a result to missingMaps together with the lines of a map cycle.
 */
#include "core/files/file.h"
#include "core/quake2/maps.h"
#include "support/pack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace core::maps;
using testing_support::le32;
using testing_support::makePack;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Serves a string as if it were a file: the size goes in first, then the callback copies out
// whichever range readPackMaps asks for.
PackMaps fromBytes(const std::string& bytes) {
    return readPackMaps(bytes.size(), [&bytes](std::uint64_t offset, char* buffer, std::size_t n) {
        // Testing offset first keeps the unsigned subtraction from wrapping: with 12 bytes, offset
        // 13 fails before 12 - 13 is worked out. Comparing n with what is left, instead of adding
        // offset and n, cannot overflow either.
        if (offset > bytes.size() || n > bytes.size() - offset) return false;
        std::copy_n(bytes.data() + offset, n, buffer);
        return true;
    });
}

// ---- One pack's directory ----

struct PackCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold letters and
    // digits without spaces.
    const char* name;
    std::string bytes;
    Names maps;
    // True when a problem text is expected; such a case also expects no maps, so a broken pack
    // gives no partial list.
    bool damaged;
};

class PackDirectory : public testing::TestWithParam<PackCase> {};

TEST_P(PackDirectory, GivesItsMapsOrItsProblem) {
    const PackMaps read = fromBytes(GetParam().bytes);
    EXPECT_EQ(read.names, GetParam().maps);
    // Just the presence of a problem is compared, so its wording may change freely; the text is
    // printed on a mismatch.
    EXPECT_EQ(!read.problem.empty(), GetParam().damaged) << read.problem;
}

// Offset 12 and length 64 describe exactly one entry in a file of 76 bytes, so the header is sound
// and the unterminated name is what must be refused.
const std::string kNoNul = "PACK" + le32(12) + le32(64) + std::string(64, 'm');

// Names come out in lower case without "maps/" and ".bsp", with subfolders kept. Each damaged case
// breaks one thing: a directory at 12 of 128 bytes would end at 140 in a file of 76; 65 bytes are
// present but are not a multiple of 64; 0x7FFFFFC0 is a multiple of 64 but far beyond the 12 bytes
// there are; 0x80000000 is negative as a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(
    Packs, PackDirectory,
    testing::Values(
        PackCase{"MapsInSeveralCases",
                 makePack({"maps/q2dm1.bsp", "MAPS/Q2DM2.BSP", "Maps/Base1.Bsp"}),
                 {"q2dm1", "q2dm2", "base1"},
                 false},
        PackCase{"NestedFoldersAndOtherEntries",
                 makePack({"maps/ctf/arena.bsp", "pics/colormap.pcx", "textures/maps/x.bsp",
                           "maps/readme.txt", "maps/.bsp", "maps.bsp"}),
                 {"ctf/arena"},
                 false},
        PackCase{"EmptyDirectory", makePack({}), {}, false},
        PackCase{"ShortFile", "PACK\x0c", {}, true},
        PackCase{"NotAPack", "PKCA" + le32(12) + le32(0), {}, true},
        PackCase{
            "DirectoryPastTheEnd", "PACK" + le32(12) + le32(128) + std::string(64, '\0'), {}, true},
        PackCase{"LengthNotWholeEntries",
                 "PACK" + le32(12) + le32(65) + std::string(65, '\0'),
                 {},
                 true},
        PackCase{"NegativeOffset", "PACK" + le32(0x80000000u) + le32(0), {}, true},
        PackCase{"DirectoryClaimingGigabytes", "PACK" + le32(12) + le32(0x7FFFFFC0u), {}, true},
        PackCase{"NameWithoutNul", kNoNul, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackFile, OnlyTheDirectoryOfAHugePackIsRead) {
    // A sparse pack of 3 GB whose directory sits near 2 GB: read at once, the rest untouched.
    TempDir dir;
    const fs::path file = dir / "pak0.pak";
    // Below 2,147,483,648, so the offset still fits a signed 32-bit header field.
    const std::uint32_t offset = 2000000000u;
    {
        std::ofstream out(file, std::ios::binary);
        out << "PACK" << le32(offset) << le32(64);
        out.seekp(offset);
        std::string entry = "maps/big.bsp";
        // The zeros end the name and fill the rest of the 64-byte entry.
        entry.resize(64, '\0');
        out << entry;
    }
    // Done after the block has closed the stream, so the entry is already on disk. The size goes
    // from 2,000,000,064 to 3,000,000,000 bytes, more than a signed 32-bit number holds.
    fs::resize_file(file, 3000000000ull);
    std::uint64_t bytesRead = 0;
    std::ifstream in(file, std::ios::binary);
    const PackMaps read =
        readPackMaps(fs::file_size(file), [&](std::uint64_t at, char* buffer, std::size_t n) {
            bytesRead += n;
            in.seekg(static_cast<std::streamoff>(at));
            return static_cast<bool>(in.read(buffer, static_cast<std::streamsize>(n)));
        });
    EXPECT_EQ(read.names, Names{"big"});
    // 12 bytes of header and one entry of 64: reading anything twice, or anything else, would
    // raise the sum.
    EXPECT_EQ(bytesRead, 12u + 64u);
    EXPECT_EQ(readPackMaps(file.string()).names, Names{"big"});
}

// ---- An installation's game folders ----

class GameFolders : public testing::Test {
  protected:
    // A folder below the temporary one, so that a test can put a home or a missing folder beside
    // the installation. It does not exist until something is put into it.
    fs::path q2() const { return dir_ / "quake2"; }
    void put(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((q2() / relative).parent_path());
        writeBytes(q2() / relative, bytes);
    }
    TempDir dir_;
};

TEST_F(GameFolders, BaseFolderOffersMapFilesAndPackEntries) {
    put("baseq2/pak0.pak", makePack({"maps/q2dm1.bsp", "maps/base1.bsp"}));
    put("baseq2/PAK1.PAK", makePack({"maps/Q2DM8.bsp"}));
    put("baseq2/pak2.pak", "PACK"); // damaged: skipped with a note
    put("baseq2/maps/Custom.BSP", "");
    put("baseq2/maps/sub/deep.bsp", "");
    put("baseq2/maps/notes.txt", "");
    put("baseq2/other.pak", makePack({"maps/ignored.bsp"})); // not a name the game opens
    const InstallationMaps maps = installationMaps(q2().string());
    EXPECT_TRUE(maps.readable);
    EXPECT_EQ(maps.names, (std::set<std::string>{"base1", "custom", "q2dm1", "q2dm8", "sub/deep"}));
    // One note, for the damaged pack: neither the text file nor the pack with another name causes
    // any.
    ASSERT_EQ(maps.notes.size(), 1u);
    EXPECT_NE(maps.notes[0].find("pak2.pak"), std::string::npos);
    // The names are kept in lower case, so has() must ignore the case of what it is asked.
    EXPECT_TRUE(maps.has("Q2DM1"));
    EXPECT_FALSE(maps.has("q2dm2"));
}

TEST_F(GameFolders, AFolderNamedOutsideAsciiIsReadLikeAnyOther) {
    // "\xc4" is A with diaeresis in Windows-1252; elsewhere a byte a name may hold.
    const std::string folder = core::pathText(dir_.path() / "Spiele-") + "\xc4";
    // Made from the same text that installationMaps gets below, so both sides turn the byte into a
    // path in the same way.
    const fs::path q2 = core::toPath(folder);
    fs::create_directories(q2 / "baseq2" / "maps");
    writeBytes(q2 / "baseq2" / "pak0.pak", makePack({"maps/q2dm1.bsp"}));
    writeBytes(q2 / "baseq2" / "maps" / "own.bsp", "");
    const InstallationMaps maps = installationMaps(folder);
    EXPECT_TRUE(maps.readable);
    EXPECT_EQ(maps.names, (std::set<std::string>{"own", "q2dm1"}));
    EXPECT_TRUE(maps.notes.empty()) << maps.notes.front();
}

TEST_F(GameFolders, ModificationFolderAddsToTheBaseFolder) {
    put("baseq2/pak0.pak", makePack({"maps/q2dm1.bsp"}));
    put("Eraser/maps/ebase.bsp", "");
    put("ctc/pak0.pak", makePack({"maps/chicken.bsp"}));
    // The folder on disk is "Eraser": a game's folder is found whatever its case. The last call,
    // without a game, shows that a modification's maps stay out of the base list.
    EXPECT_EQ(installationMaps(q2().string(), "eraser").names,
              (std::set<std::string>{"ebase", "q2dm1"}));
    EXPECT_EQ(installationMaps(q2().string(), "ctc").names,
              (std::set<std::string>{"chicken", "q2dm1"}));
    EXPECT_EQ(installationMaps(q2().string()).names, (std::set<std::string>{"q2dm1"}));
}

TEST_F(GameFolders, EntriesAreReadUpToABoundOverAllPacks) {
    Names many;
    for (int i = 0; i < 400000; ++i)
        many.push_back("maps/m" + std::to_string(i) + ".bsp");
    put("baseq2/pak0.pak", makePack({"maps/q2dm1.bsp"}));
    for (const char* pack : {"pak1.pak", "pak2.pak", "pak3.pak"})
        put(fs::path("baseq2") / pack, makePack(many));
    const InstallationMaps maps = installationMaps(q2().string());
    EXPECT_TRUE(maps.has("q2dm1"));
    // pak1 and pak2 hold the same 400,000 names, so at most 400,001 different ones are offered and
    // the limit on names is met before pak3 matters.
    EXPECT_EQ(maps.names.size(), kMaxMapNames);
    // pak1 and pak2 fit in the entries read (1 + 800,000); pak3 is beyond them.
    ASSERT_FALSE(maps.notes.empty());
    EXPECT_NE(maps.notes.back().find("pak3.pak: its directory is too large"), std::string::npos)
        << maps.notes.back();
}

#ifndef _WIN32 // FIFOs are POSIX's
TEST_F(GameFolders, AFifoInPlaceOfAPackIsSkippedWithoutWaiting) {
    put("baseq2/pak0.pak", makePack({"maps/q2dm1.bsp"}));
    fs::create_directories(q2() / "baseq2");
    // Opening a FIFO to read normally waits for a writer, and none ever comes here: a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo((q2() / "baseq2" / "pak1.pak").c_str(), 0644), 0);
    EXPECT_EQ(readPackMaps((q2() / "baseq2" / "pak1.pak").string()).problem, "it cannot be opened");
    EXPECT_TRUE(installationMaps(q2().string()).has("q2dm1"));
}
#endif

TEST_F(GameFolders, AnEnginesHomeGameFoldersAddTheirMaps) {
    put("baseq2/pak0.pak", makePack({"maps/q2dm1.bsp"}));
    fs::create_directories(dir_ / "home" / ".yq2" / "ctc" / "maps");
    writeBytes(dir_ / "home" / ".yq2" / "ctc" / "maps" / "homemade.bsp", "");
    // The installation itself has no "ctc" folder, so "homemade" can come from the home alone; the
    // second folder does not exist and is passed over.
    const InstallationMaps maps = installationMaps(
        q2().string(), "ctc",
        {(dir_ / "home" / ".yq2" / "ctc").string(), (dir_ / "home" / ".yq2" / "missing").string()});
    EXPECT_EQ(maps.names, (std::set<std::string>{"homemade", "q2dm1"}));
}

TEST_F(GameFolders, WithoutABaseFolderNothingCanBeSaid) {
    put("eraser/maps/ebase.bsp", "");
    // No folder at all, a folder without baseq2, and one that does not exist: a modification's own
    // maps are not enough to judge by.
    for (const std::string& folder : {std::string(), q2().string(), (dir_ / "missing").string()}) {
        const InstallationMaps maps = installationMaps(folder, "eraser");
        EXPECT_FALSE(maps.readable) << folder;
        // An empty answer therefore does not prove that the maps are there; readable has to be
        // looked at too.
        EXPECT_TRUE(missingMaps(maps, {"anything"}).empty()) << "silent rather than wrong";
    }
}

TEST(MapCycle, NamesAreLinesAndMissingOnesKeepTheirOrderAndSpelling) {
    // Both kinds of line end, blanks around a name, an empty line and a last line without an end
    // are all taken in one text.
    EXPECT_EQ(cycleMaps("Q2DM1\r\n  q2dm2 \r\n\r\n\tbase1\nlast"),
              (Names{"Q2DM1", "q2dm2", "base1", "last"}));
    EXPECT_TRUE(cycleMaps("\r\n").empty());
    InstallationMaps maps;
    // Without this missingMaps would return nothing, whatever the names are.
    maps.readable = true;
    maps.names = {"q2dm1", "base1"};
    EXPECT_EQ(missingMaps(maps, {"Q2DM1", "Fact3", "BASE1", "maps"}), (Names{"Fact3", "maps"}));
}

} // namespace
