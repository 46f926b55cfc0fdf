// The watch on the player's servers: when it asks, and what it tells.
#include "core/servers/watch.h"

#include <gtest/gtest.h>

using namespace core::servers;
using Kind = WatchNotice::Kind;

namespace {

const ServerAddress kEpsilon{"10.0.0.5", 27910}, kZeta{"zeta.example", 27911};

Status server(const std::string& name, int most, const std::vector<std::string>& players) {
    Status status{{{"hostname", name}, {"maxclients", std::to_string(most)}, {"mapname", "q2dm1"}},
                  {}};
    for (const std::string& player : players)
        status.players.push_back({player, 0, 50});
    return status;
}

std::vector<std::string> texts(const std::vector<WatchNotice>& notices) {
    std::vector<std::string> out;
    for (const auto& notice : notices)
        out.push_back(notice.text);
    return out;
}

using Addresses = std::vector<ServerAddress>;

// Every 60 s, never within 30 s of any request to the server (the Servers window's too).
TEST(ServerWatch, AsksEachServerOnceAMinuteAndNeverWithinHalfAMinuteOfAnother) {
    ServerWatch watch;
    EXPECT_EQ(watch.due({kEpsilon, kZeta, kEpsilon}, 1000), (Addresses{kEpsilon, kZeta}));
    EXPECT_TRUE(watch.due({kEpsilon, kZeta}, 1000).empty());
    EXPECT_TRUE(watch.due({kEpsilon, kZeta}, 60'999).empty());
    watch.asked(kZeta, 40'000); // the Servers window asked it
    EXPECT_EQ(watch.due({kEpsilon, kZeta}, 61'000), (Addresses{kEpsilon}));
    EXPECT_TRUE(watch.due({kEpsilon, kZeta}, 69'999).empty());
    EXPECT_EQ(watch.due({kEpsilon, kZeta}, 70'000), (Addresses{kZeta}));

    ServerWatch fresh; // a request before the watch's first: 30 s, not a minute
    fresh.asked(kEpsilon, 5'000);
    EXPECT_TRUE(fresh.due({kEpsilon}, 34'999).empty());
    EXPECT_EQ(fresh.due({kEpsilon}, 35'000), (Addresses{kEpsilon}));

    // Over an hour of ticks every second with the window asking every 45 s, the watch never
    // asks within 30 s of another request, and still asks at least every 90 s.
    ServerWatch busy;
    std::int64_t last = -1, lastByWatch = 0;
    for (std::int64_t now = 0; now < 3'600'000; now += 1000) {
        const bool byWindow = now % 45'000 == 17'000;
        if (byWindow) busy.asked(kEpsilon, now);
        const bool byWatch = !busy.due({kEpsilon}, now).empty();
        if (byWatch) {
            EXPECT_TRUE(last < 0 || now - last >= ServerWatch::kLeastGapMs) << now;
            EXPECT_LE(now - lastByWatch, 90'000) << now;
            lastByWatch = now;
        }
        if (byWindow || byWatch) last = now;
    }
}

// A buddy is told when seen arriving, at most once an hour a server; another server or
// another buddy is told on its own.
TEST(ServerWatch, TellsABuddyWhoAppearsOnceAnHourAServer) {
    ServerWatch watch;
    const std::vector<std::string> buddies{"holder*"};
    EXPECT_EQ(
        texts(watch.answered(kEpsilon, server("Epsilon", 8, {"a", "holder1", "b"}), buddies, 0)),
        (std::vector<std::string>{"holder1 is playing on Epsilon: 3/8, q2dm1"}));
    EXPECT_TRUE(
        watch.answered(kEpsilon, server("Epsilon", 8, {"holder1"}), buddies, 60'000).empty())
        << "still there";
    EXPECT_TRUE(watch.answered(kEpsilon, server("Epsilon", 8, {}), buddies, 120'000).empty());
    EXPECT_TRUE(
        watch.answered(kEpsilon, server("Epsilon", 8, {"holder1"}), buddies, 180'000).empty())
        << "back within the hour";
    const auto both =
        watch.answered(kZeta, server("Zeta", 4, {"holder1", "holder2"}), buddies, 190'000);
    EXPECT_EQ(texts(both),
              (std::vector<std::string>{"holder1 and holder2 are playing on Zeta: 2/4, q2dm1"}));
    EXPECT_EQ(both[0].kind, Kind::BuddyPlaying);
    EXPECT_EQ(both[0].server, kZeta);
    EXPECT_TRUE(watch.answered(kEpsilon, server("Epsilon", 8, {}), buddies, 3'500'000).empty());
    EXPECT_EQ(
        watch.answered(kEpsilon, server("Epsilon", 8, {"holder1"}), buddies, 3'600'000).size(), 1u)
        << "back after the hour";
    EXPECT_TRUE(watch.answered(kEpsilon, server("E", 8, {"other"}), {}, 4'000'000).empty());
}

// A server full of buddies, renamed at every answer, tells one notice an answer, and what the
// watch remembers of them stays bounded.
TEST(ServerWatch, OneNoticeAnAnswerHoweverManyBuddiesCome) {
    ServerWatch watch;
    const std::vector<std::string> buddies{"ranger*"};
    for (int answer = 0; answer < 40; ++answer) {
        std::vector<std::string> players;
        for (int i = 0; i < 256; ++i)
            players.push_back("Ranger" + std::to_string(answer) + "_" + std::to_string(i));
        const auto told =
            watch.answered(kEpsilon, server("X", 256, players), buddies, answer * 60'000);
        ASSERT_EQ(told.size(), 1u) << answer;
        EXPECT_EQ(told[0].text, "Ranger" + std::to_string(answer) +
                                    "_0 and 255 more are playing on X: 256/256, q2dm1");
        EXPECT_EQ(told[0].summary,
                  "Ranger" + std::to_string(answer) + "_0 and 255 more are playing");
        EXPECT_EQ(told[0].where, "X: 256/256, q2dm1");
        EXPECT_LE(watch.sightings(), ServerWatch::kMostSightings);
    }
    // The latest buddy told of, gone and back within the hour, is not told again.
    watch.answered(kEpsilon, server("X", 256, {}), buddies, 2'400'000);
    EXPECT_TRUE(
        watch.answered(kEpsilon, server("X", 256, {"Ranger39_0"}), buddies, 2'460'000).empty());
    // A buddy and a free slot at one answer: one notice, the buddy's.
    ServerWatch both;
    both.answered(kZeta, server("Zeta", 2, {"a", "b"}), buddies, 0);
    const auto told = both.answered(kZeta, server("Zeta", 2, {"Ranger"}), buddies, 60'000);
    EXPECT_EQ(texts(told), (std::vector<std::string>{"Ranger is playing on Zeta: 1/2, q2dm1"}));
}

// A free slot is told once, when a server full at its last answer has one; never at the
// first answer, nor again while it stays free.
TEST(ServerWatch, TellsAFreedSlotOnceAFullServerHasOne) {
    ServerWatch watch;
    EXPECT_TRUE(watch.answered(kEpsilon, server("Epsilon", 2, {"a"}), {}, 0).empty());
    EXPECT_TRUE(watch.answered(kEpsilon, server("Epsilon", 2, {"a", "b"}), {}, 60'000).empty());
    const auto freed = watch.answered(kEpsilon, server("Epsilon", 2, {"b"}), {}, 120'000);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].kind, Kind::SlotFree);
    EXPECT_EQ(freed[0].text, "A slot is free on Epsilon: 1/2, q2dm1");
    EXPECT_EQ(freed[0].summary, "A slot is free");
    EXPECT_EQ(freed[0].where, "Epsilon: 1/2, q2dm1");
    EXPECT_TRUE(watch.answered(kEpsilon, server("Epsilon", 2, {}), {}, 180'000).empty());

    ServerWatch startsFull;
    EXPECT_TRUE(startsFull.answered(kZeta, server("Zeta", 1, {"x"}), {}, 0).empty());
}

TEST(ServerWatch, AServerOfThisComputerThatEndedIsToldByItsPort) {
    const WatchNotice ended = serverEndedNotice(27910, "Deathmatch");
    EXPECT_EQ(ended.kind, Kind::ServerEnded);
    EXPECT_EQ(ended.server, (ServerAddress{"127.0.0.1", 27910}));
    EXPECT_EQ(ended.text, "The Deathmatch server on port 27910 has ended");
}

// What was told is kept over a restart: the next run, an hour not over, tells it no more; the
// file's lines that do not read are left out.
TEST(ServerWatchRestart, WhatWasToldWithinTheHourIsNotToldAgain) {
    const std::int64_t wall = 1'800'000'000;
    ServerWatch first;
    const std::vector<std::string> buddies{"ranger"};
    ASSERT_EQ(first.answered(kEpsilon, server("Epsilon", 8, {"Ranger"}), buddies, 5000).size(), 1u);
    const auto told = first.toldLately(65'000, wall); // a minute later
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], (ServerWatch::Told{kEpsilon, "Ranger", wall - 60}));
    const std::string text =
        ServerWatch::toldText(told) + "garbage\n1\tno address\tX\n" + "12\t10.0.0.5:27910\t\n";
    EXPECT_EQ(ServerWatch::readTold(text), told);

    ServerWatch next; // started ten minutes after the word, its own clock at 0
    next.rememberTold(ServerWatch::readTold(text), 0, wall + 540);
    EXPECT_TRUE(next.answered(kEpsilon, server("Epsilon", 8, {"Ranger"}), buddies, 1000).empty());
    ServerWatch later; // started after the hour
    later.rememberTold(ServerWatch::readTold(text), 0, wall + 3600);
    EXPECT_EQ(later.answered(kEpsilon, server("Epsilon", 8, {"Ranger"}), buddies, 1000).size(), 1u);
}

} // namespace
