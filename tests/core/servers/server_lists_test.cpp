/*
 * These tests pin how server addresses are read, kept and asked. The first group feeds text and
 * bytes to the readers for addresses, links, typed input, master replies and downloaded lists, and
 * checks both what is accepted and what is turned away. The stored-list group works through a
 * registry from a fixture made anew for each test, often writing odd values directly and then
 * reading them back through the stored functions. The last group drives a query plan by a clock of
 * plain millisecond numbers, so no socket or sleep is involved; the times given to next and
 * answered set the course of each round, so the order of those calls matters.
 */
#include "core/servers/address.h"
#include "core/servers/query_plan.h"
#include "core/servers/server_lists.h"
#include "core/servers/stored_lists.h"
#include "core/settings/secret_files.h"
#include "core/settings/settings_store.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#ifndef _WIN32
#include "core/settings/registry_file.h"
#endif

using namespace core;
using namespace core::servers;

namespace {

// Each row gives the typed text, the parsed address and the text shown again. Parsing normalises:
// letters become lower case, a missing port becomes 27910, and leading zeros in an IPv4 address
// go. IPv6 brackets are not part of the host; text() puts them back, because otherwise the port's
// colon would run into the address.
TEST(Addresses, TheFormsPlayersTypeAreTaken) {
    struct Case {
        const char* text;
        ServerAddress address;
        const char* shown;
    };
    const Case cases[] = {
        {"q2.example.org", {"q2.example.org", 27910}, "q2.example.org:27910"},
        {"Q2.Example.ORG:27911", {"q2.example.org", 27911}, "q2.example.org:27911"},
        {"192.168.1.20", {"192.168.1.20", 27910}, "192.168.1.20:27910"},
        {"10.0.0.1:1", {"10.0.0.1", 1}, "10.0.0.1:1"},
        {"localhost:65535", {"localhost", 65535}, "localhost:65535"},
        {"[2001:db8::1]", {"2001:db8::1", 27910}, "[2001:db8::1]:27910"},
        {"[::ffff:10.0.0.1]:27912", {"::ffff:10.0.0.1", 27912}, "[::ffff:10.0.0.1]:27912"},
        {"a-1.b", {"a-1.b", 27910}, "a-1.b:27910"},
        {"0x1.example", {"0x1.example", 27910}, "0x1.example:27910"}, // a number, then a name
        {"1e100.net", {"1e100.net", 27910}, "1e100.net:27910"},
        {"010.000.000.001", {"10.0.0.1", 27910}, "10.0.0.1:27910"}, // one spelling
        {"[1:2:3:4:5:6:7:8]:2", {"1:2:3:4:5:6:7:8", 2}, "[1:2:3:4:5:6:7:8]:2"},
    };
    for (const Case& c : cases) {
        const auto address = readAddress(c.text);
        // The check has to stop the test, since the next lines dereference the optional.
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(*address, c.address) << c.text;
        EXPECT_EQ(address->text(), c.shown);
    }
}

// Twenty and more hostile or broken forms: none is an address, none reaches an engine.
TEST(Addresses, AnythingElseIsRefused) {
    // The rows are strings rather than C strings because two are built by length. The label of 64
    // letters is one longer than the 63 that DNS allows, and the rows around the ports sit at the
    // edges: 0 and 65536 are refused here, while 1 and 65535 are accepted in the test above.
    const std::string refused[] = {
        "",
        " ",
        "q2.example.org ",
        "q2 example",
        "+connect",
        "a;quit",
        "\"host\"",
        "a\nb",
        "host:0",
        "host:65536",
        "host:",
        "host:+27910",
        "host:27 910",
        "host:27910x",
        "user@host",
        "host/path",
        "host:27910/x",
        "[2001:db8::1",
        "2001:db8::1",
        "[]",
        "[host]",
        "-host",
        "host-",
        "a..b",
        "999.1.1.1",
        "1.2.3",
        "1.2.3.4.5",
        // addresses no server has, and IPv6 that only looks like it
        "0.0.0.0",
        "000.000.000.000",
        "00.0.0.0",
        "0.1.2.3",
        "224.0.0.1",
        "239.255.255.250",
        "255.255.255.255",
        "127.255.255.255",
        "[::]",
        "[ff02::1]",
        "[:::::::::]",
        "[1::2::3]",
        "[1:2:3:4:5:6:7:8:9]",
        "[12345::1]",
        "[::1.2.3]",
        "[1:]",
        std::string(2000, 'a'),
        std::string(64, 'a') + ".org",
        "ho\xc3\xa4st",
        "host:-1",
        // numbers that the resolver reads as IPv4 addresses, however they are spelled
        "0xffffffff",
        "0xe0000001:27910",
        "0x0",
        "0x7f.1",
        "0X7F000001",
        "2130706433",
        "127.1",
        "q2.example.0x10",
        "[::ffff:255.255.255.255]",
        "[::ffff:224.0.0.1]",
        "[::ffff:0.0.0.0]",
    };
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run reports each form
    // that was wrongly accepted.
    for (const std::string& text : refused)
        EXPECT_FALSE(readAddress(text)) << text;
}

TEST(Links, NameAServerAndNothingElse) {
    EXPECT_EQ(readLink("quake2://q2.example.org").address,
              (ServerAddress{"q2.example.org", 27910}));
    EXPECT_EQ(readLink("QUAKE2://10.0.0.1:27911/").address, (ServerAddress{"10.0.0.1", 27911}));
    EXPECT_EQ(readLink("quake2://[::1]:27912").address, (ServerAddress{"::1", 27912}));
    for (const std::string hostile :
         {"quake2://", "quake2:/host", "http://host", "quake2://host:0", "quake2://host/map",
          "quake2://user@host", "quake2://host;quit", "quake2://host +set", "quake2://host?x=1",
          "quake2://host//", "quake2://host#x", "quake2://\"host\"", "quake2://host%20x",
          "quake2://host\n", "quake2://host:99999", "quake2://0xffffffff:27910",
          "quake2://0xe0000001:27910", "quake2://0x0", "quake2://0x7f.1"}) {
        const Link link = readLink(hostile);
        EXPECT_FALSE(link.address) << hostile;
        // A refused link has to carry a reason as well as no address, because the reason is the
        // only thing the caller could show.
        EXPECT_FALSE(link.problem.empty()) << hostile;
    }
    EXPECT_FALSE(readLink("quake2://" + std::string(2000, 'a')).address);
    // isLink only sorts links from other arguments such as a path; readLink decides whether the
    // link names a server.
    EXPECT_TRUE(isLink("Quake2://x"));
    EXPECT_FALSE(isLink("/home/player"));
}

// What the player types or pastes into quick connect: an address or a link, else why not.
TEST(TypedServers, AreAnAddressOrALinkAndNothingElse) {
    const struct {
        const char* typed;
        std::optional<ServerAddress> address;
        const char* problem;
    } cases[] = {
        {"q2.example.org", ServerAddress{"q2.example.org", 27910}, ""},
        {"  10.0.0.1:27911 ", ServerAddress{"10.0.0.1", 27911}, ""},
        {"[::1]:27912", ServerAddress{"::1", 27912}, ""},
        {"quake2://10.0.0.2:27913/", ServerAddress{"10.0.0.2", 27913}, ""},
        {"QUAKE2://q2.example.org", ServerAddress{"q2.example.org", 27910}, ""},
        {"quake2://host;quit", std::nullopt, "The link does not name a server"},
        {"host;quit", std::nullopt, "\"host;quit\" is not a server address"},
        {"+connect evil", std::nullopt, "\"+connect evil\" is not a server address"},
        {"10.0.0.1:0", std::nullopt, "\"10.0.0.1:0\" is not a server address"},
        {"255.255.255.255", std::nullopt, "is not a server address"},
        {"", std::nullopt, "\"\" is not a server address"},
    };
    for (const auto& c : cases) {
        const Link read = readTypedServer(c.typed);
        EXPECT_EQ(read.address, c.address) << c.typed;
        EXPECT_NE(read.problem.find(c.problem), std::string::npos)
            << c.typed << ": " << read.problem;
    }
    // Input this long gets a fixed message that does not quote it, unlike the shorter refusals
    // above, so 5,000 letters do not end up in the text shown.
    EXPECT_EQ(readTypedServer(std::string(5000, 'a')).problem, "That is too long to name a server");
}

std::string record(unsigned a, unsigned b, unsigned c, unsigned d, unsigned port) {
    return {static_cast<char>(a), static_cast<char>(b),         static_cast<char>(c),
            static_cast<char>(d), static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
}

TEST(MasterReplies, AreReadWithOrWithoutTheirPrefix) {
    const std::string records = record(10, 0, 0, 1, 27910) + record(10, 0, 0, 2, 27911);
    const std::vector<ServerAddress> both{{"10.0.0.1", 27910}, {"10.0.0.2", 27911}};
    // The hex escape ends before "servers" only because s is no hex digit. A word that starts with
    // a letter from a to f would be swallowed by the escape and would need a split literal.
    EXPECT_EQ(readMasterReply("\xff\xff\xff\xffservers " + records), both);
    EXPECT_EQ(readMasterReply("\xff\xff\xff\xffservers\n" + records), both);
    EXPECT_EQ(readMasterReply(records), both);
    EXPECT_EQ(readMasterReply(records + "\x01\x02\x03"), both) << "an odd end is left";
    EXPECT_EQ(readMasterReply("\xff\xff\xff\xffservers "), std::vector<ServerAddress>{});
    EXPECT_EQ(readMasterReply("\xff\xff\xff\xffprint\nhello"), std::vector<ServerAddress>{});
    EXPECT_EQ(readMasterReply(""), std::vector<ServerAddress>{});
}

TEST(MasterReplies, DropWhatNoServerHasAndAreBounded) {
    // Of these nine records seven cannot be a server: the zero address, port 0, two multicast
    // addresses, one in the reserved range from 240 up, and the broadcast addresses of the whole
    // network and of loopback. The last two are the same server, so a single entry is left.
    const std::string odd = record(0, 0, 0, 0, 27910) + record(10, 0, 0, 1, 0) +
                            record(224, 0, 0, 1, 27910) + record(239, 1, 1, 1, 27910) +
                            record(255, 255, 255, 255, 27910) + record(127, 255, 255, 255, 27910) +
                            record(240, 0, 0, 1, 27910) + record(10, 0, 0, 1, 27910) +
                            record(10, 0, 0, 1, 27910);
    EXPECT_EQ(readMasterReply(odd), (std::vector<ServerAddress>{{"10.0.0.1", 27910}}));
    std::string many;
    for (unsigned i = 0; i < kMostListed + 1; ++i)
        many += record(10, (i / 250) >> 8, (i / 250) & 0xff, i % 250 + 1, 27910);
    std::size_t beyond = 99;
    const auto listed =
        readRecordList(many + record(10, 0, 0, 1, 27910) + record(10, 9, 9, 9, 1), &beyond);
    EXPECT_EQ(listed.size(), kMostListed);
    EXPECT_EQ(listed.back(), (ServerAddress{"10.0.39.250", 27910}));
    EXPECT_EQ(beyond, 2u) << "the servers past the bound are counted, a repeat is not";
    // The count still holds 2 from the call before, so reading 0 afterwards proves that it is
    // written even when nothing is left over.
    EXPECT_EQ(readMasterReply(odd, &beyond).size(), 1u);
    EXPECT_EQ(beyond, 0u) << "nothing past the bound";
    std::string text;
    // The same bound holds for text lists: with three distinct lines more than fit, the count
    // beyond must be 3.
    for (unsigned i = 0; i < kMostListed + 3; ++i)
        text += "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":27910\n";
    EXPECT_EQ(readTextList(text, &beyond).size(), kMostListed);
    EXPECT_EQ(beyond, 3u);
}

TEST(HttpLists, TextAndRecordForms) {
    EXPECT_EQ(readTextList("# servers\r\n10.0.0.1:27910\r\n\r\n  q2.example.org:27911 \n"
                           "junk line\n0.0.0.0:27910\n10.0.0.1:27910\n10.0.0.3\n224.0.0.1\n"
                           "239.255.255.250\n0.1.2.3\n[ff02::1]\n000.000.000.000\n00.0.0.0\n"
                           "010.0.0.1:27910\n127.255.255.255"),
              (std::vector<ServerAddress>{
                  {"10.0.0.1", 27910}, {"q2.example.org", 27911}, {"10.0.0.3", 27910}}));
    EXPECT_EQ(readRecordList(record(192, 168, 0, 9, 27920)),
              (std::vector<ServerAddress>{{"192.168.0.9", 27920}}));
}

TEST(HttpLists, SourcesAreMastersOrLists) {
    // The leading plus says that the answer holds six-byte records instead of text; it is a mark
    // for the reader and is cut off before the rest is used as the URL.
    const auto records = readListSource("+http://q2servers.com/?raw=2");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->kind, ListSource::Kind::RecordList);
    EXPECT_EQ(records->url, "http://q2servers.com/?raw=2");
    EXPECT_EQ(readListSource("https://example.org/list.txt")->kind, ListSource::Kind::TextList);
    const auto master = readListSource("master.q2servers.com");
    ASSERT_TRUE(master);
    EXPECT_EQ(master->kind, ListSource::Kind::Master);
    // A master without a port gets 27900, not the 27910 that a game server gets.
    EXPECT_EQ(master->master, (ServerAddress{"master.q2servers.com", 27900}));
    // The plus is accepted only before a URL, so putting it before a plain master name refuses the
    // source.
    for (const char* bad : {"", "+master.q2servers.com", "ftp://x", "http://a b", "a;b"})
        EXPECT_FALSE(readListSource(bad)) << bad;
    // This pins the built-in masters, with their ports written out and in order; changing the
    // default sources means changing this list too.
    EXPECT_EQ(
        masterAddresses(defaultListSources()),
        (std::vector<std::string>{"master.q2servers.com:27900", "master.quakeservers.net:27900"}));
}

// Holds the store that each stored-list test works on. GoogleTest makes a new fixture object for
// every test, so what one test writes does not reach the next.
class StoredServerLists : public testing::Test {
  protected:
    testing_support::TestStore store_;
    // Refers into store_, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    Registry& registry_ = store_.registry();
};

TEST_F(StoredServerLists, KeepFavouritesRecentAndMasters) {
    EXPECT_TRUE(stored::favourites(registry_).empty());
    // While no sources are saved the defaults are returned, whereas favourites simply start out
    // empty.
    EXPECT_EQ(stored::listSources(registry_), defaultListSources());
    const std::vector<ServerAddress> favourites{{"10.0.0.1", 27910}, {"::1", 27911}};
    ASSERT_TRUE(stored::saveFavourites(registry_, favourites));
    EXPECT_EQ(stored::favourites(registry_), favourites);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(stored::addRecent(registry_, {"10.0.1." + std::to_string(i), 27910}));
    ASSERT_TRUE(stored::addRecent(registry_, {"10.0.1.10", 27910}));
    const auto recent = stored::recent(registry_);
    ASSERT_EQ(recent.size(), stored::kMostRecent);
    EXPECT_EQ(recent[0], (ServerAddress{"10.0.1.10", 27910})) << "the joined server goes first";
    EXPECT_EQ(recent[1], (ServerAddress{"10.0.1.24", 27910}));
    EXPECT_EQ(std::count(recent.begin(), recent.end(), ServerAddress{"10.0.1.10", 27910}), 1);
    // Only the entry that reads as a source comes back. One bad entry does not make the whole list
    // fall back to the defaults.
    ASSERT_TRUE(stored::saveListSources(registry_, {"master.example.org", "not a source!"}));
    EXPECT_EQ(stored::listSources(registry_), (std::vector<std::string>{"master.example.org"}));
}

TEST_F(StoredServerLists, SkipWhatCannotBeReadAndChangeNothingElse) {
    // A value under a key that has nothing to do with servers. It is read again at the end to show
    // that saving favourites leaves the rest of the store alone.
    ASSERT_TRUE(store::writeDirectory(registry_, store::kQuake2Key, "/games/quake2"));
    {
        // Writes past the stored functions, as someone editing by hand could. The number, the text
        // with a semicolon and the 5,000 letters are skipped one by one, while the readable
        // entries on either side keep their order. The braces close the key before the list is
        // read.
        const auto key = registry_.openKey(store::kLauncherKey + "\\Servers\\Favourites");
        key->writeString("1", "10.0.0.1:27910");
        key->writeNumber("2", 7);
        key->writeString("3", "a;quit");
        key->writeString("4", std::string(5000, 'x'));
        key->writeString("5", "10.0.0.5");
    }
    EXPECT_EQ(stored::favourites(registry_),
              (std::vector<ServerAddress>{{"10.0.0.1", 27910}, {"10.0.0.5", 27910}}));
    ASSERT_TRUE(stored::saveFavourites(registry_, {{"10.0.0.9", 27910}}));
    EXPECT_EQ(store::readDirectory(registry_, store::kQuake2Key, "Directory"), "/games/quake2");
}

// The minutes a wait for a slot lasts: kept when in range, the default for anything else.
TEST_F(StoredServerLists, SlotWaitMinutesAreKeptOrTheDefault) {
    EXPECT_EQ(stored::slotWaitMinutes(registry_), 10);
    ASSERT_TRUE(stored::saveSlotWaitMinutes(registry_, 25));
    EXPECT_EQ(stored::slotWaitMinutes(registry_), 25);
    EXPECT_FALSE(stored::saveSlotWaitMinutes(registry_, 0));
    EXPECT_FALSE(stored::saveSlotWaitMinutes(registry_, 121));
    EXPECT_EQ(stored::slotWaitMinutes(registry_), 25) << "a refused value changes nothing";
    // Saving refuses values out of range, so the odd ones below have to be written straight to the
    // key. Reading must check the range again and not rely on saving having done so.
    const auto key = registry_.openKey(store::kLauncherKey + "\\Servers");
    // The last of these does not fit in 32 bits; it has to count as out of range and must not wrap
    // round to some smaller number.
    for (const char* odd : {"", "0", "-5", "121", "10 min", "999999999999"}) {
        key->writeString("SlotWaitMinutes", odd);
        EXPECT_EQ(stored::slotWaitMinutes(registry_), 10) << odd;
    }
    // 30 would be in range as text, so only its being stored as a number brings back the default
    // of 10.
    key->writeNumber("SlotWaitMinutes", 30);
    EXPECT_EQ(stored::slotWaitMinutes(registry_), 10) << "a value of another kind";
}

// The watch: nothing until the player chose, then what they chose; a refusing store keeps
// nothing (and does not crash).
TEST_F(StoredServerLists, TheWatchIsItsDefaultUntilChosen) {
    // The empty optional means that the player has not chosen, which is different from having
    // chosen false. The comparison with false below passes only for an optional that holds false,
    // so the two cannot be mixed up.
    EXPECT_EQ(stored::watchFavourites(registry_), std::nullopt);
    ASSERT_TRUE(stored::saveWatchFavourites(registry_, false));
    EXPECT_EQ(stored::watchFavourites(registry_), false);
    ASSERT_TRUE(stored::saveWatchFavourites(registry_, true));
    EXPECT_EQ(stored::watchFavourites(registry_), true);
    registry_.openKey(store::kLauncherKey + "\\Servers")->writeString("WatchFavourites", "2");
    EXPECT_EQ(stored::watchFavourites(registry_), std::nullopt) << "unreadable: not chosen";
    // Stands in for a store that accepts no writes. Both saves must report the failure by
    // returning false, and reading afterwards must look like nothing was chosen.
    testing_support::RefusingRegistry refusing;
    EXPECT_FALSE(stored::saveWatchFavourites(refusing, true));
    EXPECT_FALSE(stored::saveSlotWaitMinutes(refusing, 5));
    EXPECT_EQ(stored::watchFavourites(refusing), std::nullopt);
}

// A hand-edited list: far more entries than are read, a value of another kind and a subkey.
// Removing one favourite changes that one entry; what is not read stays as it was.
TEST_F(StoredServerLists, AChangeTouchesOnlyWhatThePlayerChanged) {
    // The bound counts the entries looked at, not the servers found. Of the first 200, entry 3 is
    // a number, which leaves 199 servers; removing one leaves 198, so no unread entry moves up
    // into the freed place.
    const std::string path = store::kLauncherKey + "\\Servers\\Favourites";
    {
        const auto key = registry_.openKey(path);
        std::vector<std::pair<std::string, std::string>> many;
        for (int i = 1; i <= 10000; ++i)
            if (i != 3)
                many.emplace_back(std::to_string(i), "10.0." + std::to_string(i / 250) + "." +
                                                         std::to_string(i % 250 + 1));
        key->writeStrings(many);
        key->writeNumber("3", 7);
    }
    ASSERT_TRUE(registry_.openKey(path + "\\junk"));
    const ServerAddress first{"10.0.0.2", 27910};
    ASSERT_EQ(stored::favourites(registry_).front(), first);

    EXPECT_EQ(stored::removeFavourite(registry_, first), stored::Change::Made);
    const auto kept = stored::favourites(registry_);
    EXPECT_EQ(kept.size(), stored::kMostFavourites - 2) << "199 read less the one removed";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), first), 0);
    {
        const auto key = registry_.openExistingKey(path); // holds the settings file while open
        ASSERT_TRUE(key);
        // Reading a number as a string throws, so the exception is the proof that entry 3 still
        // exists in its own kind.
        EXPECT_THROW(key->readString("3"), Error) << "the number is kept";
        EXPECT_EQ(key->readString("10000"), "10.0.40.1") << "what is not read is kept";
        EXPECT_EQ(key->readString("5000"), "10.0.20.1");
    }
    // The removal freed one place, so the first addition fits and the second finds the list full.
    // Adding a server that is already kept reports Made even then, because the wanted state holds
    // and no place is needed.
    EXPECT_EQ(stored::addFavourite(registry_, {"10.9.9.9", 27910}), stored::Change::Made);
    EXPECT_EQ(stored::addFavourite(registry_, {"10.9.9.10", 27910}), stored::Change::Full);
    EXPECT_EQ(stored::addFavourite(registry_, {"10.9.9.9", 27910}), stored::Change::Made)
        << "kept already";
}

// What the store names is removed only when it is a file Tarnwick executes: a hand-edited
// store names no other file to remove.
TEST_F(StoredServerLists, OnlyExecutedFilesAreRemovedAsLeftovers) {
    testing_support::TempDir dir;
    const std::string join = (dir.path() / "tarnwick_join.cfg").string();
    const std::string other = (dir.path() / "notes.txt").string();
    testing_support::writeBytes(join, "set password \"x\"\r\n");
    testing_support::writeBytes(other, "mine\n");
    // Both paths go into the store, so the sweep itself has to tell them apart; being remembered
    // is not enough to get a file deleted.
    ASSERT_TRUE(secret_files::remember(registry_, {join, other}));
    secret_files::removeLeftovers(registry_);
    EXPECT_FALSE(std::filesystem::exists(join));
    EXPECT_TRUE(std::filesystem::exists(other));
    // Writes the file again at the same path without remembering it. If the first sweep had left
    // the path in the store, the second one would delete this file too.
    testing_support::writeBytes(join, "again\r\n");
    secret_files::removeLeftovers(registry_);
    EXPECT_TRUE(std::filesystem::exists(join)) << "forgotten once removed";
}

// The sweep at start-up removes what an earlier Tarnwick left, never the file this one has
// just written for a game still starting; that file stays remembered for its game's end.
TEST_F(StoredServerLists, TheSweepLeavesThisRunsOwnFiles) {
    // Both files have the same name and lie in two directories, so the name cannot tell them
    // apart. Only the list of paths passed to the sweep spares the second one.
    testing_support::TempDir dir;
    const std::string earlier = (dir.path() / "a" / "tarnwick_join.cfg").string();
    const std::string ours = (dir.path() / "b" / "tarnwick_join.cfg").string();
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    testing_support::writeBytes(earlier, "set password \"old\"\r\n");
    testing_support::writeBytes(ours, "set password \"new\"\r\n");
    // Without this check the later test that the file is gone would also pass if it had never been
    // written.
    ASSERT_TRUE(std::filesystem::exists(earlier));
    ASSERT_TRUE(secret_files::remember(registry_, {earlier, ours}));
    secret_files::removeLeftovers(registry_, {ours});
    EXPECT_FALSE(std::filesystem::exists(earlier));
    EXPECT_TRUE(std::filesystem::exists(ours)) << "the game starting still reads it";
    // Deletes the named file and also forgets it. The file written again below survives the next
    // sweep only because its path is no longer remembered.
    secret_files::remove(registry_, {ours});
    EXPECT_FALSE(std::filesystem::exists(ours)) << "removed at its game's end";
    testing_support::writeBytes(ours, "again\r\n");
    secret_files::removeLeftovers(registry_);
    EXPECT_TRUE(std::filesystem::exists(ours)) << "forgotten once removed";
}

#ifndef _WIN32
// Three Tarnwicks add favourites at once: each change reads and saves under the settings
// file's lock, so none replaces another's.
TEST_F(StoredServerLists, FavouritesAddedAtOnceAreAllKept) {
    // Each thread adds 60 servers of its own, 180 in all, which stays below the bound of 200.
    // Every addition can therefore expect Made, and a smaller total at the end means that one save
    // overwrote another.
    std::vector<std::thread> tarnwicks;
    for (int t = 0; t < 3; ++t)
        tarnwicks.emplace_back([this, t] {
            // Every thread opens a registry of its own on the same file, as separate processes
            // would. Sharing registry_ would not test whether the changes are kept apart through
            // the file.
            FileRegistry own(store_.file());
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ(
                    stored::addFavourite(
                        own, {"10." + std::to_string(t) + ".0." + std::to_string(i + 1), 27910}),
                    stored::Change::Made);
        });
    // All threads must be done before the list is read, and a std::thread destroyed without being
    // joined ends the program.
    for (std::thread& tarnwick : tarnwicks)
        tarnwick.join();
    const auto kept = stored::favourites(registry_);
    EXPECT_EQ(kept.size(), 180u);
    // The size alone could hide a lost server behind a doubled one; the set counts the different
    // ones.
    EXPECT_EQ(std::set<ServerAddress>(kept.begin(), kept.end()).size(), 180u);
}
#endif

TEST(QueryPlans, AskEachServerUpToThreeTimesWithinTheTimeTheRoundTripsGive) {
    // With the default options a request may go every 0.2 ms, so a second one at time 0 is too
    // early and one at 1 is due. The unanswered server is asked at 0, 300 and 600, and its third
    // try ends at 900.
    QueryPlan plan;
    const std::size_t quiet = plan.add({"10.0.0.1", 27910});
    const std::size_t answering = plan.add({"10.0.0.2", 27910});
    EXPECT_EQ(plan.timeoutMs(), 1500) << "nothing measured yet: the longest";
    EXPECT_EQ(plan.next(0), quiet);
    EXPECT_EQ(plan.next(0), std::nullopt) << "the cap: 5,000 a second";
    EXPECT_EQ(plan.next(1), answering);
    EXPECT_EQ(plan.answered(answering, 2, 43), std::nullopt) << "a try never sent";
    // Sent at 1 and answered at 43 makes 42. The try number has to match one that was sent, and
    // the first accepted reply settles the server.
    EXPECT_EQ(plan.answered(answering, 1, 43), 42);
    EXPECT_EQ(plan.answered(answering, 1, 60), std::nullopt) << "a second reply is ignored";
    EXPECT_EQ(plan.timeoutMs(), 300) << "twice 42, no shorter than 300";
    // The first request went out while the limit was still 1,500 ms, yet it is now due at 300. The
    // time a try gets follows the latest measurement, even for tries already under way.
    EXPECT_EQ(plan.nextDue(50), 300);
    EXPECT_EQ(plan.next(299), std::nullopt);
    EXPECT_EQ(plan.next(300), quiet);
    EXPECT_EQ(plan.next(600), quiet);
    EXPECT_EQ(plan.state(quiet), QueryPlan::State::Asked);
    EXPECT_EQ(plan.nextDue(600), 900);
    // state takes no time, so this call is what brings the plan to 900, where the last try has run
    // out.
    EXPECT_EQ(plan.next(900), std::nullopt);
    EXPECT_EQ(plan.state(quiet), QueryPlan::State::NoAnswer);
    EXPECT_EQ(plan.nextDue(900), std::nullopt) << "nothing left";
    EXPECT_EQ(plan.state(answering), QueryPlan::State::Answered);
    EXPECT_EQ(plan.ping(answering), 42);
}

// A try's time is twice the longest round trip of the round, within 300 and 1,500 ms.
TEST(QueryPlans, TheTimeoutFollowsTheRoundTripsMeasured) {
    // Doubling 1 and 100 gives 2 and 200, both raised to 300. 250 and 400 give 500 and 800
    // unchanged, and 800 gives 1,600, cut to 1,500.
    const struct {
        int roundTrip;
        int timeout;
    } cases[] = {{1, 300}, {100, 300}, {250, 500}, {400, 800}, {800, 1500}};
    for (const auto& c : cases) {
        QueryPlan plan;
        for (int i = 0; i < 9; ++i)
            plan.add({"10.0.1." + std::to_string(i + 1), 27910});
        std::int64_t now = 0;
        // Replies are handed in with a time ahead of the loop's clock, so each server is settled
        // as soon as it is asked. The clock moves 1 ms a turn so that the rate lets the next
        // request go.
        for (int i = 0; i < 9; ++i) {
            const auto server = plan.next(now);
            ASSERT_TRUE(server);
            // Most answer at the round trip; two answer sooner and do not shorten it.
            plan.answered(*server, 1, now + (i < 2 ? 1 : c.roundTrip));
            now += 1;
        }
        EXPECT_EQ(plan.timeoutMs(), c.timeout) << c.roundTrip << " ms";
    }
}

// With nothing lost, one request a server: servers 100 ms to 1.4 s away, asked at once, are
// each waited for while the replies of nearer ones keep coming, the nearest first.
TEST(QueryPlans, NoServerIsAskedAgainWhileFartherOnesStillAnswer) {
    // The window is wider than the 14 servers, so they all go out at the start and only the time
    // given to each try decides whether one is asked again.
    QueryPlan plan({.inFlight = 100});
    std::vector<std::int64_t> roundTrip;
    for (int i = 0; i < 14; ++i) {
        plan.add({"10.0.3." + std::to_string(i + 1), 27910});
        roundTrip.push_back(100 * (i + 1));
    }
    std::vector<std::int64_t> sentAt(14, -1);
    int requests = 0;
    // The limit grows ahead of the replies. Once the 200 ms server has answered, a try gets 400
    // ms; before that is over the 300 ms server answers and raises it to 600, and so on up to
    // 1,500, which still covers the farthest at 1,400.
    for (std::int64_t now = 0; now < 5000; ++now) {
        while (const auto server = plan.next(now)) {
            ++requests;
            sentAt[*server] = now;
        }
        for (std::size_t i = 0; i < 14; ++i)
            if (sentAt[i] >= 0 && now == sentAt[i] + roundTrip[i])
                EXPECT_EQ(plan.answered(i, plan.triesSent(i), now), roundTrip[i]);
    }
    EXPECT_EQ(requests, 14) << "a try was taken for lost while replies still came";
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_EQ(plan.state(i), QueryPlan::State::Answered) << i;
}

// A list that names many ports of one address never makes a scan of it: a round takes at most
// 100 ports of a host and sends it at most 20 requests in any second, while other hosts go on
// at the round's pace; this computer's own servers are not bound.
TEST(QueryPlans, OneHostIsNeverFlooded) {
    PortsAHost ports;
    int taken = 0;
    for (int port = 1; port <= 10'000; ++port)
        taken += ports.take({"198.51.100.7", port});
    EXPECT_EQ(taken, PortsAHost::kMostPortsAHost);
    EXPECT_EQ(ports.leftOut(), 10'000 - PortsAHost::kMostPortsAHost);
    EXPECT_TRUE(ports.take({"198.51.100.8", 1})) << "another host has ports of its own";
    for (int port = 1; port <= 500; ++port)
        EXPECT_TRUE(ports.take({"127.0.0.1", port})) << "this computer's own";

    // The window holds more than all 150 servers, so only the rates bind here. The crowded host is
    // added first, so the others would be held up if the plan kept strictly to the order of the
    // list.
    QueryPlan plan({.inFlight = 1000, .perSecond = 5000});
    for (int port = 1; port <= PortsAHost::kMostPortsAHost; ++port)
        plan.add({"198.51.100.7", port});
    for (int i = 0; i < 50; ++i)
        plan.add({"203.0.113." + std::to_string(i + 1), 27910});
    std::vector<std::int64_t> toTheHost, toOthers;
    for (std::int64_t now = 0; now < 10'000; ++now)
        while (const auto server = plan.next(now)) {
            (plan.address(*server).host == "198.51.100.7" ? toTheHost : toOthers).push_back(now);
            plan.answered(*server, 1, now + 20);
        }
    ASSERT_EQ(toTheHost.size(), 100u) << "each asked once and answered";
    // Entries i - 20 and i are the first and last of 21 requests. If they are at least 1,000 ms
    // apart, no shorter span holds more than 20. At that pace the hundredth request falls in the
    // fifth second.
    for (std::size_t i = 20; i < toTheHost.size(); ++i)
        EXPECT_GE(toTheHost[i] - toTheHost[i - 20], 1000) << "21 requests within a second";
    EXPECT_LT(toTheHost.back(), 5000) << "a hundred servers of one host fill within 5 s";
    ASSERT_EQ(toOthers.size(), 50u);
    EXPECT_LT(toOthers.back(), 100) << "the other hosts did not wait for it";

    // No server answers here, so a try lasts 1,500 ms and the loop ends at 1,000 before any is
    // repeated. The 200 requests counted are therefore 200 different servers.
    QueryPlan local({.inFlight = 1000, .perSecond = 5000});
    for (int port = 1; port <= 200; ++port)
        local.add({"127.0.0.1", port});
    int sent = 0;
    std::int64_t last = 0;
    for (std::int64_t now = 0; now < 1000; ++now)
        while (local.next(now)) {
            ++sent;
            last = now;
        }
    EXPECT_EQ(sent, 200);
    EXPECT_LT(last, 100) << "loopback is this computer's: only the round's pace binds";
}

// At most `inFlight` requests hold a place: the next goes as soon as one is answered, or has
// held its place twice the longest round trip; a silent server then waits out its try's time
// for its reply without holding back the others, and is asked again once a place is free.
TEST(QueryPlans, KeepAWindowOfRequestsInFlight) {
    QueryPlan plan({.inFlight = 4, .perSecond = 1000});
    for (int i = 0; i < 10; ++i)
        plan.add({"10.0.2." + std::to_string(i + 1), 27910});
    std::vector<std::size_t> sent;
    // The four requests leave at 0, 1, 2 and 3. With no round trip measured yet their places are
    // not given up, so the remaining 96 ms send nothing.
    for (std::int64_t now = 0; now < 100; ++now)
        while (const auto server = plan.next(now))
            sent.push_back(*server);
    ASSERT_EQ(sent.size(), 4u) << "the window is full";
    EXPECT_EQ(plan.answered(sent[1], 1, 121), 120) << "sent at 1: one a millisecond";
    EXPECT_EQ(plan.next(121), 4u) << "the next goes at once";
    // The rate would allow a request at 122, so it is the window, full again with server 4, that
    // holds it back.
    EXPECT_EQ(plan.next(122), std::nullopt);
    EXPECT_EQ(plan.timeoutMs(), 300);
    std::vector<std::pair<std::int64_t, std::size_t>> more;
    for (std::int64_t now = 122; now < 400; ++now)
        while (const auto server = plan.next(now))
            more.emplace_back(now, *server);
    // The silent ones (sent at 0, 2 and 3) free their places at 240, 242 and 243: the next
    // servers go. Their tries' time is up at 300 to 303; they go again, first, as soon as a
    // place is free: server 4's, at 361.
    EXPECT_EQ(more, (std::vector<std::pair<std::int64_t, std::size_t>>{
                        {240, 5}, {242, 6}, {243, 7}, {361, sent[3]}}));
    // The places taken at 240, 242 and 243 are held for 240 ms each, until 480 at the earliest.
    // The loop stops at 400, so this server's second try is still to come.
    EXPECT_EQ(plan.state(sent[0]), QueryPlan::State::Waiting) << "to be asked again";
}

// Dead servers spread through a list on this computer cost the window almost nothing: 300
// of 1,000 never answer, the others answer within a millisecond, 64 requests in flight, and
// every live server has answered in well under a second.
TEST(QueryPlans, DeadServersAmongTheLiveOnesHoldNobodyBack) {
    // All the servers share the loopback address, which the limit for each host leaves out. The
    // first three of every ten are the dead ones, so they are spread evenly through the order of
    // asking.
    QueryPlan plan;
    std::vector<bool> dead;
    for (int i = 0; i < 1000; ++i) {
        plan.add({"127.0.0.1", 20000 + i});
        dead.push_back(i % 10 < 3);
    }
    std::vector<std::size_t> answering;
    std::int64_t lastLive = -1;
    for (std::int64_t now = 0; now < 10'000 && plan.nextDue(now); ++now) {
        // Answers the requests sent one millisecond earlier. Emptying the list first keeps each
        // reply to one turn, and doing this before asking for more lets the freed places be used
        // in the same millisecond.
        for (const std::size_t server : std::exchange(answering, {}))
            plan.answered(server, plan.triesSent(server), now);
        while (const auto server = plan.next(now))
            if (!dead[*server]) answering.push_back(*server);
        bool allLive = true;
        for (std::size_t i = 0; i < dead.size() && allLive; ++i)
            allLive = dead[i] || plan.state(i) == QueryPlan::State::Answered;
        if (allLive && lastLive < 0) lastLive = now;
    }
    EXPECT_GE(lastLive, 0);
    // At 5,000 requests a second the 1,000 first tries need about 200 ms by themselves, so the
    // bound leaves about 100 ms for places held by dead servers.
    EXPECT_LT(lastLive, 300) << "the live servers waited for the dead ones";
}

TEST(QueryPlans, KeepTheCapOverManyServersAndIgnoreStrayReplies) {
    // At 15 a second the requests are about 67 ms apart: the fifteenth goes near 933 ms and the
    // next would go at 1,000, just after the loop. No try runs out in that time, so servers 15 to
    // 29 have not been asked.
    QueryPlan plan({.inFlight = 100, .perSecond = 15});
    for (int i = 0; i < 30; ++i)
        plan.add({"10.0.0." + std::to_string(i + 1), 27910});
    int sent = 0;
    for (std::int64_t now = 0; now < 1000; ++now)
        while (plan.next(now))
            ++sent;
    EXPECT_EQ(sent, 15);
    EXPECT_EQ(plan.answered(29, 1, 1000), std::nullopt) << "never asked";
    // There are only 30 servers, so 99 is no valid index; it has to be refused, not looked up.
    EXPECT_EQ(plan.answered(99, 1, 1000), std::nullopt);
    EXPECT_EQ(plan.find({"10.0.0.1", 27910}), 0u);
    EXPECT_EQ(plan.find({"10.9.9.9", 27910}), std::nullopt);
    plan.stop();
    EXPECT_EQ(plan.state(29), QueryPlan::State::Stopped);
    EXPECT_EQ(plan.next(5000), std::nullopt);
    // The address is already server 29, so adding it puts that entry back in line under its old
    // index instead of making another. The other servers stay stopped, which is why 29 is the next
    // to go.
    plan.add({"10.0.0.30", 27910}); // refreshing the one chosen
    EXPECT_EQ(plan.next(5000), 29u);
}

// A reply names the try it answers: its round trip is that try's, after a retry too (a server
// 656 ms away shows 656, never 156), and a late reply to a server given up on still fills it.
TEST(QueryPlans, APingIsTheRoundTripOfTheTryAnswered) {
    // Both limits are 500, so the round trips measured here cannot change how long a try lasts and
    // the retries fall at fixed times: 500, 520 and 530. The first requests are 10 ms apart, which
    // gives each server its own starting time.
    QueryPlan plan({.tries = 2, .shortestTimeoutMs = 500, .longestTimeoutMs = 500});
    const std::size_t distant = plan.add({"10.0.0.1", 27910}); // 656 ms away
    const std::size_t nearby = plan.add({"10.0.0.2", 27910});
    const std::size_t lossy = plan.add({"10.0.0.3", 27910}); // its first request is lost
    const std::size_t late = plan.add({"10.0.0.4", 27910});  // 1.2 s away
    EXPECT_EQ(plan.next(0), distant);
    EXPECT_EQ(plan.next(10), nearby);
    EXPECT_EQ(plan.next(20), lossy);
    EXPECT_EQ(plan.next(30), late);
    EXPECT_EQ(plan.answered(nearby, 1, 60), 50);
    EXPECT_EQ(plan.next(500), distant);
    EXPECT_EQ(plan.triesSent(distant), 2);
    EXPECT_EQ(plan.next(520), lossy);
    EXPECT_EQ(plan.next(530), late);
    // The reply at 540 belongs to the try sent at 520, which makes 20. Counting from the first
    // request at 20 would show 520.
    EXPECT_EQ(plan.answered(lossy, 2, 540), 20) << "the retry's own round trip";
    EXPECT_EQ(plan.answered(distant, 1, 656), 656) << "the first try's, though a retry is out";
    EXPECT_EQ(plan.answered(distant, 2, 700), std::nullopt) << "answered already";
    // The second try went at 530 and lasts until 1,030, so one millisecond earlier the plan is
    // still waiting. The call at 1,030 moves the server to NoAnswer.
    EXPECT_EQ(plan.next(1029), std::nullopt);
    EXPECT_EQ(plan.next(1030), std::nullopt) << "its tries ran out";
    EXPECT_EQ(plan.state(late), QueryPlan::State::NoAnswer);
    EXPECT_EQ(plan.nextDue(1030), std::nullopt) << "nothing left to send or wait for";
    // This reply names the first try, sent at 30, so the send times must be kept after the server
    // was given up.
    EXPECT_EQ(plan.answered(late, 1, 1230), 1200) << "a late reply still gives its true ping";
    EXPECT_EQ(plan.state(late), QueryPlan::State::Answered);
    EXPECT_EQ(plan.ping(distant), 656);
    EXPECT_EQ(plan.ping(lossy), 20);
}

// A window thread that is busy asks the plan seldom: what fell due meanwhile goes at once, so
// the rate holds, yet a caller back after a long pause gets no more than a short burst.
TEST(QueryPlans, HoldTheRateForACallerThatComesLate) {
    // One request is due every 10 ms. Called every 100 ms, the plan sends one at time 0 and then
    // ten at each of 19 calls, 191 in all; called every millisecond it sends 200. The bounds of
    // 190 and 201 take in both.
    for (const std::int64_t every : {1, 10, 35, 50, 100}) {
        QueryPlan plan({.inFlight = 1000, .perSecond = 100});
        for (int i = 0; i < 1000; ++i)
            plan.add(
                {"10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), 27910});
        int sent = 0;
        for (std::int64_t now = 0; now < 2000; now += every)
            while (plan.next(now))
                ++sent;
        EXPECT_GE(sent, 190) << "every " << every << " ms";
        EXPECT_LE(sent, 201) << "every " << every << " ms";
    }
    QueryPlan idle({.inFlight = 1000, .perSecond = 100});
    for (int i = 0; i < 100; ++i)
        idle.add({"10.1.0." + std::to_string(i + 1), 27910});
    int burst = 0;
    while (idle.next(60000))
        ++burst;
    // One request goes at once and kCatchUpMs, here 100, allows ten more, so the burst is 11. The
    // loop above ends only because the time missed is capped, as its clock stands still at 60,000.
    EXPECT_EQ(burst, 1 + kCatchUpMs / 10) << "a tenth of a second's requests, not a minute's";
}

} // namespace
