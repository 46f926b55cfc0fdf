// Buddies, spectating, joining a game that is not installed, and the Servers window's saved view.
#include "core/files/game_files.h"
#include "core/servers/buddies.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "core/servers/player_commands.h"
#include "core/servers/remote_console.h"
#include "core/servers/servers_view.h"
#include "core/servers/stored_lists.h"
#include "core/settings/settings_store.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>

using namespace core;
using namespace core::servers;

namespace {

// Checks what surrounds joining a server: whom a buddy entry names, how a join is planned, what
// the registry keeps, and how remote console text is sent, read and masked. Most tests run a table
// of inputs against pure functions and share nothing; the join plans share a temporary Quake 2
// folder, and the stored lists and view share a test registry. This helper sets the top bit of
// each byte, as the game's coloured text does, so 'R' (0x52) becomes 0xD2, and the readers are
// expected to clear it again.
std::string highBit(const std::string& text) {
    std::string coloured;
    for (const char c : text)
        coloured += static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    return coloured;
}

// A star stands for any run of characters, even none, and the rest of the pattern has to cover the
// whole name; brackets are plain characters. "ab*ba" needs at least four characters, so "aba"
// fails, and "*an*an*an*" fails on "banana", which holds "an" twice. An empty entry matches
// nothing, yet "**" matches an empty name.
TEST(Buddies, NamesAreComparedAsPlainTextWithoutCaseAndWithStars) {
    const struct {
        std::string pattern, name;
        bool buddy;
    } cases[] = {
        {"Ranger", "Ranger", true},
        {"ranger", "RANGER", true},
        {"Ranger", highBit("Ranger"), true}, // the game's coloured text
        {highBit("ranger"), "Ranger", true}, // a coloured entry
        {"Ranger", "Rangers", false},
        {"Ranger", "The Ranger", false},
        {"*ranger*", "[clan] Ranger (afk)", true},
        {"[clan]*", "[CLAN]phobos", true},
        {"[clan]*", "phobos[clan]", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*", "anyone", true},
        {"", "", false}, // an empty entry names nobody
        {"x", "", false},
        {"**", "", true},
        {"ab*ba", "aba", false}, // the end's piece may not reuse the start's
        {"a*a", "a", false},
        {"a*", "a", true},
        {"*b", "ab", true},
        {"*an*an*", "banana", true},
        {"*an*an*an*", "banana", false},
    };
    // The message names pattern and name, since a failing row of the table could not be told apart
    // otherwise.
    for (const auto& c : cases)
        EXPECT_EQ(namesBuddy(c.pattern, c.name), c.buddy) << c.pattern << " / " << c.name;
    // Long names and many stars stay quick: no exponential backtracking.
    EXPECT_FALSE(namesBuddy(std::string(100, '*') + "b", std::string(256, 'a')));

    // Each player is a name, a score and a ping. The first name is coloured, so the results below
    // also show that names come back as plain text.
    const Status status{{}, {{highBit("Ranger"), 3, 40}, {"Phobos", 1, 20}, {"ranger2", 0, 99}}};
    // Without a star the entry has to be the whole name, so ranger2 is left out.
    EXPECT_EQ(buddiesPlaying(status, {"ranger"}), (std::vector<std::string>{"Ranger"}));
    // The names come in the order of the server's reply, not of the entries: going by entries
    // would put ranger2 before Phobos.
    EXPECT_EQ(buddiesPlaying(status, {"ranger*", "PHOBOS"}),
              (std::vector<std::string>{"Ranger", "Phobos", "ranger2"}));
    EXPECT_TRUE(buddiesPlaying(status, {}).empty());
}

// The player's own remote console password in Extra arguments: the server's password, and
// what a preset keeps without it.
TEST(ExtraArguments, GiveTheirRemoteConsolePasswordAndKeepTheRestWithoutIt) {
    const struct {
        const char* extra;
        // No value means that no password was given, which is not the same as an empty one: a bare
        // "+set rcon_password" at the end has none, and its text stays as it was.
        std::optional<std::string> password;
        const char* withoutIt;
    } cases[] = {
        {"+set rcon_password myS3cret", "myS3cret", ""},
        {"+set maxclients 4 +set rcon_password myS3cret +map q2dm2", "myS3cret",
         "+set maxclients 4 +map q2dm2"},
        {"+SET RCON_PASSWORD \"two words\"  +set x 1", "two words", "+set x 1"},
        {"+set rcon_password a +set rcon_password b", "b", "+set rcon_password a"},
        {"+set rcon_password", std::nullopt, "+set rcon_password"},
        {"+set password letmein", std::nullopt, "+set password letmein"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // One call gives both halves, so the password and the remaining text come from the same
        // reading. The blanks around the removed setting go with it: one is left between "+set
        // maxclients 4" and "+map q2dm2".
        const ExtraRconPassword found = extraRconPassword(c.extra);
        EXPECT_EQ(found.password, c.password) << c.extra;
        EXPECT_EQ(found.withoutIt, c.withoutIt) << c.extra;
    }
}

// needpass is a set of bits: 1 asks for the players' password, 2 for the spectators', so "3" asks
// for both and "2" for the spectators' alone. maxspectators has to be a number above zero; text,
// an empty value and "-2" all count as none.
TEST(Spectating, TheServerSaysWhetherItTakesSpectatorsAndAPassword) {
    const struct {
        const char* maxspectators;
        const char* needpass;
        bool takes, spectatorPassword, password;
    } cases[] = {
        {"4", "0", true, false, false}, {"0", "0", false, false, false},
        {"", "", false, false, false},  {"x", "2", false, true, false},
        {"1", "2", true, true, false},  {"8", "3", true, true, true},
        {"8", "1", true, false, true},  {"-2", "two", false, false, false},
    };
    for (const auto& c : cases) {
        const Status status{{{"maxspectators", c.maxspectators}, {"needpass", c.needpass}}, {}};
        EXPECT_EQ(takesSpectators(status), c.takes) << c.maxspectators;
        EXPECT_EQ(needsSpectatorPassword(status), c.spectatorPassword) << c.needpass;
        EXPECT_EQ(needsPassword(status), c.password) << c.needpass;
    }
}

class JoinPlans : public testing::Test {
  protected:
    // The members are initialised before this body runs, so dir_ can be used here. The folder ctc
    // exists for the tests, while rocket is deliberately absent.
    JoinPlans() { std::filesystem::create_directories(dir_.path() / "ctc"); }
    testing_support::TempDir dir_;
    // Has to stay below dir_ and above own_: members are initialised in the order they are
    // declared, and each of these is made from the one before.
    const std::string q2_ = dir_.path().string();
    const engines::Engine own_ = engines::folderProgram(q2_);
    const ServerAddress server_{"10.0.0.1", 27911};
};

// A spectator joins with `spectator 1` on the command line; its password goes into the
// executed file as the `spectator` setting, after the command line's, never on the line.
TEST_F(JoinPlans, ASpectatorJoinsWithItsPasswordInTheFile) {
    // The last argument decides whether to spectate: an empty string still means spectating,
    // without a password, while leaving it out, as a later test does, means playing. With no
    // password there is nothing to hide, so no file is planned.
    const auto open = joinPlan(q2_, own_, "baseq2", server_, "", std::string());
    EXPECT_EQ(open.start.arguments, "+set port 0 +set spectator 1 +connect 10.0.0.1:27911");
    EXPECT_TRUE(open.files.empty());

    const auto locked = joinPlan(q2_, own_, "ctc", server_, "play pw", std::string("watch pw"));
    // The order matters. The file is executed after "+set spectator 1", so its password replaces
    // the 1, and before +connect, so both passwords are set when the client connects.
    EXPECT_EQ(locked.start.arguments, "+set port 0 +set game ctc +set spectator 1 +exec "
                                      "tarnwick_join.cfg +connect 10.0.0.1:27911");
    ASSERT_EQ(locked.files.size(), 1u);
    // The file belongs in the folder of the game being joined, here ctc, where the engine's +exec
    // looks for it.
    EXPECT_EQ(locked.files[0].path, files::inDirectory(files::inDirectory(q2_, "ctc"), kJoinFile));
    EXPECT_EQ(locked.files[0].bytes, "set password \"play pw\"\r\nset spectator \"watch pw\"\r\n");
    EXPECT_TRUE(locked.files[0].secret);
    EXPECT_EQ(locked.start.arguments.find("watch"), std::string::npos);

    // A password that was not given gets no line: the file holds the spectator setting and no
    // empty "set password".
    const auto onlyWatch = joinPlan(q2_, own_, "baseq2", server_, "", std::string("w"));
    ASSERT_EQ(onlyWatch.files.size(), 1u);
    EXPECT_EQ(onlyWatch.files[0].bytes, "set spectator \"w\"\r\n");
    // The quote would end the value inside the file and let "quit" stand as a command of its own,
    // so such a password is refused instead of being written.
    EXPECT_THROW(joinPlan(q2_, own_, "ctc", server_, "", std::string("a\";quit")), Error);
}

// A game installed nowhere is joined all the same (the client downloads what the server
// offers; whether it is installed is the installation's to say).
TEST_F(JoinPlans, AGameThatIsNotInstalledIsStillJoined) {
    // Without the last argument this is a player's join, so no spectator setting appears. The
    // password still needs a file, and the plan names the folder it has to go into.
    const auto plan = joinPlan(q2_, own_, "rocket", server_, "pw");
    EXPECT_EQ(plan.start.arguments,
              "+set port 0 +set game rocket +exec tarnwick_join.cfg +connect 10.0.0.1:27911");
    EXPECT_EQ(plan.folders, (std::vector<std::string>{files::inDirectory(q2_, "rocket")}))
        << "the password's folder is made";
}

class StoredBuddiesAndView : public testing::Test {
  protected:
    testing_support::TestStore store_;
    // Refers into store_, so it has to be declared after it.
    Registry& registry_ = store_.registry();
    // The key the saved view is read from; the tests that write raw values, past saveServersView,
    // need its path.
    const std::string viewKey_ = store::kLauncherKey + "\\Servers\\View";
};

TEST_F(StoredBuddiesAndView, BuddiesAreKeptPlainOnceEachAndAtMost200) {
    EXPECT_TRUE(stored::buddies(registry_).empty());
    // Five entries become three: blanks around a name are trimmed, colour is removed, the empty
    // one is dropped, and the second Ranger is a duplicate once the first is trimmed.
    ASSERT_EQ(stored::saveBuddies(registry_, {" Ranger ", highBit("Phobos"), "", "Ranger", "[c]*"}),
              stored::Change::Made);
    EXPECT_EQ(stored::buddies(registry_), (std::vector<std::string>{"Ranger", "Phobos", "[c]*"}));
    std::vector<std::string> many;
    for (int i = 0; i < 201; ++i)
        many.push_back("b" + std::to_string(i));
    // 201 entries are one too many. The whole list is refused, not cut to 200, so the three names
    // saved before are still there; without its last entry the same list is taken.
    EXPECT_EQ(stored::saveBuddies(registry_, many), stored::Change::Full);
    EXPECT_EQ(stored::buddies(registry_).size(), 3u) << "a list that does not fit changes nothing";
    many.pop_back();
    ASSERT_EQ(stored::saveBuddies(registry_, many), stored::Change::Made);
    EXPECT_EQ(stored::buddies(registry_), many);
}

TEST_F(StoredBuddiesAndView, AViewIsKeptWhole) {
    // The numbers are how many sources and columns the window has: with 4 and 8, a source is 0 to
    // 3 and a sort column 0 to 7. With nothing saved yet, an untouched view comes back.
    EXPECT_EQ(readServersView(registry_, 4, 8), ServersView{});
    ServersView view;
    view.source = 2;
    view.sortColumn = 3;
    view.descending = true;
    view.filter = "q2dm1";
    view.hideEmpty = true;
    // Flags that are off are saved too, and have to come back as off rather than as not set.
    view.hideFull = false;
    view.hidePassword = true;
    view.onlyBuddies = false;
    view.maxPing = 150;
    view.game = "ctf";
    view.columnWidths = {300, 80, 70, 60, 50, 40, 60, 150};
    view.splitter = {320, 180};
    // The window may start left of the screen's origin, so a negative position is kept here,
    // unlike a negative splitter size.
    view.geometry = std::array<int, 4>{-20, 40, 900, 600};
    ASSERT_TRUE(saveServersView(registry_, view));
    EXPECT_EQ(readServersView(registry_, 4, 8), view);
    // Eight saved widths cannot be matched to seven columns, so all of them are dropped.
    EXPECT_TRUE(readServersView(registry_, 4, 7).columnWidths.empty()) << "another set of columns";
}

// Each value that cannot be used is left out; the others are still taken.
TEST_F(StoredBuddiesAndView, AHostileViewIsIgnoredValueByValue) {
    // Each row spoils one value: out of range (source 4 of 0 to 3), not a plain number ("1e3"),
    // too long, holding control characters, or with the wrong number of parts. 99999999999 does
    // not fit an int and must not wrap into something usable.
    const struct {
        const char* name;
        std::string text;
    } hostile[] = {
        {"Source", "4"},
        {"Source", "-1"},
        {"Source", "1e3"},
        {"SortColumn", "8"},
        {"SortColumn", "x"},
        {"SortOrder", "sideways"},
        {"Filter", "a\nb"},
        {"Filter", std::string(201, 'x')},
        {"Filter", "\x1b[2J"},
        {"Filter", "quake2://10.0.0.1"},
        {"HideEmpty", "yes"},
        {"HideEmpty", "2"},
        {"MaxPing", "-1"},
        {"MaxPing", "10000"},
        {"MaxPing", "fast"},
        {"Game", "ctf;quit"},
        {"Game", "../baseq2"},
        {"Game", std::string(65, 'g')},
        {"ColumnWidths", "1,2,3"},
        {"ColumnWidths", "1,2,3,4,5,6,7,0"},
        {"ColumnWidths", "1,2,3,4,5,6,7,8,9"},
        {"ColumnWidths", "1,2,3,4,5,6,7,999999"},
        {"ColumnWidths", "1,2,3,4,5,6,7,"},
        {"ColumnWidths", std::string(100000, '1')},
        {"Splitter", "10"},
        {"Splitter", "10,-1"},
        {"Splitter", ",10"},
        {"Geometry", "0,0,50,50"},
        {"Geometry", "0,0,900"},
        {"Geometry", "0,0,900,600,1"},
        {"Geometry", "99999999999,0,900,600"},
    };
    for (const auto& c : hostile) {
        // Starts each row from an empty key, so that a bad value of the row before cannot linger
        // and spoil this one.
        ASSERT_TRUE(registry_.deleteKey(viewKey_));
        // The spoiled pair comes last, so it replaces the good one where both have the same name,
        // as with Source.
        registry_.openKey(viewKey_)->writeStrings(
            {{"Source", "1"}, {"SortColumn", "2"}, {"SortOrder", "ascending"}, {c.name, c.text}});
        const ServersView read = readServersView(registry_, 4, 8);
        const std::string name = c.name;
        if (name == "Source") {
            EXPECT_EQ(read.source, std::nullopt) << c.text;
        } else {
            EXPECT_EQ(read.source, 1) << "the others still taken: " << name;
        }
        // Column and order are taken together or not at all: with "SortOrder" set to "sideways",
        // the good column 2 is dropped as well.
        if (name == "SortColumn" || name == "SortOrder") {
            EXPECT_EQ(read.sortColumn, std::nullopt) << c.text;
        }
        // Nothing good was written for these, so they stay unset in every row; a value here would
        // mean that the spoiled one was taken.
        EXPECT_EQ(read.filter, std::nullopt) << c.text;
        EXPECT_EQ(read.hideEmpty, std::nullopt) << c.text;
        EXPECT_EQ(read.maxPing, std::nullopt) << c.text;
        EXPECT_EQ(read.game, std::nullopt) << c.text;
        EXPECT_TRUE(read.columnWidths.empty()) << name;
        EXPECT_TRUE(read.splitter.empty()) << name;
        EXPECT_EQ(read.geometry, std::nullopt) << name;
    }
    ASSERT_TRUE(registry_.deleteKey(viewKey_));
    // The value is a good 1, but stored as a number where the view is kept as text, so it is not
    // taken.
    registry_.openKey(viewKey_)->writeNumber("Source", 1);
    EXPECT_EQ(readServersView(registry_, 4, 8).source, std::nullopt) << "a value of another kind";
}

} // namespace

namespace {
// A buddy is told once when they come to a server, again only after having left it.
// The most buddies against the most players a reply brings, each name as long as it can be
// and each pattern one that backtracks on it, stay well within a frame of the window.
TEST(Buddies, AWholeReplyAgainstEveryBuddyIsQuick) {
    // Odd entries chain eight "*a" pieces and end in "b" and a number; even ones look for forty
    // letters a and then a number. The names hold neither a "b" nor a digit, so no entry can match
    // and each has to be searched until it fails.
    std::vector<std::string> buddies;
    for (int i = 0; i < 200; ++i)
        buddies.push_back(i % 2 ? "*a*a*a*a*a*a*a*a*b" + std::to_string(i)
                                : "*" + std::string(40, 'a') + "*" + std::to_string(i) + "*");
    Status status;
    for (std::size_t i = 0; i < kMostPlayers; ++i)
        status.players.push_back({std::string(kMostTextBytes - 1, 'a') + "c", 0, 0});
    // The steady clock cannot jump when the system's time is set, so the measured time is real.
    const auto started = std::chrono::steady_clock::now();
    const auto playing = buddiesPlaying(status, buddies);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_TRUE(playing.empty());
    EXPECT_LT(took.count(), 50) << "ms for " << kMostPlayers << " players and 200 buddies";
}

TEST(Buddies, OnlyThoseWhoCameSinceTheLastAnswerAreTold) {
    // Remembers, for each server address, the buddies of its last answer, so the order of the
    // calls below is part of the test.
    BuddySightings sightings;
    using Names = std::vector<std::string>;
    EXPECT_EQ(sightings.arrived("a:1", {"Ranger"}), Names{"Ranger"});
    EXPECT_EQ(sightings.arrived("a:1", {"Ranger"}), Names{});
    EXPECT_EQ(sightings.arrived("b:1", {"Ranger"}), Names{"Ranger"}) << "another server";
    // Ranger was in the last answer of a:1, so Phobos alone is new, and is told once though listed
    // twice.
    EXPECT_EQ(sightings.arrived("a:1", {"Ranger", "Phobos", "Phobos"}), Names{"Phobos"});
    // An empty answer has to be passed on as well: it is what makes Ranger count as gone, and so
    // as new in the next call.
    EXPECT_EQ(sightings.arrived("a:1", {}), Names{});
    EXPECT_EQ(sightings.arrived("a:1", {"Ranger"}), Names{"Ranger"}) << "left and came back";
}
} // namespace

namespace {
TEST(RemoteConsole, RequestsCarryAPasswordAndACommandThatFitTheLine) {
    // Four 0xFF bytes mark a packet outside a game's connection. In these literals the letter
    // after \xff must not be a hex digit, or it would become part of the escape; "r" and "p" are
    // not.
    EXPECT_EQ(rconRequest("s3cret", "status"), std::string("\xff\xff\xff\xffrcon s3cret status"));
    EXPECT_EQ(rconRequest("pw", "say hello there"),
              std::string("\xff\xff\xff\xffrcon pw say hello there"));
    // The server splits the line at blanks, so a password with a blank would spill into the
    // command. The command comes last and may hold blanks, but no line break, which could start a
    // second one.
    for (const char* password : {"", "two words", "a\"b", "tab\there", "nl\n"})
        EXPECT_THROW(rconRequest(password, "status"), Error) << password;
    EXPECT_THROW(rconRequest(std::string(65, 'p'), "status"), Error);
    for (const std::string& command :
         {std::string(), std::string("  "), std::string("status\nquit"), std::string(1001, 'x'),
          std::string("say \x1b[2J")})
        EXPECT_THROW(rconRequest("pw", command), Error) << command;
    // The longest command that is taken; 1001 characters are refused above.
    EXPECT_NO_THROW(rconRequest("pw", std::string(1000, 'x')));
}

TEST(RemoteConsole, RepliesAreReadAsPlainText) {
    // The header and the word "print" are removed, coloured bytes become plain (0xD2 is "R"
    // again), and the bell and the carriage return are dropped while line breaks stay. A reply
    // without text gives an empty string, whereas no value means it was not a console reply at
    // all.
    const struct {
        std::string datagram;
        std::optional<std::string> text;
    } cases[] = {
        {"\xff\xff\xff\xffprint\nBad rcon_password.\n", "Bad rcon_password.\n"},
        {"\xff\xff\xff\xffprint\nmap: q2dm1\nnum score", "map: q2dm1\nnum score"},
        {"\xff\xff\xff\xffprint\n\xd2\xe1\xee\xe7\xe5\xf2 came\x07\r\n", "Ranger came\n"},
        {"\xff\xff\xff\xffprint\n", ""},
        {"\xff\xff\xff\xffstatusResponse\n", std::nullopt},
        {"print\nno header", std::nullopt},
        {"\xff\xff\xff", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRconReply(c.datagram), c.text) << c.datagram;
    // A reply that is too long is still taken, but what comes back is bounded.
    const auto huge = readRconReply("\xff\xff\xff\xffprint\n" + std::string(100000, 'x'));
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->size(), kMostReplyBytes);
}
} // namespace

namespace {
// The server cuts a long reply inside a line: `   - port "27910"` came as "   -" at the end of
// one datagram and ` port "27910"` at the start of the next.
TEST(RemoteConsole, ALineCutBetweenDatagramsIsJoinedWhole) {
    // Gives out text up to the last line break and holds the rest for the next datagram. Masking
    // works on whole lines, so a secret's name and its value have to arrive together.
    ReplyLines lines;
    EXPECT_EQ(lines.take("S    - maxclients \"8\"\n   -"), "S    - maxclients \"8\"\n");
    EXPECT_TRUE(lines.holding());
    EXPECT_EQ(lines.take(" port \"27910\"\n97 cvars\n"), "   - port \"27910\"\n97 cvars\n");
    EXPECT_FALSE(lines.holding());
    // Pieces without a line break pile up until flush gives them out with one added; a second
    // flush has nothing left.
    EXPECT_EQ(lines.take("no end"), "");
    EXPECT_EQ(lines.take(" yet"), "");
    EXPECT_EQ(lines.flush(), "no end yet\n") << "a line nothing ends is shown in the end";
    EXPECT_EQ(lines.flush(), "");

    // Text of exactly the bound is still held. One more byte passes it, and everything held goes
    // out as a line, so a server that never ends its line cannot fill the memory.
    const std::string endless(kMostReplyBytes, 'x');
    EXPECT_EQ(lines.take(endless), "");
    EXPECT_EQ(lines.take("y"), endless + "y\n") << "a held line is bounded";
    EXPECT_FALSE(lines.holding());
}

// The engine echoes every remote command with its password, and prints the passwords' values
// where the console lists variables.
TEST(RemoteConsole, TheConsoleShowsNoSecret) {
    // The mask is eight stars whatever the length, so it does not give the length away: the four
    // letters of "h0st" become eight. The variable's name has to match whole, which leaves
    // needpassword readable, and an empty value stays empty to show that none is set. A chat line
    // of the same form is masked too.
    const struct {
        const char* line;
        const char* shown;
    } lines[] = {
        {"rcon Xy7pQ2rT9sLm4kWz status", "rcon ******** status"},
        {"rcon wrong", "rcon ********"},
        {"  rcon s3cret sv addip 10.0.0.1", "  rcon ******** sv addip 10.0.0.1"},
        {"Rcon from [127.0.0.1]:60389:", "Rcon from [127.0.0.1]:60389:"},
        {"S    - rcon_password \"r3mote\"", "S    - rcon_password \"********\""},
        {"   - password \"h0st\"", "   - password \"********\""},
        {"   - spectator_password \"sp3c\"", "   - spectator_password \"********\""},
        {"\"rcon_password\" is \"r3mote\"", "\"rcon_password\" is \"********\""},
        {"   - password \"\"", "   - password \"\""},
        {"   - needpassword \"1\"", "   - needpassword \"1\""},
        {"   - port \"27910\"", "   - port \"27910\""},
        {"Ranger: my password \"is\" safe", "Ranger: my password \"********\" safe"},
        {"rcon", "rcon"},
    };
    for (const auto& c : lines)
        EXPECT_EQ(maskedConsoleLine(c.line), c.shown) << c.line;
}

// Every secret known for the server is masked wherever it stands, and so are the passwords of
// a userinfo the engine echoes with a command's leftover bytes.
TEST(RemoteConsole, KnownSecretsAndEchoedUserinfoAreMaskedAnywhere) {
    // The empty entry has to be passed over, since an empty text is found at every position.
    const std::vector<std::string> secrets{"Xyz123", "j0in", ""};
    // A userinfo value is masked for its key, up to the next backslash, so "other" goes although
    // it is not a known secret. Two secrets in a row give sixteen stars, and a quoted value that
    // was cut off is masked even without its closing quote.
    const struct {
        const char* line;
        const char* shown;
    } lines[] = {
        {"rcon Xyz123 status \\Intruder\\skin\\male/grunt\\password\\j0in\\rate\\25000\"",
         "rcon ******** status \\Intruder\\skin\\male/grunt\\password\\********\\rate\\25000\""},
        {"\\name\\Spy\\password\\other\\spectator\\sp3c",
         "\\name\\Spy\\password\\********\\spectator\\********"},
        {"\\password\\", "\\password\\"},
        {"Xyz123", "********"},
        {"echo says Xyz123Xyz123 and j0in.", "echo says **************** and ********."},
        {"\"rcon_password\" is \"Xyz123\"", "\"rcon_password\" is \"********\""},
        {"junk\x01 rcon_password \"Xy", "junk\x01 rcon_password \"********"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& c : lines)
        EXPECT_EQ(maskedConsoleLine(c.line, secrets), c.shown) << c.line;
}

// A line too long to hold is cut where no secret is split, so each piece masks it whole.
TEST(RemoteConsole, ALongLineIsNeverCutInsideASecret) {
    const std::vector<std::string> secrets{"Secret99"};
    const std::string line = std::string(4090, 'a') + "Secret99" + std::string(2000, 'b');
    // The secret covers positions 4090 to 4097, so a cut at 4096 would leave six of its letters in
    // one piece and two in the next. The cut moves back to its start; at 4089 it lies before the
    // secret and stays.
    const std::size_t cut = maskedCut(line, 4096, secrets);
    EXPECT_EQ(cut, 4090u);
    EXPECT_EQ(maskedCut(line, 4089, secrets), 4089u);
    // The name starts at 4091, after the blank. Cutting later would part it from its value, and
    // the next piece would show the value without the name that gets it masked.
    const std::string quoted = std::string(4090, 'a') + " password \"" + std::string(3000, 'p');
    EXPECT_EQ(maskedCut(quoted, 4096, {}), 4091u) << "before the name of the open quoted value";
    const std::string all = "password \"" + std::string(6000, 'p');
    // Moving back would give a cut at 0 and no progress, so the whole text of 6010 characters goes
    // out in one piece, longer than the limit.
    EXPECT_EQ(maskedCut(all, 4096, {}), all.size()) << "one secret spans it all: it goes whole";
    EXPECT_EQ(maskedConsoleLine(all), "password \"********");
}

TEST(RemoteConsole, TheConsolesStatusGivesSlotsAndAddresses) {
    // A name may hold blanks, as in "two words here", so rows cannot simply be split at them. CNCT
    // and ZMBI stand where the ping would be, which is why the ping is kept as text. The last two
    // rows have no slot number and are skipped.
    const std::string printed =
        "map              : q2dm3\n"
        "num score ping name            lastmsg address               qport \n"
        "--- ----- ---- --------------- ------- --------------------- ------\n"
        "  0     3   40 Ranger                0 10.0.0.7:27901         4242\n"
        "  1    -2 CNCT two words here        1 192.168.1.20:27902      77\n"
        "  2     0 ZMBI gone                 40 10.0.0.9:1             12\n"
        " 17     5   12 loop                  0 loopback               4\n"
        "garbage line\n"
        "  x     1    1 bad                   0 1.2.3.4:5               6\n";
    const auto status = readConsoleStatus(printed);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->map, "q2dm3");
    EXPECT_EQ(status->players,
              (std::vector<ConsolePlayer>{{0, 3, "40", "Ranger", "10.0.0.7:27901"},
                                          {1, -2, "CNCT", "two words here", "192.168.1.20:27902"},
                                          {2, 0, "ZMBI", "gone", "10.0.0.9:1"},
                                          {17, 5, "12", "loop", "loopback"}}));
    // Without a map line the text is no status and gives no value; with a map but no table it is a
    // status without players.
    EXPECT_EQ(readConsoleStatus("Bad rcon_password.\n"), std::nullopt);
    EXPECT_EQ(readConsoleStatus("map: q2dm1\n")->players.size(), 0u) << "no table: nobody";

    const struct {
        const char* address;
        const char* ip;
    } ips[] = {{"10.0.0.7:27901", "10.0.0.7"},
               {"[127.0.0.1]:60389", "127.0.0.1"},
               {"loopback", ""},
               {"10.0.0.7", ""},
               {"1.2.3:4", ""},
               {"1.2.3.4;quit:5", ""},
               {"[::1]:27901", ""},
               {"[1.2.3.4:5", ""},
               {"1.2.3.256:5", ""},
               {"1..3.4:5", ""},
               {"[[1.2.3.4]]:5", ""},
               {"1.2.3.4.5:6", ""}};
    for (const auto& c : ips)
        EXPECT_EQ(playerIp(c.address), c.ip) << c.address;
}

// The players panel's commands: each checked here, so that no typed text, name or address
// can start another console command.
TEST(PlayerCommands, AreOneCommandEachAndRefuseWhatWouldStartAnother) {
    namespace commands = player_commands;
    EXPECT_EQ(commands::kick(3), "kick 3");
    // A ban takes the address as the console prints it, and its port and brackets are removed: the
    // client's port may change, its address is what is banned.
    EXPECT_EQ(commands::ban("10.0.0.8:27901"), "sv addip 10.0.0.8");
    EXPECT_EQ(commands::ban("[127.0.0.1]:60389"), "sv addip 127.0.0.1");
    for (const char* address : {"loopback", "1.2.3.4;quit:5", ""})
        EXPECT_THROW(commands::ban(address), Error) << address;
    // Lifting a ban takes the bare address, so the forms with a port or brackets, which ban
    // accepts, are refused here.
    EXPECT_EQ(commands::liftBan("127.0.0.2"), "sv removeip 127.0.0.2");
    for (const char* ip : {"127.0.0.2:27901", "1.2.3.4;quit", "", "[127.0.0.1]"})
        EXPECT_THROW(commands::liftBan(ip), Error) << ip;
    // The banned among the players the console lists, whatever the engine's address form.
    const ConsoleStatus status{"q2dm1",
                               {{0, 0, "1", "Ranger", "[127.0.0.2]:27901"},
                                {1, 0, "1", "Other", "127.0.0.3:27901"},
                                {2, 0, "1", "Again", "127.0.0.2:27902"},
                                {3, 0, "1", "Local", "loopback"}}};
    // Slots 0 and 2 share one address in two forms and with different ports, and both are found.
    // The loopback player has no address to compare.
    EXPECT_EQ(commands::bannedSlots(status, {"127.0.0.2"}), (std::vector<int>{0, 2}));
    EXPECT_TRUE(commands::bannedSlots(status, {}).empty());
    EXPECT_EQ(commands::say("  gg all \t"), "say gg all");
    // Blank text is nothing to say, not a mistake, so it gives no command instead of an error.
    EXPECT_EQ(commands::say(" \t "), std::nullopt);
    EXPECT_EQ(commands::changeMap(" q2dm2 "), "gamemap q2dm2");
    EXPECT_EQ(commands::changeMap("ctc/chicken-1_b"), "gamemap ctc/chicken-1_b");
    for (const char* map : {"q2dm1;quit", "q2dm1 q2dm2", "", "a\"b"}) {
        // Caught by hand because the message is checked too: it quotes the name as typed, even an
        // empty one. A name that is taken has to fail the test explicitly, as no exception would.
        try {
            commands::changeMap(map);
            ADD_FAILURE() << "taken: " << map;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "\"" + std::string(map) + "\" is not a map's name");
        }
    }
}
} // namespace
