/*
 * Checks a player's profile, turns it into the game's set lines and keeps it in the registry. The
 * checks return an empty text when nothing is wrong, and both directions use them: saving refuses
 * the whole profile, while loading drops only the fields that fail. profileLines checks nothing
 * itself, so it needs a profile that profileProblem accepts; a quote in the name would end the
 * quoted value early.
 */
#include "player_profile.h"

#include "core/ascii.h"

namespace core::servers {

namespace {

const std::string kPlayerKey = "SOFTWARE\\TARNWICK\\Player";

std::string skinProblem(std::string_view skin) {
    // The split is at the first slash, so a second one falls into the skin part and is refused
    // there: "male/grunt" passes, "a/b/c" does not.
    const std::size_t slash = skin.find('/');
    if (skin.empty() ||
        (slash != std::string_view::npos && ascii::plainName(skin.substr(0, slash), 32, "_-") &&
         ascii::plainName(skin.substr(slash + 1), 32, "_-")))
        return {};
    return "A skin is a model and a skin of letters, digits, _ and -, such as male/grunt";
}

// An unset number becomes empty text, so saving it overwrites the number stored before.
std::string numberText(const std::optional<int>& number) {
    return number ? std::to_string(*number) : std::string();
}

} // namespace

std::string playerNameProblem(std::string_view name) {
    if (name.size() > kLongestPlayerName)
        return "A player name has at most 15 characters: the game's server keeps no more";
    for (const char c : name) {
        // Where char is signed, a byte such as 0xC3 is negative and would be taken for a control
        // character; the cast lets it reach the test for bytes above 0x7F.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == ';' || byte < 0x20 || byte == 0x7F)
            return "A player name cannot hold quotes, backslashes, semicolons or control "
                   "characters: the game reads them as the end of the name or a command";
        if (byte > 0x7F)
            return "A player name is plain letters, digits and punctuation: the game shows "
                   "other letters as its own coloured ones";
    }
    return {};
}

std::string profileProblem(const PlayerProfile& profile) {
    if (std::string problem = playerNameProblem(profile.name); !problem.empty()) return problem;
    if (std::string problem = skinProblem(profile.skin); !problem.empty()) return problem;
    if (profile.hand && (*profile.hand < 0 || *profile.hand > 2))
        return "The hand is right (0), left (1) or centre (2)";
    if (profile.rate && (*profile.rate < kLeastRate || *profile.rate > kMostRate))
        return "The rate is a number from " + std::to_string(kLeastRate) + " to " +
               std::to_string(kMostRate);
    return {};
}

std::vector<std::string> profileLines(const PlayerProfile& profile) {
    std::vector<std::string> lines;
    if (!profile.name.empty()) lines.push_back("set name \"" + profile.name + "\"");
    if (!profile.skin.empty()) lines.push_back("set skin \"" + profile.skin + "\"");
    // This tests whether a hand is set, not its value, so 0 still gives "set hand 0".
    if (profile.hand) lines.push_back("set hand " + std::to_string(*profile.hand));
    if (profile.rate) lines.push_back("set rate " + std::to_string(*profile.rate));
    return lines;
}

PlayerProfile storedProfile(Registry& registry) {
    PlayerProfile profile;
    try {
        const auto key = registry.openExistingKey(kPlayerKey);
        if (!key) return profile;
        profile.name = key->readString("Name");
        profile.skin = key->readString("Skin");
        profile.hand = ascii::wholeNumber(key->readString("Hand"));
        profile.rate = ascii::wholeNumber(key->readString("Rate"));
    } catch (const Error&) {
        // A failed read gives up the fields already read too, so the caller never gets half a
        // profile.
        return {};
    }
    // Each value alone: one the checks refuse (edited by hand) is as if unset.
    if (!playerNameProblem(profile.name).empty()) profile.name.clear();
    if (!skinProblem(profile.skin).empty()) profile.skin.clear();
    // The other fields are empty here and pass, so a problem can only be the hand's: a stored 5 is
    // dropped while name, skin and rate stay.
    if (!profileProblem({{}, {}, profile.hand, {}}).empty()) profile.hand.reset();
    if (!profileProblem({{}, {}, {}, profile.rate}).empty()) profile.rate.reset();
    return profile;
}

bool saveProfile(Registry& registry, const PlayerProfile& profile) {
    // The check comes before the key is opened, so a refused profile leaves the stored one as it
    // was.
    if (std::string problem = profileProblem(profile); !problem.empty()) throw Error(problem);
    const auto key = registry.openKey(kPlayerKey);
    if (!key) return false;
    try {
        key->writeStrings({{"Name", profile.name},
                           {"Skin", profile.skin},
                           {"Hand", numberText(profile.hand)},
                           {"Rate", numberText(profile.rate)}});
    } catch (const Error&) {
        return false;
    }
    return true;
}

} // namespace core::servers
