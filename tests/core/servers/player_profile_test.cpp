// The player's profile: checked as the game reads userinfo, kept, and set by every join's file.
#include "core/files/game_files.h"
#include "core/servers/joining.h"
#include "core/servers/player_profile.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

using namespace core;
using namespace core::servers;

namespace {

// An empty problem string means the name is accepted. The two counted entries sit on either side
// of the limit: "fifteen chars.." is 15 bytes and passes, "sixteen chars..." is 16 and is refused.
// The NUL entry passes its length explicitly, because a string built from the bare literal would
// stop at the NUL and test the acceptable name "nul" instead.
TEST(PlayerProfiles, ANameIsCheckedAsTheGameReadsUserinfo) {
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {"", true}, // the game's own name
        {"Joiner", true},
        {"[clan] Ranger!", true},
        {"fifteen chars..", true},
        {"sixteen chars...", false},
        {"a\"b", false},
        {"a\\b", false},
        {"a;quit", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {std::string("nul\0x", 5), false},
        {"del\x7f", false},
        {"caf\xc3\xa9", false}, // UTF-8: bytes the game shows as its own letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerNameProblem(c.name).empty(), c.taken) << c.name;
    // The wording is checked too, so that a refusal tells the player which rule the name broke.
    EXPECT_NE(playerNameProblem("a;quit").find("semicolons"), std::string::npos);
    EXPECT_NE(playerNameProblem(std::string(16, 'x')).find("15 characters"), std::string::npos);
}

// Fields are given in the order name, skin, hand, rate, and {} leaves a number unset, which is
// accepted. Hand passes at 0 and 2 and fails at -1 and 3; rate passes at 100 and fails at 99 and
// 1000001. A skin needs a non-empty part on both sides of its slash.
TEST(PlayerProfiles, SkinsHandsAndRatesOutOfTheirRangesAreRefused) {
    const struct {
        PlayerProfile profile;
        bool taken;
    } cases[] = {
        {{}, true},
        {{"", "male/grunt", 0, 25000}, true},
        {{"", "cyborg/ps-9000_b", 2, 100}, true},
        {{"", "male", {}, {}}, false},
        {{"", "male/", {}, {}}, false},
        {{"", "male/gr\"unt", {}, {}}, false},
        {{"", "../x/y", {}, {}}, false},
        {{"", "", 3, {}}, false},
        {{"", "", -1, {}}, false},
        {{"", "", {}, 99}, false},
        {{"", "", {}, 1000001}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profileProblem(c.profile).empty(), c.taken) << c.profile.skin;
}

// Each field set goes into the file, name first; an empty one is left to the game.
TEST(PlayerProfiles, TheJoinFileSetsTheProfileBeforeThePassword) {
    testing_support::TempDir dir;
    const std::string q2 = dir.path().string();
    const auto own = engines::folderProgram(q2);
    const ServerAddress server{"10.0.0.1", 27911};
    const PlayerProfile profile{"Joiner", "female/athena", 1, 25000};

    const auto plan = joinPlan(q2, own, "baseq2", server, "pw", std::nullopt, profile);
    EXPECT_EQ(plan.start.arguments, "+set port 0 +exec tarnwick_join.cfg +connect 10.0.0.1:27911");
    ASSERT_EQ(plan.files.size(), 1u);
    // The comparison is byte for byte, so the order of the settings, the quotes around text but
    // not numbers, and the CRLF line ends are all fixed here.
    EXPECT_EQ(plan.files[0].bytes, "set name \"Joiner\"\r\nset skin \"female/athena\"\r\n"
                                   "set hand 1\r\nset rate 25000\r\nset password \"pw\"\r\n");
    EXPECT_TRUE(plan.files[0].secret);
    EXPECT_TRUE(plan.removed.empty());

    // An empty string differs from std::nullopt in this argument: being present, it adds "+set
    // spectator 1" even with no text in it.
    const auto onlyName = joinPlan(q2, own, "ctc", server, "", std::string(), {.name = "Watcher"});
    EXPECT_EQ(onlyName.start.arguments, "+set port 0 +set game ctc +set spectator 1 +exec "
                                        "tarnwick_join.cfg +connect 10.0.0.1:27911");
    ASSERT_EQ(onlyName.files.size(), 1u);
    EXPECT_EQ(onlyName.files[0].bytes, "set name \"Watcher\"\r\n");

    const auto none = joinPlan(q2, own, "baseq2", server, "", std::nullopt, {});
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(none.removed.size(), 1u) << "an earlier join's profile is not left behind";

    // joinPlan() checks the profile itself and does not rely on the caller. Unchecked, the quote
    // in x";quit would close the setting's string and the semicolon would begin a second console
    // command.
    for (const PlayerProfile& hostile :
         {PlayerProfile{.name = "x\";quit"}, PlayerProfile{.skin = "male/x\";quit"},
          PlayerProfile{.hand = 7}})
        EXPECT_THROW(joinPlan(q2, own, "baseq2", server, "", std::nullopt, hostile), Error);
}

TEST(PlayerProfiles, TheProfileIsKeptAndWhatTheChecksRefuseReadsAsUnset) {
    testing_support::TestStore store;
    EXPECT_EQ(storedProfile(store.registry()), PlayerProfile{});
    const PlayerProfile profile{"Ranger", "male/grunt", 2, 10000};
    ASSERT_TRUE(saveProfile(store.registry(), profile));
    EXPECT_EQ(storedProfile(store.registry()), profile);
    // A profile that fails the checks throws, while a registry that won't take the write makes
    // saveProfile() return false, as the end of this test shows.
    EXPECT_THROW(saveProfile(store.registry(), {.name = "a;b"}), Error);
    EXPECT_EQ(storedProfile(store.registry()), profile) << "nothing written for a refused name";

    // Saving an empty profile has to clear the values stored before it, otherwise Ranger would
    // still be read back.
    ASSERT_TRUE(saveProfile(store.registry(), {}));
    EXPECT_EQ(storedProfile(store.registry()), PlayerProfile{});

    // Edited by hand: each refused value alone is unset.
    const std::string key = "SOFTWARE\\TARNWICK\\Player";
    testing_support::TestStore edited;
    edited.plant(key, "Name", 1, "bad\"name");
    edited.plant(key, "Skin", 1, "female/athena");
    // Numbers are stored as text: "9" parses but is no valid hand, so it reads as unset, while
    // "5000" below comes back as the rate 5000.
    edited.plant(key, "Hand", 1, "9");
    edited.plant(key, "Rate", 1, "5000");
    EXPECT_EQ(storedProfile(edited.registry()), (PlayerProfile{"", "female/athena", {}, 5000}));

    testing_support::RefusingRegistry refusing;
    EXPECT_FALSE(saveProfile(refusing, profile));
    EXPECT_EQ(storedProfile(refusing), PlayerProfile{});
}

} // namespace
