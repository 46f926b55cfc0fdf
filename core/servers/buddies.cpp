#include "buddies.h"

#include "core/ascii.h"

#include <algorithm>

namespace core::servers {

namespace {
/** A buddy entry made ready once: plain text in lower case, its pieces between the stars. */
struct Pattern {
    std::vector<std::string> pieces; ///< the text between stars, none empty
    bool fromStart = true;           ///< no star before the first piece
    bool toEnd = true;               ///< no star after the last piece
    bool names = true;               ///< false for an empty entry, which names nobody
};

Pattern prepared(std::string_view entry) {
    const std::string text = ascii::lower(plainText(entry));
    Pattern pattern;
    pattern.names = !text.empty();
    pattern.fromStart = !text.starts_with('*');
    pattern.toEnd = !text.ends_with('*');
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t star = std::min(text.find('*', start), text.size());
        if (star > start) pattern.pieces.push_back(text.substr(start, star - start));
        start = star + 1;
    }
    return pattern;
}

// Each piece at its first place after the one before: with `*` the only wildcard that place is
// never worse than a later one, so there is no backtracking, and finding a piece is a search.
bool matches(const Pattern& pattern, std::string_view text) {
    if (!pattern.names) return false;
    if (pattern.pieces.empty()) return true; // stars alone name anyone
    if (pattern.pieces.size() == 1 && pattern.fromStart && pattern.toEnd)
        return text == pattern.pieces.front();
    std::size_t at = 0;
    for (std::size_t i = 0; i < pattern.pieces.size(); ++i) {
        const std::string& piece = pattern.pieces[i];
        if (i + 1 == pattern.pieces.size() && pattern.toEnd)
            return text.size() >= at + piece.size() && text.ends_with(piece);
        if (i == 0 && pattern.fromStart) {
            if (!text.starts_with(piece)) return false;
            at = piece.size();
            continue;
        }
        const std::size_t found = text.find(piece, at);
        if (found == std::string_view::npos) return false;
        at = found + piece.size();
    }
    return true;
}
} // namespace

bool namesBuddy(std::string_view pattern, std::string_view name) {
    return matches(prepared(pattern), ascii::lower(plainText(name)));
}

std::vector<std::string> buddiesPlaying(const Status& status,
                                        const std::vector<std::string>& buddies) {
    std::vector<Pattern> patterns;
    patterns.reserve(buddies.size());
    for (const std::string& buddy : buddies)
        patterns.push_back(prepared(buddy));
    std::vector<std::string> playing;
    for (const Player& player : status.players) {
        const std::string name = ascii::lower(plainText(player.name));
        if (std::ranges::any_of(patterns, [&](const Pattern& p) { return matches(p, name); }))
            playing.push_back(plainText(player.name));
    }
    return playing;
}

std::vector<std::string> BuddySightings::arrived(const std::string& server,
                                                 const std::vector<std::string>& playing) {
    std::set<std::string>& before = seen_[server];
    std::vector<std::string> come;
    for (const std::string& name : playing)
        if (!before.count(name) && std::find(come.begin(), come.end(), name) == come.end())
            come.push_back(name);
    // Replaced rather than extended, so a buddy who leaves and comes back is told again.
    before = std::set<std::string>(playing.begin(), playing.end());
    return come;
}

} // namespace core::servers
