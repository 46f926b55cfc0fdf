/*
 * Feeds hand-written server replies, launch plans and engines to the status reader, the hosting
 * code and the joining code, and compares whole results with literal expectations. Replies go in
 * as raw datagrams and come out as a Status, or nothing when the text is not one; the later tests
 * build a Status directly and turn it into game names, password needs and list rows. The hosting
 * tests fill a run plan, let host() change it in place and then look at its files, arguments and
 * port. The joining tests get a fresh plan back instead. Bad names, passwords and ports are
 * expected to throw Error before a plan has been altered.
 */
#include "core/errors.h"
#include "core/files/game_files.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "core/servers/row_text.h"
#include "core/servers/status.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace core;
using namespace core::servers;

namespace {

// Four 0xff bytes mark a Quake 2 packet outside a connection. The 'p' ends the last hex escape
// because it is no hex digit; text starting with a to f has to go in a separate literal, as
// "challenge" does below.
const std::string kHeader = "\xff\xff\xff\xffprint\n";

TEST(StatusReply, ReadsSettingsAndPlayers) {
    const auto status =
        readStatus(kHeader + "\\hostname\\Frag Fest\\mapname\\q2dm3\\maxclients\\16\\"
                             "gamedir\\ctc\\needpass\\1\n"
                             "12 48 \"Ranger\"\n"
                             "-3 999 \"Big \\\"Bad\\\" Bob\"\n");
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rule("hostname"), "Frag Fest");
    EXPECT_EQ(status->rule("mapname"), "q2dm3");
    EXPECT_EQ(status->rule("gamedir"), "ctc");
    // rule() gives the same empty string for a missing key as for a key sent with an empty value.
    EXPECT_EQ(status->rule("missing"), "");
    ASSERT_EQ(status->players.size(), 2u);
    // A player line is sent as two numbers and then the name, while Player is built name first: 12
    // 48 "Ranger" becomes {"Ranger", 12, 48}.
    EXPECT_EQ(status->players[0], (Player{"Ranger", 12, 48}));
    EXPECT_EQ(status->players[1].frags, -3);
    // Backslash is no escape inside a name. The line holds "Big \"Bad\" Bob", so the quote after
    // the first backslash closes the name and the backslash itself stays in it.
    EXPECT_EQ(status->players[1].name, "Big \\") << "a name ends at its closing quote";
}

// A reply as Yamagi Quake II's dedicated server (8.20) sent it to this reader, with a player
// line added in the form every engine uses.
TEST(StatusReply, ReadsWhatYamagisServerSends) {
    const auto status = readStatus(
        "\xff\xff\xff\xffprint\n\\cheats\\0\\coop\\0\\deathmatch\\1\\dmflags\\16\\fraglimit\\0"
        "\\gamedate\\Jan  8 2023\\gamename\\baseq2\\hostname\\Alpha\\mapname\\q2dm1"
        "\\maxclients\\6\\maxspectators\\4\\needpass\\0\\protocol\\34\\singleplayer\\0"
        "\\timelimit\\0\\version\\8.20 x86_64 Jan  8 2023 Linux\n"
        "0 33 \"Ranger\"\n");
    ASSERT_TRUE(status);
    // One rule for each key from cheats to version. Values hold spaces, even doubled ones as in
    // the dates, so only a backslash or the line's end may split them.
    EXPECT_EQ(status->rules.size(), 16u);
    EXPECT_EQ(status->rule("hostname"), "Alpha");
    EXPECT_EQ(status->rule("maxclients"), "6");
    EXPECT_EQ(status->rule("version"), "8.20 x86_64 Jan  8 2023 Linux");
    EXPECT_EQ(status->players, (std::vector<Player>{{"Ranger", 0, 33}}));
}

// What servers and the network send: each is read as far as it makes sense.
TEST(StatusReply, OddRepliesAreReadAsFarAsTheyGo) {
    // An expected nullopt means that the datagram is no status at all; a Status with few entries
    // means that the bad parts were dropped and the rest kept.
    struct Case {
        const char* what;
        std::string datagram;
        std::optional<Status> expected;
    };
    // The key with its two backslashes takes 10 characters and the value 500, which makes the 510
    // of the case's name.
    const std::string longLine = "\\hostname\\" + std::string(500, 'x');
    // In the empty-key case the pair "" and "x" is dropped as a pair, so map still meets its own
    // value a. Of the malformed player lines, "5" lacks its second number and "abc 3" has no first
    // one, so both go; "7 20" stays with an empty name, and an unclosed name runs to the end of
    // its line. A number too large for its field drops the line rather than being clamped.
    const Case cases[] = {
        {"no header", "print\n\\a\\b\n", std::nullopt},
        {"another command",
         "\xff\xff\xff\xff"
         "challenge 123\n",
         std::nullopt},
        {"header only", kHeader, std::nullopt},
        {"no line break after print", "\xff\xff\xff\xffprint", std::nullopt},
        {"a print that is no status", kHeader + "not a status", std::nullopt},
        {"players without settings", kHeader + "\n1 2 \"c\"\n", std::nullopt},
        {"text before the first backslash", kHeader + "junk\\map\\q2dm1\n",
         Status{{{"map", "q2dm1"}}, {}}},
        {"a key without its value", kHeader + "\\map\\q2dm1\\hostname\n",
         Status{{{"map", "q2dm1"}, {"hostname", ""}}, {}}},
        {"a key sent twice keeps the last", kHeader + "\\map\\a\\map\\b\n",
         Status{{{"map", "b"}}, {}}},
        {"an empty key", kHeader + "\\\\x\\map\\a\n", Status{{{"map", "a"}}, {}}},
        {"a 510-character settings line cut at its bound", kHeader + longLine + "\n",
         Status{{{"hostname", std::string(kMostTextBytes, 'x')}}, {}}},
        {"malformed player lines", kHeader + "\\a\\b\n5\nabc 3 \"x\"\n7 20\n8 9 \"unclosed\n",
         Status{{{"a", "b"}}, {{"", 7, 20}, {"unclosed", 8, 9}}}},
        {"a truncated player line", kHeader + "\\a\\b\n4 5 \"Ran",
         Status{{{"a", "b"}}, {{"Ran", 4, 5}}}},
        {"carriage returns", kHeader + "\\a\\b\r\n1 2 \"c\"\r\n",
         Status{{{"a", "b"}}, {{"c", 1, 2}}}},
        {"numbers out of range", kHeader + "\\a\\b\n99999999999 2 \"c\"\n",
         Status{{{"a", "b"}}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readStatus(c.datagram), c.expected) << c.what;
}

TEST(StatusReply, IsBoundedInWhatItBuilds) {
    // The keys k0 to k999 all differ; repeated keys would collapse into one rule and the bound
    // would not be reached.
    std::string rules = kHeader;
    for (int i = 0; i < 1000; ++i)
        rules += "\\k" + std::to_string(i) + "\\v";
    // This break ends the settings line. Without it the first player line would run on into the
    // value of k999.
    rules += "\n";
    for (int i = 0; i < 1000; ++i)
        rules += "1 2 \"p\"\n";
    const auto status = readStatus(rules);
    ASSERT_TRUE(status);
    // Going over a bound cuts the list at exactly that bound and does not refuse the reply. The
    // players are still read although the settings before them overflowed.
    EXPECT_EQ(status->rules.size(), kMostRules);
    EXPECT_EQ(status->players.size(), kMostPlayers);
}

// plainText() clears the high bit first and maps the result afterwards: 0xd2 becomes 0x52, which
// is R. In the last case 0x80 turns into 0 and 0xff into 0x7f, both dropped, while 0x9d turns into
// 0x1d and shows as <.
TEST(StatusReply, TextIsPlain) {
    struct Case {
        std::string sent;
        std::string shown;
    };
    // The codes 0x12 to 0x1b stand for the digits 0 to 9, which is why 0x1b, elsewhere the escape
    // character, comes out as 9. The literal before "b" is split because \x7fb would be read as
    // one escape.
    const Case cases[] = {
        {"\xd2\xe1\xee\xe7\xe5\xf2", "Ranger"}, // the game's coloured text
        {"a\x01\x07\x0a\x0d\x1b\x7f"
         "b",
         "a9b"}, // controls dropped, the font's digit kept
        {"\x10\x31\x11 \x12\x1b \x1d\x1e\x1f", "[1] 09 <->"}, // the font's brackets, digits, line
        {"<img src=x>", "<img src=x>"},                       // markup is text, shown as it is
        {"\x80\x9d\xff", "<"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainText(c.sent), c.shown) << c.sent;
    // The second argument bounds the length of the result.
    EXPECT_EQ(plainText(std::string(1000, 'a'), 10), std::string(10, 'a'));
}

// The defaults change nothing; each value set adds its own line or argument.
TEST(Hosting, AtItsDefaultsARunIsUnchanged) {
    run_plan::RunPlan plan;
    plan.files.push_back({"/q/tarnwick.cfg", "map q2dm1\r\n"});
    plan.start = {"quake2", "+deathmatch 1 +exec tarnwick.cfg", "/q"};
    // host() works on the plan in place, so the comparison needs a copy taken beforehand.
    const run_plan::RunPlan before = plan;
    host(plan, Hosting{}, engines::folderProgram("/q"));
    EXPECT_EQ(plan.files, before.files);
    EXPECT_EQ(plan.start, before.start);
    // The port is recorded in the plan even when no argument is added for it, so whoever reads the
    // plan need not know the default.
    EXPECT_EQ(plan.serverPort, kDefaultServerPort);
    EXPECT_FALSE(plan.dedicated);
    EXPECT_FALSE(plan.files[0].secret);
}

TEST(Hosting, ValuesSetAddTheirLinesAndThePortItsArgument) {
    struct Case {
        engines::Kind kind;
        const char* port;
    };
    // The config lines come out the same for the three kinds; only the variable that carries the
    // port differs, net_port for Q2pro and port for the others.
    for (const Case& c : {Case{engines::Kind::FolderProgram, "+set port 27920"},
                          Case{engines::Kind::Yamagi, "+set port 27920"},
                          Case{engines::Kind::Q2pro, "+set net_port 27920"}}) {
        run_plan::RunPlan plan;
        // A line follows map on purpose: it tells an insertion before map from one at the end of
        // the file.
        plan.files.push_back({"/q/server.cfg", "set dmflags 0\r\nmap ctc1\r\nset name x\r\n"});
        plan.files.push_back({"/q/ctc.ini", "x\r\n"});
        // The +exec argument names server.cfg, and that picks the file to extend; ctc.ini in the
        // same plan has to stay as it is. The leading space of the arguments is kept too.
        plan.start = {"quake2.exe", " +set game ctc +exec server.cfg", "/q"};
        Hosting hosting;
        hosting.port = 27920;
        hosting.hostname = "Friday's LAN";
        hosting.password = "s3cret pass";
        hosting.announce = true;
        engines::Engine engine;
        engine.kind = c.kind;
        host(plan, hosting, engine);
        // Before `map`: the server runs nothing after it until a player has entered.
        EXPECT_EQ(
            plan.files[0].bytes,
            "set dmflags 0\r\nset hostname \"Friday's LAN\"\r\nset password \"s3cret pass\"\r\n"
            "set public 1\r\nsetmaster master.q2servers.com:27900 "
            "master.quakeservers.net:27900\r\nmap ctc1\r\nset name x\r\n");
        // The password in its text is what makes the file secret; the run with default values
        // leaves the mark off.
        EXPECT_TRUE(plan.files[0].secret);
        EXPECT_EQ(plan.files[1].bytes, "x\r\n") << "only the executed file";
        EXPECT_EQ(plan.start.arguments, std::string(" +set game ctc +exec server.cfg ") + c.port);
        EXPECT_EQ(plan.serverPort, 27920);
    }
}

// The engine's kind is left unset here, so net_port has to follow from the program's name. The
// config file is empty and stays out of the check.
TEST(Hosting, Q2proProgramsInTheFolderTakeTheirPortAsNetPort) {
    run_plan::RunPlan plan;
    plan.files.push_back({"/q/tarnwick.cfg", ""});
    plan.start = {"q2proded.exe", "+deathmatch 1", "/q"};
    engines::Engine inFolder; // as Windows offers the other engines' programs in the folder
    inFolder.id = inFolder.program = "q2proded.exe";
    Hosting hosting;
    hosting.port = 27999;
    host(plan, hosting, inFolder);
    EXPECT_EQ(plan.start.arguments, "+deathmatch 1 +set net_port 27999");
}

TEST(Hosting, NamesAndPasswordsThatWouldRunCommandsAreRefused) {
    // Each text could break out of a quoted config value: a quote closes it, a semicolon separates
    // console commands and a line break starts a new line. The last entry is one character over
    // the longest length allowed.
    for (const std::string& bad :
         std::vector<std::string>{"a\"b", "a;quit", "line\nbreak", "cr\rhere", "back\\slash",
                                  "tab\there", std::string(64, 'n')}) {
        for (const bool password : {false, true}) {
            run_plan::RunPlan plan;
            plan.files.push_back({"/q/tarnwick.cfg", "map q2dm1\r\n"});
            // A fresh Hosting each time leaves just one field bad, so both the name and the
            // password are shown to be checked.
            Hosting hosting;
            (password ? hosting.password : hosting.hostname) = bad;
            EXPECT_THROW(host(plan, hosting, engines::folderProgram("/q")), Error) << bad;
            // The values are checked before the plan is touched, so a caller that catches the
            // error still holds its original file.
            EXPECT_EQ(plan.files[0].bytes, "map q2dm1\r\n");
        }
    }
    // An empty string means no problem. 63 characters pass where 64 were refused above, and
    // letters outside ASCII pass as well.
    EXPECT_EQ(settingProblem("name", std::string(63, 'n')), "");
    EXPECT_EQ(settingProblem("name", "Ä tab-less, plain name!"), "");
}

// The whole text must be digits, without a leading space, sign, exponent or trailing letter. 65536
// is refused rather than wrapped to 0 in 16 bits, and so is a number too long for an int.
TEST(Hosting, PortsAreWholeNumbersInRange) {
    EXPECT_EQ(readPort("1"), 1);
    EXPECT_EQ(readPort("65535"), 65535);
    for (const char* bad : {"", "0", "65536", "-1", "27910x", " 27910", "1e3", "99999999999"})
        EXPECT_THROW(readPort(bad), Error) << bad;
}

TEST(Hosting, DedicatedServersAreKnownByEngineOrArgument) {
    engines::Engine client = engines::folderProgram("/q");
    engines::Engine dedicated = client;
    dedicated.dedicated = true;
    const LaunchRequest plain{"quake2", "+deathmatch 1 +exec tarnwick.cfg", "/q"};
    EXPECT_FALSE(startsDedicatedServer(client, plain));
    EXPECT_TRUE(startsDedicatedServer(dedicated, plain));
    // The arguments alone are enough, whatever the engine says of itself. The value has to be
    // there and be on: "+set dedicated 0" and a "+set dedicated" without a value do not count.
    EXPECT_TRUE(startsDedicatedServer(client, {"quake2", "+set dedicated 1 +map q2dm1", "/q"}));
    EXPECT_FALSE(startsDedicatedServer(client, {"quake2", "+set dedicated 0", "/q"}));
    EXPECT_FALSE(startsDedicatedServer(client, {"quake2", "+set dedicated", "/q"}));
}

#ifndef _WIN32
TEST(Hosting, AFileWithAPasswordIsTheOwnersAlone) {
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "server.cfg").string();
    // The file exists beforehand and is then made readable by all, so the test covers tightening
    // an old file and not just creating a new one.
    testing_support::writeBytes(path, "old\r\n");
    ::chmod(path.c_str(), 0644);
    run_plan::RunPlan plan;
    plan.files.push_back({path, "map ctc1\r\n"});
    Hosting hosting;
    hosting.password = "pw";
    // host() only changes the plan in memory; the file on disk, and with it the permissions,
    // changes in writeFiles().
    host(plan, hosting, engines::folderProgram(dir.path().string()));
    run_plan::writeFiles(plan);
    EXPECT_EQ(testing_support::permissions(path), 0600) << "owner only";
    EXPECT_EQ(testing_support::readBytes(path), "set password \"pw\"\r\nmap ctc1\r\n");
}
#endif

} // namespace

namespace {

// baseq2 is the game an engine runs by itself, so it gets no +set game; another game is named
// before +connect.
TEST(Joining, TheFoldersOwnStartNamesTheGameAndTheServer) {
    const engines::Engine own = engines::folderProgram("/q");
    EXPECT_EQ(joinStart("/q", "baseq2", "127.0.0.1:27910"),
              (LaunchRequest{own.program, "+set port 0 +connect 127.0.0.1:27910", "/q"}));
    EXPECT_EQ(
        joinStart("/q", "ctc", "127.0.0.1:27911"),
        (LaunchRequest{own.program, "+set port 0 +set game ctc +connect 127.0.0.1:27911", "/q"}));
}

TEST(Joining, OnlyAnEngineThatIsNoDedicatedServerJoins) {
    engines::Engine server;
    server.id = "/usr/games/q2ded";
    server.dedicated = true;
    engines::Engine client;
    client.id = "/usr/games/yquake2";
    // The dedicated server is listed first, so simply taking the first engine would fail here.
    EXPECT_EQ(engines::clientEngine({server, client}), client);
    EXPECT_EQ(engines::clientEngine({server}), std::nullopt);
    EXPECT_EQ(engines::clientEngine({}), std::nullopt);
}

} // namespace

namespace {

TEST(Joining, TheServersGameAndPasswordAreReadFromItsSettings) {
    EXPECT_EQ(serverGame(Status{}), "baseq2");
    EXPECT_EQ(serverGame(Status{{{"gamedir", "ctc"}}, {}}), "ctc");
    // The name ends up in a path and on a command line, so separators, spaces and semicolons are
    // refused; the last one is 33 letters long. The result is nullopt and not the baseq2 of a
    // server that names no game, so a caller can tell the two apart.
    for (const char* odd :
         {"../etc", "a b", "ctc;quit", "c:\\x", "abcdefghijabcdefghijabcdefghijabc"})
        EXPECT_EQ(serverGame(Status{{{"gamedir", odd}}, {}}), std::nullopt) << odd;
    EXPECT_FALSE(needsPassword(Status{}));
    EXPECT_FALSE(needsPassword(Status{{{"needpass", "0"}}, {}}));
    EXPECT_TRUE(needsPassword(Status{{{"needpass", "1"}}, {}}));
    // needpass is a set of bits and the lowest one is the player password: 2 has it clear, 3 has
    // it set.
    EXPECT_FALSE(needsPassword(Status{{{"needpass", "2"}}, {}})) << "a spectator password only";
    EXPECT_TRUE(needsPassword(Status{{{"needpass", "3"}}, {}}));
}

TEST(Joining, AServerIsFullWhenEverySlotItNamesIsTaken) {
    const std::vector<Player> two{{"a", 0, 0}, {"b", 0, 0}};
    // Two players are on the server, so a maximum of 1 counts as full as well as 2. A maximum that
    // is zero, negative or not wholly a number says nothing about slots, and the server is not
    // called full.
    const struct {
        const char* maxclients;
        bool full;
    } cases[] = {{"2", true}, {"3", false},   {"1", true},        {"0", false},
                 {"", false}, {"two", false}, {"2 slots", false}, {"-1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(rowText({}, Status{{{"maxclients", c.maxclients}}, two}).full, c.full)
            << c.maxclients;
    EXPECT_FALSE(rowText({}, Status{{{"maxclients", "8"}}, {}}).full);
    EXPECT_FALSE(rowText({}, std::nullopt).full) << "not until it answered";
}

TEST(Joining, APlanWritesThePasswordIntoAFileAndConnects) {
    testing_support::TempDir dir;
    const std::string q2 = dir.path().string();
    std::filesystem::create_directories(dir.path() / "ctc");
    const engines::Engine own = engines::folderProgram(q2);
    const ServerAddress server{"10.0.0.1", 27911};

    // Without a password there is no file to write and no +exec.
    const auto open = joinPlan(q2, own, "baseq2", server, "");
    EXPECT_TRUE(open.files.empty());
    EXPECT_EQ(open.start.arguments, "+set port 0 +connect 10.0.0.1:27911");

    const auto locked = joinPlan(q2, own, "ctc", server, "pa ss");
    ASSERT_EQ(locked.files.size(), 1u);
    // The file goes into the game's own folder, here ctc, where +exec looks while that game is
    // set.
    EXPECT_EQ(locked.files[0].path, files::inDirectory(files::inDirectory(q2, "ctc"), kJoinFile));
    EXPECT_EQ(locked.files[0].bytes, "set password \"pa ss\"\r\n");
    EXPECT_TRUE(locked.files[0].secret);
    // +exec stands before +connect because the password has to be set when the connection is made.
    EXPECT_EQ(locked.start.arguments,
              "+set port 0 +set game ctc +exec tarnwick_join.cfg +connect 10.0.0.1:27911");
    // Command lines can be seen in process lists, so the password may appear in the file alone.
    EXPECT_EQ(locked.start.arguments.find("pa ss"), std::string::npos);

    EXPECT_THROW(joinPlan(q2, own, "ctc", server, "a\";quit"), Error);
    engines::Engine dedicated = own;
    dedicated.dedicated = true;
    dedicated.label = "Yamagi Quake II dedicated server: /usr/games/q2ded";
    // EXPECT_THROW would not show the message, so the error is caught by hand; ADD_FAILURE covers
    // the case that nothing is thrown.
    try {
        joinPlan(q2, dedicated, "baseq2", server, "");
        ADD_FAILURE() << "a dedicated server joined";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is a dedicated server and cannot join a game: choose "
                                             "a game engine for the Quake 2 folder in the Quake 2 "
                                             "picker"),
                  std::string::npos);
    }
}

} // namespace

namespace {
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RowCase {
    const char* name;
    std::optional<Status> status;
    RowText row;
};

Status statusOf(std::vector<std::pair<std::string, std::string>> rules,
                std::vector<Player> players = {}) {
    return Status{std::move(rules), std::move(players)};
}

class ServerRows : public testing::TestWithParam<RowCase> {};
} // namespace

namespace core::servers {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// RowText and not in the unnamed one.
void PrintTo(const RowText& row, std::ostream* out) {
    *out << '{' << row.name << " | " << row.map << " | " << row.game << " | " << row.players
         << " | " << row.search << " | " << row.playerCount << " | " << row.most << " | "
         << row.password << '}';
}
} // namespace core::servers

namespace {

TEST_P(ServerRows, ShowWhatTheServerSaidAsPlainText) {
    EXPECT_EQ(rowText({"q2.example.org", 27911}, GetParam().status), GetParam().row);
}

// A player count of -1 means no answer yet, while 0 is an answer with nobody on. The search text
// is name, map, game and players in lower case joined by single spaces, so an empty part leaves
// two spaces in a row: "locked  baseq2". An answered server without a name shows its address, yet
// the address is not in its search text. The maximum "8 players" is no number and counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServerRows,
    testing::Values(
        RowCase{"NoAnswerYet",
                std::nullopt,
                {"q2.example.org", "", "", "", "q2.example.org", -1, 0, false}},
        RowCase{"Answered",
                statusOf({{"hostname", "Frag Fest"}, {"mapname", "q2dm1"}, {"maxclients", "8"}},
                         {{"Alice", 3, 50}, {"BOB", 1, 70}}),
                {"Frag Fest", "q2dm1", "baseq2", "2/8", "frag fest q2dm1 baseq2 alice bob", 2, 8,
                 false}},
        RowCase{"EmptyNameShowsTheAddress",
                statusOf({{"hostname", ""}, {"gamedir", "ctc"}, {"maxclients", "16"}}),
                {"q2.example.org", "", "ctc", "0/16", "  ctc", 0, 16, false}},
        RowCase{"HighBitNameIsPlain",
                statusOf({{"hostname", "\xc6\xf2\xe1\xe7"}, {"maxclients", "4"}}, {{"\xd8", 0, 0}}),
                {"Frag", "", "baseq2", "1/4", "frag  baseq2 x", 1, 4, false}},
        RowCase{"PasswordAndAnUnreadableMaximum",
                statusOf({{"hostname", "Locked"}, {"needpass", "1"}, {"maxclients", "8 players"}}),
                {"Locked", "", "baseq2", "0/0", "locked  baseq2", 0, 0, true}}),
    [](const auto& info) { return info.param.name; });
} // namespace
