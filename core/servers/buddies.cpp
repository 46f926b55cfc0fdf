/*
 * Finds which players in a server's status answer are buddies, and which of those have turned up
 * since the answer before. buddiesPlaying tests each player with namesBuddy and gives plain names;
 * BuddySightings::arrived compares such names with the set stored under that server, then replaces
 * the set.
 */
#include "buddies.h"

#include "core/ascii.h"

#include <algorithm>

namespace core::servers {

namespace {
// Glob matching with `*` only, without backtracking beyond the last star: linear in practice
// and bounded by the names' lengths, which the status reader cuts.
bool globMatches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // The last star takes one more character and the pattern restarts behind it: `*ab` on
            // `aab` fails at the second `a`, resumes at index 1 and then matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
} // namespace

bool namesBuddy(std::string_view pattern, std::string_view name) {
    const std::string wanted = ascii::lower(plainText(pattern));
    // Without this an empty pattern would match an empty name.
    if (wanted.empty()) return false;
    return globMatches(wanted, ascii::lower(plainText(name)));
}

std::vector<std::string> buddiesPlaying(const Status& status,
                                        const std::vector<std::string>& buddies) {
    std::vector<std::string> playing;
    for (const Player& player : status.players)
        for (const std::string& buddy : buddies)
            if (namesBuddy(buddy, player.name)) {
                playing.push_back(plainText(player.name));
                break;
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
