/*
 * Drives the search for Quake 2 folders at three levels. First a parser turns the text of Steam's
 * library list into paths; then findQuake2 scans a whole home built for the test; last
 * searchPlaces walks given places under given limits. The scan tests follow one path: build
 * folders in a temporary directory, point an Environment, a Place or the registry at them, then
 * compare the Found entries, each a folder and the label of where it was found. On Windows the
 * registry takes the place of the fake home, so the tests there run against the real machine's
 * settings.
 */
#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/quake2/found_installations.h"
#include "core/quake2/steam_library_list.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/unprivileged.h"
#include <sys/stat.h>
#endif

using namespace core::installations;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

namespace {

/** Puts the game's program into a folder, making the folders on the way. */
void placeGame(const fs::path& folder, const char* program = "quake2.exe") {
    // Makes the parent of the program's path, not just the folder, because the name may hold a
    // folder itself: "baseq2/pak0.pak" needs baseq2 made first. The content is "MZ" even for a
    // pack, so the cases built with it depend on names and not on what the files hold.
    fs::create_directories((folder / program).parent_path());
    writeBytes(folder / program, "MZ");
}

// ---- Steam's list of libraries ----

struct VdfCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    // An empty vector is a different answer from nullopt: the text was read well and names no
    // library.
    std::optional<std::vector<std::string>> libraries; ///< nullopt: not a list
};

class SteamLibraryList : public testing::TestWithParam<VdfCase> {};

TEST_P(SteamLibraryList, GivesEachLibraryPathOrCallsTheTextUnreadable) {
    EXPECT_EQ(core::steam::libraryFolders(GetParam().text), GetParam().libraries);
}

// Text of a valid list with count numbered blocks. For 2 it is "libraryfolders" { "0" { "path"
// "/lib0" } "1" { "path" "/lib1" } }, with the names in quotes.
std::string manyLibraries(int count) {
    std::string text = "\"libraryfolders\" {";
    for (int i = 0; i < count; ++i)
        text += " \"" + std::to_string(i) + "\" { \"path\" \"/lib" + std::to_string(i) + "\" }";
    return text + " }";
}

// The paths manyLibraries writes, in the same order. Asked for 64 against a list of 1000, it gives
// /lib0 to /lib63: the first entries are kept, the rest dropped, and the list still counts as
// readable.
std::vector<std::string> libraryNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("/lib" + std::to_string(i));
    return names;
}

// In "Current" the pair "2320" "123" sits inside apps and must not be taken for a library, while
// in "OldNumberedEntries" a numbered key directly under the root holds the path itself. The text
// there has two backslashes after D:, which the parser makes one. "CommentAtTheEnd" shows that a
// well-formed text without libraryfolders gives an empty list, not nullopt.
INSTANTIATE_TEST_SUITE_P(
    Files, SteamLibraryList,
    testing::Values(
        VdfCase{
            "Current",
            "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/a/.local/share/Steam\"\n"
            "\t\t\"apps\"\n\t\t{\n\t\t\t\"2320\"\t\t\"123\"\n\t\t}\n\t}\n"
            "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam Library\"\n\t}\n}\n",
            std::vector<std::string>{"/home/a/.local/share/Steam", "/mnt/games/Steam Library"}},
        VdfCase{"OldNumberedEntries",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n"
                "\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n}\n",
                std::vector<std::string>{"D:\\SteamLibrary"}},
        VdfCase{"CommentsAndEscapedQuotes",
                "// made by hand\n\"libraryfolders\" { \"0\" { \"path\" \"/g/\\\"q\\\"\" } }",
                std::vector<std::string>{"/g/\"q\""}},
        VdfCase{"Empty", "", std::vector<std::string>{}},
        VdfCase{"AtMost64Libraries", manyLibraries(1000), libraryNames(64)},
        // Damaged lists: each is unreadable, none reads past its end.
        VdfCase{"LoneQuote", "\"", std::nullopt},
        VdfCase{"EndsInsideAString", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/ga",
                std::nullopt},
        VdfCase{"EndsAfterABackslash", "\"libraryfolders\" { \"path\" \"\\", std::nullopt},
        VdfCase{"Truncated", "\"libraryfolders\" { \"0\" { \"path\" ", std::nullopt},
        VdfCase{"CommentAtTheEnd", "\"a\" { } //", std::vector<std::string>{}},
        VdfCase{"ClosedTooOften", "\"a\" { } }", std::nullopt},
        VdfCase{"BlockWithoutKey", "{ \"path\" \"/x\" }", std::nullopt},
        VdfCase{"NestedTooDeep",
                std::string(17, ' ') +
                    [] {
                        // Opens 17 blocks and closes all 17. The text is balanced, so depth is the
                        // only reason left to refuse it.
                        std::string t;
                        for (int i = 0; i < 17; ++i)
                            t += "\"k\" { ";
                        for (int i = 0; i < 17; ++i)
                            t += "} ";
                        return t;
                    }(),
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32 // Linux's places, links, FIFOs and rights; Windows' places are WindowsPlaces
// ---- The scan over fake homes ----

/** A fake home in a temporary folder, with an environment that points into it. */
class FakeHome {
  public:
    // home() is built from dir_, so dir_ must stay declared before environment_ and be ready when
    // this body runs. The Wine prefix and the system data folders keep their defaults until a case
    // sets them.
    FakeHome() {
        fs::create_directories(home());
        environment_.home = home();
        environment_.dataHome = home() / ".local" / "share";
    }
    fs::path home() const { return dir_ / "home"; }
    fs::path root() const { return dir_.path(); }
    // Handed out by reference so that a case's build step can change it before the scan reads it.
    Environment& environment() { return environment_; }

  private:
    TempDir dir_;
    Environment environment_;
};

// The expected folders are compared as a vector, so their order counts as well as their number: a
// folder found twice, or two places searched in another order, fails the case.
struct HomeCase {
    const char* name;
    std::function<void(FakeHome&)> build;
    /** Found folders relative to the temporary folder, with where they were found. */
    std::vector<std::pair<std::string, std::string>> found;
};

class ScanOfAHome : public testing::TestWithParam<HomeCase> {};

TEST_P(ScanOfAHome, FindsTheInstallationsItHolds) {
    FakeHome fake;
    GetParam().build(fake);
    std::vector<Found> expected;
    // Joins the relative folder to this run's temporary root and normalizes it, since Found
    // entries are compared as text and "a/./b" would differ from "a/b".
    for (const auto& [folder, where] : GetParam().found)
        expected.push_back({(fake.root() / folder).lexically_normal().string(), where});
    EXPECT_EQ(findQuake2(fake.environment()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, ScanOfAHome,
    testing::Values(
        HomeCase{"Nothing", [](FakeHome&) {}, {}},
        HomeCase{"NothingButFolders",
                 [](FakeHome& h) {
                     // Near misses: a Wine drive without the game, and a Games folder holding
                     // another game's data. Neither may be reported.
                     fs::create_directories(h.home() / ".wine" / "drive_c" / "windows");
                     fs::create_directories(h.home() / "Games" / "doom" / "id1");
                 },
                 {}},
        HomeCase{"WinePrefixProgramFilesX86",
                 [](FakeHome& h) {
                     // The game folder has a baseq2 below it, yet only the game folder is
                     // expected, not its data folder as a second find.
                     placeGame(h.home() / ".wine/drive_c/Program Files (x86)/Quake2");
                     fs::create_directories(h.home() /
                                            ".wine/drive_c/Program Files (x86)/Quake2/baseq2");
                 },
                 {{"home/.wine/drive_c/Program Files (x86)/Quake2", "Wine prefix"}}},
        HomeCase{"WinePrefixFromTheEnvironmentAndABottle",
                 [](FakeHome& h) {
                     // This prefix lies outside the home, so only the environment can lead the
                     // scan to it. Its game is expected before the one in the bottle.
                     h.environment().winePrefix = h.root() / "prefixes" / "games";
                     placeGame(h.root() / "prefixes/games/drive_c/Games/Quake II");
                     placeGame(h.home() / ".local/share/bottles/bottles/q2/drive_c/Quake2");
                 },
                 {{"prefixes/games/drive_c/Games/Quake II", "Wine prefix"},
                  {"home/.local/share/bottles/bottles/q2/drive_c/Quake2", "Wine prefix"}}},
        HomeCase{"SteamLibraryElsewhere",
                 [](FakeHome& h) {
                     const fs::path steam = h.home() / ".local/share/Steam";
                     fs::create_directories(steam / "steamapps");
                     // Library 0 is Steam's own folder, which holds no game; library 1 lies
                     // outside the home and can be reached only through this list. The paths go in
                     // without escaping, which works while they hold no backslash or quote.
                     writeBytes(steam / "steamapps/libraryfolders.vdf",
                                "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() +
                                    "\" } \"1\" { \"path\" \"" +
                                    (h.root() / "mnt/SteamLibrary").string() + "\" } }");
                     placeGame(h.root() / "mnt/SteamLibrary/steamapps/common/Quake 2", "quake2");
                     // ~/.steam/steam is the same Steam by another name: found once.
                     fs::create_directories(h.home() / ".steam");
                     fs::create_directory_symlink(steam, h.home() / ".steam/steam");
                 },
                 {{"mnt/SteamLibrary/steamapps/common/Quake 2", "Steam"}}},
        HomeCase{"FlatpakSteam",
                 [](FakeHome& h) {
                     // The program lies one level below the game's folder, in rerelease, and the
                     // folder reported is rerelease itself.
                     placeGame(h.home() / ".var/app/com.valvesoftware.Steam/.local/share/Steam/"
                                          "steamapps/common/Quake 2/rerelease");
                 },
                 {{"home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/"
                   "Quake 2/rerelease",
                   "Steam (Flatpak)"}}},
        HomeCase{"GamesFolderWithALinkLoop",
                 [](FakeHome& h) {
                     placeGame(h.home() / "Games/quake2", "quake2");
                     // Both links lead back to Games: "loop" by its full path, "up" by "..", which
                     // is resolved from the folder that holds the link. A walk that followed them
                     // without a check would meet the game again as Games/loop/quake2, and the
                     // single expected entry rules that out.
                     fs::create_directory_symlink(h.home() / "Games", h.home() / "Games/loop");
                     fs::create_directory_symlink("..", h.home() / "Games/quake2/up");
                 },
                 {{"home/Games/quake2", "Games folder"}}},
        HomeCase{"DistributionsDataFolderAndTheEnginesHomes",
                 [](FakeHome& h) {
                     // Points the system's data places into the temporary folder. Both finds carry
                     // the same label, and the distribution's folder is expected before the
                     // engine's home.
                     h.environment().systemDataFolders = {h.root() / "usr/share/games/quake2"};
                     placeGame(h.root() / "usr/share/games/quake2", "baseq2/pak0.pak");
                     placeGame(h.home() / ".yq2", "baseq2/pak0.pak");
                 },
                 {{"usr/share/games/quake2", "Data folder"}, {"home/.yq2", "Data folder"}}},
        HomeCase{"DeeperThanTheBoundIsNotSearched",
                 [](FakeHome& h) { placeGame(h.home() / "Games/a/b/c/d/e/quake2"); },
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A hostile home: every Steam list a megabyte of "1 a " pairs (262,144 libraries if taken),
// read from the four native Steam places and from sixteen Wine prefixes.
TEST(ScanLimits, HugeSteamListsCostLittle) {
    FakeHome fake;
    // One file on disk serves every Steam folder through a link, so the test needs the megabyte
    // only once.
    const fs::path list = fake.root() / "libraryfolders.vdf";
    std::string text = "\"libraryfolders\" {";
    while (text.size() < (1 << 20))
        text += " 1 /a";
    writeBytes(list, text + " }");
    std::vector<fs::path> steams{fake.home() / ".steam/steam", fake.home() / ".steam/root",
                                 fake.home() / ".local/share/Steam"};
    for (int i = 0; i < 16; ++i)
        steams.push_back(fake.home() / ".local/share/wineprefixes" / ("p" + std::to_string(i)) /
                         "drive_c/Program Files (x86)/Steam");
    for (const auto& steam : steams) {
        fs::create_directories(steam / "steamapps");
        fs::create_symlink(list, steam / "steamapps/libraryfolders.vdf");
    }
    // The only game of this home lies outside Steam, so it is found only if the lists have not
    // used up what the scan may spend.
    placeGame(fake.home() / "Games/quake2", "quake2");
    const auto started = std::chrono::steady_clock::now();
    const auto found = findQuake2(fake.environment());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    ASSERT_EQ(found.size(), 1u) << "the bound leaves the rest of the home searched";
    EXPECT_EQ(found[0].where, "Games folder");
}

TEST(ScanLimits, AFifoNamedAsTheSteamListNeverHoldsTheScan) {
    FakeHome fake;
    const fs::path steam = fake.home() / ".local/share/Steam";
    fs::create_directories(steam / "steamapps");
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. A scan that waited would hang at findQuake2 and never reach the time check below.
    // The game lies in Steam's own folder, so it must be found without the list.
    ASSERT_EQ(::mkfifo((steam / "steamapps/libraryfolders.vdf").c_str(), 0644), 0);
    placeGame(steam / "steamapps/common/Quake 2", "quake2");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(findQuake2(fake.environment()).size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(ScanLimits, UnreadableFolderIsSkipped) {
    TempDir dir;
    placeGame(dir / "Games" / "locked" / "quake2");
    placeGame(dir / "Games" / "open" / "quake2");
    ::chmod((dir / "Games" / "locked").c_str(), 0);
    // The last number is how many levels below the place are searched. Games/open/quake2 is two
    // levels down, so 3 leaves room, and only the rights can keep the locked game out.
    const std::vector<Place> places{{dir / "Games", "Games folder", 3}};
    // Root may read a folder whatever its mode, so the search has to run without privileges. The
    // result comes back as text: empty for success, otherwise what went wrong, and no value at all
    // if the privileges could not be dropped.
    const auto failed = testing_support::runUnprivileged([&]() -> std::string {
        const auto found = searchPlaces(places);
        if (found.size() != 1) return "found " + std::to_string(found.size()) + " folders";
        if (found[0].folder != (dir / "Games" / "open" / "quake2").string())
            return "found " + found[0].folder;
        return "";
    });
    ::chmod((dir / "Games" / "locked").c_str(), 0755);
    // The folder's rights are restored before this line, so a skipped test also leaves a folder
    // that can be removed.
    if (!failed) GTEST_SKIP() << "cannot drop privileges to make a folder unreadable";
    EXPECT_EQ(*failed, "");
}
#endif

/** Fifty empty folders, a0 to a49, then the game in zz/quake2: the place is `dir` itself. */
std::vector<Place> fiftyFoldersBeforeTheGame(const TempDir& dir) {
    for (int i = 0; i < 50; ++i)
        fs::create_directories(dir / ("a" + std::to_string(i)));
    placeGame(dir / "zz" / "quake2");
    // A depth of 2 is just enough: zz is the first level, quake2 the second.
    return {{dir.path(), "Here", 2}};
}

TEST(ScanLimits, FolderCountAndTimeEndTheScan) {
    TempDir dir;
    const std::vector<Place> places = fiftyFoldersBeforeTheGame(dir);
    // The run with default limits proves that the game can be found, so the two empty results
    // after it come from the limits alone: first 10 folders where fifty empty ones stand beside
    // zz, then no time at all.
    EXPECT_EQ(searchPlaces(places).size(), 1u);
    EXPECT_TRUE(searchPlaces(places, {10, std::chrono::milliseconds(3000)}).empty());
    EXPECT_TRUE(searchPlaces(places, {20000, std::chrono::milliseconds(0)}).empty());
}

TEST(ScanLimits, EntriesPerFolderAndPlacesBoundTheScanToo) {
    TempDir dir;
    const std::vector<Place> places = fiftyFoldersBeforeTheGame(dir);
    const std::chrono::milliseconds time(3000);
    // The third limit counts places, the fourth the entries of one folder. The place holds 51
    // entries, a0 to a49 and zz, which is over 10 and under 100.
    EXPECT_TRUE(searchPlaces(places, {20000, time, 4096, 10}).empty());
    EXPECT_EQ(searchPlaces(places, {20000, time, 4096, 100}).size(), 1u);
    // Depth 0 looks at the place itself and nothing below it. Only the second place holds the
    // game, so a limit of one place ends the scan before it and a limit of two reaches it.
    const std::vector<Place> twice{{dir / "a0", "Here", 0}, {dir / "zz" / "quake2", "There", 0}};
    EXPECT_TRUE(searchPlaces(twice, {20000, time, 1, 4096}).empty());
    EXPECT_EQ(searchPlaces(twice, {20000, time, 2, 4096}).size(), 1u);
}

TEST(ScanNames, AFolderIsNamedInTheSystemsTextAndLeftOutWhenThatCannotNameIt) {
    TempDir dir;
    // "\xc4" is A with diaeresis in Windows-1252; elsewhere a byte a name may hold.
    const std::string spiele = core::pathText(dir.path() / "Spiele-") + "\xc4";
    placeGame(core::toPath(spiele) / "quake2");
#ifdef _WIN32
    // Omega has no character in Windows-1252, so this folder cannot be named in the system's text
    // and must be left out. That is why one find is expected on Windows too, although two games
    // are placed.
    placeGame(dir.path() / L"Omega-\u03a9" / "quake2"); // outside the code page
#endif
    const auto found = searchPlaces({{dir.path(), "Games folder", 2}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].folder, core::pathText(core::toPath(spiele) / "quake2"));
    EXPECT_TRUE(core::fileExists(core::files::inDirectory(found[0].folder, "quake2.exe")))
        << "the text names the folder for the system's own calls";
}

#ifdef _WIN32
/** A registry key planted for one test and removed after it. */
class PlantedKey {
  public:
    // Writes nothing yet: the key appears in the registry with the first call of set.
    PlantedKey(HKEY root, std::string key) : root_(root), key_(std::move(key)) {}
    ~PlantedKey() { ::RegDeleteTreeA(root_, key_.c_str()); }
    void set(const char* name, const std::string& text) {
        ::RegSetKeyValueA(root_, key_.c_str(), name, REG_SZ, text.c_str(),
                          static_cast<DWORD>(text.size() + 1));
    }

  private:
    // One of the predefined roots in these tests, which need no opening or closing.
    HKEY root_;
    std::string key_;
};

TEST(WindowsPlaces, SteamFromTheRegistryAndUninstallEntriesNamingQuakeII) {
    TempDir dir;
    const fs::path steam = dir / "Steam";
    fs::create_directories(steam / "steamapps");
    std::string library; // as Steam writes it: each backslash doubled
    // Doubles the backslashes, so D:\Library is written with two after the colon; the list's
    // parser turns each pair back into one.
    for (char c : (dir / "Library").string())
        library += c == '\\' ? std::string("\\\\") : std::string(1, c);
    writeBytes(steam / "steamapps" / "libraryfolders.vdf",
               "\"libraryfolders\" { \"1\" { \"path\" \"" + library + "\" } }");
    placeGame(dir / "Library" / "steamapps" / "common" / "Quake 2");
    placeGame(dir / "Quake2");
    placeGame(dir / "Other");

    PlantedKey valve(HKEY_CURRENT_USER, "Software\\Valve\\Steam");
    valve.set("SteamPath", steam.string());
    // Writing below HKEY_LOCAL_MACHINE needs administrator rights, so the test has to run with
    // them.
    PlantedKey entry(HKEY_LOCAL_MACHINE,
                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarnwickTestQ2");
    entry.set("DisplayName", "Quake II");
    entry.set("InstallLocation", (dir / "Quake2").string());
    PlantedKey other(HKEY_LOCAL_MACHINE,
                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarnwickTestOther");
    // "Quake II" is also how this name begins, so a match on the beginning alone would accept it.
    // The folder does hold a quake2.exe, which leaves the display name as the reason to refuse it.
    other.set("DisplayName", "Quake III Arena");
    other.set("InstallLocation", (dir / "Other").string());

    // Called without an environment, the scan looks at the real machine, which may have
    // installations of its own. The checks therefore ask whether single entries are present or
    // absent and do not compare the whole list.
    const auto found = findQuake2();
    // Normalizing also turns the forward slashes of the literal into backslashes on Windows, which
    // the comparison as text needs.
    const Found steamGame{(dir / "Library/steamapps/common/Quake 2").lexically_normal().string(),
                          "Steam"};
    const Found entryGame{(dir / "Quake2").lexically_normal().string(), "Uninstall entry"};
    EXPECT_NE(std::find(found.begin(), found.end(), steamGame), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), entryGame), found.end());
    for (const Found& f : found)
        EXPECT_NE(f.folder, (dir / "Other").lexically_normal().string()) << "Quake III is not it";
}
#endif

} // namespace
