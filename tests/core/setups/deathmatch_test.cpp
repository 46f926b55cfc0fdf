/*
 * Pins the exact text that the deathmatch, Eraser and CTC setups turn into configuration lines,
 * down to padding, signs and line endings. Two helpers build DeathmatchOptions from the
 * kDeathmatchFlags table, and the tests pass these to single-line builders in config_lines or to
 * functions that assemble a whole list. Parameterised suites cover the flag sum, number parsing
 * and player selections. One test also goes through disk, so that the written bytes are compared
 * too.
 */
#include "core/files/text_files.h"
#include "core/setups/deathmatch.h"
#include "core/setups/game_configs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace core;
using testing_support::readBytes;
using testing_support::TempDir;

namespace {

// Gives the options a setup starts with: flags come from the table's initiallyChecked, the player
// limit from the caller, and the other fields keep their defaults. The limit is a parameter
// because the expected files differ, with 8 for deathmatch and CTC and 24 for Eraser.
DeathmatchOptions initialOptions(std::int32_t maxClients) {
    DeathmatchOptions options;
    // options.flags runs parallel to kDeathmatchFlags, so index i must mean the same flag in both.
    for (std::size_t i = 0; i < kDeathmatchFlags.size(); ++i)
        options.flags[i] = kDeathmatchFlags[i].initiallyChecked;
    options.maxClients = maxClients;
    return options;
}

// Checks exactly the flags whose bit value is listed. Callers pass values such as 32768, not table
// positions, and a value absent from the table is silently ignored.
DeathmatchOptions onlyFlags(std::initializer_list<unsigned> bits) {
    DeathmatchOptions options;
    for (std::size_t i = 0; i < kDeathmatchFlags.size(); ++i)
        options.flags[i] =
            std::find(bits.begin(), bits.end(), kDeathmatchFlags[i].bit) != bits.end();
    return options;
}

// The what text is only printed on failure, to tell which combination broke.
struct DmflagsCase {
    const char* what;
    DeathmatchOptions options;
    const char* line;
};

class DmflagsLine : public testing::TestWithParam<DmflagsCase> {};

TEST_P(DmflagsLine, SumsTheCheckedBits) {
    EXPECT_EQ(config_lines::dmflags(GetParam().options), GetParam().line) << GetParam().what;
}

// The initial sum 32796 is 4 + 8 + 16 + 32768, so changing any initiallyChecked entry changes this
// case and the full-file expectations below. The "all" case reaches 65535 only if every bit from 1
// to 32768 is in the table.
INSTANTIATE_TEST_SUITE_P(
    Flags, DmflagsLine,
    testing::Values(DmflagsCase{"none", onlyFlags({}), "set dmflags 0"},
                    DmflagsCase{"all",
                                onlyFlags({1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                           8192, 16384, 32768}),
                                "set dmflags 65535"},
                    DmflagsCase{"initial", initialOptions(8), "set dmflags 32796"},
                    DmflagsCase{"fixed field of view", onlyFlags({32768}), "set dmflags 32768"},
                    DmflagsCase{"no health", onlyFlags({1}), "set dmflags 1"}));

// Walks the table with a value that doubles at each entry, so a gap, a duplicate or a swapped pair
// fails at the first entry out of step and names it.
TEST(DeathmatchFlags, AreSixteenDistinctPowersOfTwoInBitOrder) {
    unsigned expected = 1;
    for (const auto& flag : kDeathmatchFlags) {
        EXPECT_EQ(flag.bit, expected) << flag.name;
        expected <<= 1;
    }
}

struct NumberCase {
    const char* text;
    std::int32_t value;
};

class NumberBox : public testing::TestWithParam<NumberCase> {};

// The whole text must be a number, or the result is 0; nothing is parsed part way, so "12a" and
// "1.5" do not give 12 and 1.
TEST_P(NumberBox, ReadsSigned32BitDecimalElseZero) {
    // The quotes in the failure message make leading and trailing blanks visible.
    EXPECT_EQ(numberBoxValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Blanks are accepted before the sign but not after it or at the end: " -7" gives -7, while "- 4"
// and "4 " give 0. Out-of-range text gives 0 rather than being clamped. The accepted range is
// symmetric, so -2147483648 also gives 0 although it would fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberBox,
    testing::Values(NumberCase{"8", 8}, NumberCase{"-3", -3}, NumberCase{"+12", 12},
                    NumberCase{"  42", 42}, NumberCase{" -7", -7}, NumberCase{"007", 7},
                    NumberCase{"", 0}, NumberCase{"-", 0}, NumberCase{"+", 0}, NumberCase{"abc", 0},
                    NumberCase{"1.5", 0}, NumberCase{"12a", 0}, NumberCase{"4 ", 0},
                    NumberCase{"- 4", 0}, NumberCase{"999", 999},
                    NumberCase{"2147483647", 2147483647}, NumberCase{"-2147483647", -2147483647},
                    NumberCase{"2147483648", 0}, NumberCase{"-2147483648", 0},
                    NumberCase{"99999999999999999999", 0}));

// The selections stand here as crosshair, then hand, the reverse of their order in PlayerSetup.
struct PlayerCase {
    int crosshair;
    int hand;
    const char* crosshairLine;
    const char* handLine;
};

class PlayerLines : public testing::TestWithParam<PlayerCase> {};

TEST_P(PlayerLines, PutTheDigitInColumn36) {
    // PlayerSetup takes hand before crosshair. Both are plain integers, so the compiler would not
    // notice a swap.
    PlayerSetup player{"Player", GetParam().hand, GetParam().crosshair};
    const std::string crosshair = config_lines::crosshair(player);
    const std::string hand = config_lines::hand(player);
    EXPECT_EQ(crosshair, GetParam().crosshairLine);
    EXPECT_EQ(hand, GetParam().handLine);
    // The key is padded with blanks so that a one-digit value ends the line as its 36th character.
    EXPECT_EQ(crosshair.size(), 36u);
    EXPECT_EQ(hand.size(), 36u);
}

// With nothing selected the two lines fall back to different values, crosshair to 1 and hand to 0.
// The pair 0 and 2 shows that a selected 0 is kept rather than treated as no selection, and its
// unequal values would expose swapped fields.
INSTANTIATE_TEST_SUITE_P(Selections, PlayerLines,
                         testing::Values(PlayerCase{kNoSelection, kNoSelection,
                                                    "set crosshair                      1",
                                                    "set hand                           0"},
                                         PlayerCase{0, 2, "set crosshair                      0",
                                                    "set hand                           2"},
                                         PlayerCase{3, 3, "set crosshair                      3",
                                                    "set hand                           3"},
                                         PlayerCase{1, 1, "set crosshair                      1",
                                                    "set hand                           1"}));

// A name is written as typed, but one with a blank is quoted: the game reads `set name Big Boss`
// as set's four-word form ("flags can only be 'u' or 's'") and keeps the old name.
TEST(NameLine, KeepsItsSpaceAndQuotesANameWithABlank) {
    // A tab counts as a blank, and a trailing blank is kept inside the quotes. A semicolon alone
    // does not cause quoting, and an empty name still leaves the space after the key.
    const struct {
        const char* typed;
        const char* line;
    } cases[] = {
        {"", "set name "},
        {"Player", "set name Player"},
        {"Big Boss ", "set name \"Big Boss \""},
        {"Spieler \xc4", "set name \"Spieler \xc4\""},
        {"tab\there", "set name \"tab\there\""},
        {"say \"hi\" x", "set name say \"hi\" x"}, // no quoting makes it whole: as typed
        {"no;blank", "set name no;blank"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config_lines::name({c.typed, 0, 0}), c.line) << c.typed;
}

// Negative limits are written through unchanged, not clamped to 0. An empty map name likewise
// leaves "map " with its trailing space.
TEST(NumberLines, WriteNegativeNumbersWithTheirSign) {
    DeathmatchOptions options;
    options.maxClients = -3;
    options.timeLimit = -2147483647;
    options.fragLimit = 12;
    EXPECT_EQ(config_lines::maxClients(options), "set maxclients -3");
    EXPECT_EQ(config_lines::timeLimit(options), "set timelimit -2147483647");
    EXPECT_EQ(config_lines::fragLimit(options), "set fraglimit 12");
    EXPECT_EQ(config_lines::map(""), "map ");
}

// Covers the path from options to disk. The selections of -1 come out as crosshair 1 and hand 0,
// and the map is the default held by the options.
TEST(DeathmatchFile, InitialValuesGiveTheEightLinesIn175Bytes) {
    TempDir dir;
    const auto file = dir / "Tarnwick.cfg";
    // The lines carry no endings of their own; writing the file adds a carriage return and line
    // feed after each, the last included.
    writeTextFile(file.string(), deathmatchConfigLines(initialOptions(8), {"Player", -1, -1}));
    const std::string expected = "set dmflags 32796\r\n"
                                 "set maxclients 8\r\n"
                                 "set fraglimit 0\r\n"
                                 "set timelimit 0\r\n"
                                 "map q2dm1\r\n"
                                 "set name Player\r\n"
                                 "set crosshair                      1\r\n"
                                 "set hand                           0\r\n";
    // Reading raw bytes keeps the carriage returns in the comparison.
    EXPECT_EQ(readBytes(file), expected);
    // The text of the eight lines takes 159 bytes and their endings 16, which makes 175.
    EXPECT_EQ(expected.size(), 175u);
}

// Comparing whole vectors fixes the order and number of lines as well as their text. The bot
// settings are split: six precede the deathmatch lines, while bot_num and bot_skill sit between
// maxclients and fraglimit.
TEST(EraserFile, InitialValuesGiveTheSeventeenLines) {
    const std::vector<std::string> expected = {
        "set bot_allow_client_commands   1",
        "set bot_show_connect_info       1",
        "set teamplay                    1",
        "set bot_auto_skill              0",
        "set bot_free_clients            0",
        "set players_per_team\t\t4",
        "set dmflags 32796",
        "set deathmatch 1",
        "set maxclients 24",
        "set bot_num 4",
        "set bot_skill 1",
        "set fraglimit 0",
        "set timelimit 0",
        "map Q2DM1",
        "set name Player",
        "set crosshair                      1",
        "set hand                           0",
    };
    EXPECT_EQ(eraserConfigLines(initialOptions(24), EraserBotOptions{}, {"Player", -1, -1}),
              expected);
}

// Flips the switches from their defaults, so a line that ignored its option would still show the
// initial value. A minus sign starts in the column where the digit normally stands, pushing the
// number one character to the right.
TEST(EraserFile, WritesSwitchesOffAndNegativeCounts) {
    EraserBotOptions bots;
    bots.allowClientCommands = bots.showConnectInfo = bots.teamplay = false;
    bots.autoSkill = true;
    bots.freeClients = -1;
    bots.playersPerTeam = -2;
    bots.botCount = 20;
    bots.skill = 3;
    const auto lines = eraserConfigLines(initialOptions(24), bots, {"", 0, 0});
    // The positions follow the seventeen-line order of the previous test, so inserting or moving a
    // line means renumbering these checks.
    EXPECT_EQ(lines[0], "set bot_allow_client_commands   0");
    EXPECT_EQ(lines[2], "set teamplay                    0");
    EXPECT_EQ(lines[3], "set bot_auto_skill              1");
    EXPECT_EQ(lines[4], "set bot_free_clients            -1");
    EXPECT_EQ(lines[5], "set players_per_team\t\t-2");
    EXPECT_EQ(lines[9], "set bot_num 20");
    EXPECT_EQ(lines[10], "set bot_skill 3");
}

// The server list ends at the map, with no name, crosshair or hand lines, and takes the map as an
// argument of its own.
TEST(CtcFiles, InitialValuesGiveServerCfgAndCtcIni) {
    // The parentheses around the vector keep the macro from splitting its braces at the commas.
    EXPECT_EQ(ctcServerConfigLines(initialOptions(8), "Q2DM1"),
              (std::vector<std::string>{"set dmflags 32796", "set deathmatch 1", "set maxclients 8",
                                        "set fraglimit 0", "set timelimit 0", "map Q2DM1"}));
    // Keys are padded to 16 characters, so values start in column 17; the longest,
    // autorespawntime, leaves a single blank. The default teams value of 15 means all four colours
    // are checked.
    const std::vector<std::string> ini = {
        "smallhealth     1",  "bighealth       0",  "armor           0",  "invuln          0",
        "droppable       1",  "fragscore       1",  "autostart       1",  "stdlog          0",
        "allowmenu       0",  "allowobserver   1",  "allowcamera     1",  "autorespawn     1",
        "randomspawn     1",  "levelcycling    1",  "scoretime       10", "droptime        5",
        "respawntime     10", "autorespawntime 60", "feathers        5",  "glow            3",
        "motdduration    2",  "teams           15", "notouchdelay    2",  "maxholdscore    2",
        "kickback        10"};
    EXPECT_EQ(ctcIniLines(CtcRules{}), ini);
}

// The four arguments weigh 1, 2, 4 and 8 in order. First and third give 1 + 4 = 5, second and
// fourth 2 + 8 = 10, so the two mixed cases together would reveal most exchanged weights.
TEST(CtcFiles, TeamsValueCountsOnlyCheckedColours) {
    EXPECT_EQ(ctcTeamsValue(false, false, false, false), 0);
    EXPECT_EQ(ctcTeamsValue(true, true, true, true), 15);
    EXPECT_EQ(ctcTeamsValue(true, false, true, false), 5);
    EXPECT_EQ(ctcTeamsValue(false, true, false, true), 10);
}

} // namespace
