/*
 * Exercises the presets that are stored per window as registry keys: saving, reading back, listing
 * and removing them, the rule for their names, and damaged or excessive stored data. The fixture
 * gives each test a store and a Registry reference into it, and the tests go mostly through the
 * presets functions. Where a state is needed that those functions would not produce, it is planted
 * beneath them, by raw key writes or by plantPresets.
 */
#include "core/settings/presets.h"
#include "core/settings/settings_store.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

class Presets : public testing::Test {
  protected:
    /** `count` presets of one value each, planted at once. */
    void plantPresets(const std::string& window, int count) {
#ifdef _WIN32
        // Opening a key creates it, and names() counts keys, so these need no value. Starting at
        // 100000 keeps each number six digits long, so alphabetical and numeric order agree.
        for (int i = 0; i < count; ++i)
            registry_.openKey(store::kLauncherKey + "\\Presets\\" + window + "\\p" +
                              std::to_string(100000 + i));
#else
        // Appending all sections as text costs one write of the file instead of one registry
        // operation per preset.
        std::string text = testing_support::readBytes(store_.file());
        for (int i = 0; i < count; ++i)
            text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Presets\\" + window + "\\p" +
                    std::to_string(100000 + i) + "]\r\n\"FRAG_LIMIT\"=\"1\"\r\n\r\n";
        testing_support::writeBytes(store_.file(), text);
#endif
    }

    testing_support::TestStore store_;
    // Bound to store_, so it must stay declared after it.
    Registry& registry_ = store_.registry();
};

TEST_F(Presets, AreKeptByNameReadBackAndListedAlphabetically) {
    presets::save(registry_, "DM", "zebra", {{"FRAG_LIMIT", "20"}, {"Name", ""}});
    presets::save(registry_, "DM", "Alpha", {{"FRAG_LIMIT", "5"}});
    // The last run is stored and read like a preset, yet names() leaves it out.
    presets::save(registry_, "DM", presets::kLastRun, {{"FRAG_LIMIT", "7"}});
    presets::save(registry_, "Eraser", "other window", {{"FRAG_LIMIT", "1"}});
    EXPECT_EQ(presets::names(registry_, "DM"), (std::vector<std::string>{"Alpha", "zebra"}));
    // TIME_LIMIT was never saved, so it must appear neither among the values nor as unreadable.
    const auto zebra =
        presets::read(registry_, "DM", "zebra", {"FRAG_LIMIT", "Name", "TIME_LIMIT"});
    ASSERT_TRUE(zebra);
    EXPECT_EQ(zebra->values, (presets::Values{{"FRAG_LIMIT", "20"}, {"Name", ""}}))
        << "an empty text is a value; a control saved without one is left out";
    EXPECT_TRUE(zebra->unreadable.empty());
    EXPECT_EQ(presets::read(registry_, "DM", presets::kLastRun, {"FRAG_LIMIT"})->values,
              (presets::Values{{"FRAG_LIMIT", "7"}}));
    // This save omits Name. Merging with the stored preset would keep the old one.
    presets::save(registry_, "DM", "zebra", {{"FRAG_LIMIT", "21"}});
    EXPECT_EQ(presets::read(registry_, "DM", "zebra", {"FRAG_LIMIT", "Name"})->values,
              (presets::Values{{"FRAG_LIMIT", "21"}}))
        << "replaced whole";
    EXPECT_TRUE(presets::remove(registry_, "DM", "zebra"));
    EXPECT_EQ(presets::read(registry_, "DM", "zebra", {"FRAG_LIMIT"}), std::nullopt);
    EXPECT_EQ(presets::names(registry_, "DM"), std::vector<std::string>{"Alpha"});
}

TEST(PresetNames, AreOneTo64CharactersAndNeverAnEntryOfTheirOwn) {
    // "Defaults" and "last RUN" fail although their length and characters are fine. A backslash
    // separates key names, and brackets and line breaks shape the settings file.
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"Friday LAN", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {"", false},
        {"Defaults", false},
        {"last RUN", false},
        {"a\\b", false},
        {"[x]", false},
        {"line\nbreak", false},
        {" padded", false},
        {"Grüße", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presets::nameProblem(c.name).empty(), c.usable) << c.name;
}

// A hostile store: a value of another kind and a value of a megabyte are not taken, the rest
// is; ten thousand presets cost a bounded read and list a hundred.
TEST_F(Presets, HostileStoredPresetsAreReadAsFarAsTheyGo) {
    presets::save(registry_, "CTC1", "odd", {{"feathers", "5"}, {"start_map", "q2dm1"}});
    const std::string key = store::kLauncherKey + "\\Presets\\CTC1\\odd";
    // Written through the raw key, because save() takes text only; this turns the stored text into
    // a number.
    registry_.openKey(key)->writeNumber("feathers", 9);
    registry_.openKey(key)->writeString("start_map", std::string(1 << 20, 'm'));
    presets::save(registry_, "CTC1", "odd2", {{"kickback", "10"}});
    const auto odd = presets::read(registry_, "CTC1", "odd", {"feathers", "start_map"});
    ASSERT_TRUE(odd);
    // Unusable values are reported by name while the read itself still succeeds.
    EXPECT_TRUE(odd->values.empty());
    EXPECT_EQ(odd->unreadable, (std::vector<std::string>{"feathers", "start_map"}));

    plantPresets("DM", 10000);
    const auto listed = presets::names(registry_, "DM");
    EXPECT_EQ(listed.size(), presets::kMostPresets);
    EXPECT_THROW(presets::save(registry_, "DM", "one more", {{"FRAG_LIMIT", "1"}}), Error);
    // Replacing adds no key, so the limit that stopped the new name does not apply.
    EXPECT_NO_THROW(presets::save(registry_, "DM", listed.front(), {{"FRAG_LIMIT", "1"}}))
        << "an existing preset is replaced";
}

} // namespace
