/*
 * Reads and changes the player's server lists and a few whole numbers in the settings store, with
 * one key for each list and the numbers as values on their parent key. Lists are read through
 * readEntries() and changed through updateEntries(), which hands the current entries to a callback
 * while the key is open. Entries are kept as text and parsed on the way out, so one that does not
 * parse is left out of the result. An Error from the store ends here as an empty list, a fallback,
 * false or Change::Refused.
 */
#include "stored_lists.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/settings/numbered_values.h"
#include "core/settings/settings_store.h"
#include "server_lists.h"
#include "status.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace core::servers::stored {

namespace {

std::string listKey(const char* name) {
    return store::kLauncherKey + "\\Servers\\" + name;
}

// Tries every number from 1 to `most` instead of stopping at the first gap, so with "1" and "3"
// kept, both are returned, in that order.
std::vector<std::string> readEntries(Registry& registry, const char* name, std::size_t most) {
    std::vector<std::string> entries;
    try {
        const auto key = registry.openExistingKey(listKey(name));
        if (!key) return entries;
        for (std::size_t i = 1; i <= most; ++i) {
            // The inner try covers one value, so an Error on "2" still lets "3" be read; the outer
            // one gives up on the whole key.
            try {
                std::string entry = key->readString(std::to_string(i));
                if (!entry.empty()) entries.push_back(std::move(entry));
            } catch (const Error&) {
                // A value of another kind: skipped.
            }
        }
    } catch (const Error&) {
        // A store that cannot be read: an empty list, the window still works.
    }
    return entries;
}

/**
 * Changes a list in one step of the store: read, changed and written through one open key,
 * which on the settings file holds its lock throughout, so that a second Tarnwick's change in
 * between is kept, and saved once, so that a crash leaves the old list or the new one.
 */
Change updateEntries(Registry& registry, const char* name, std::size_t most,
                     const std::function<void(std::vector<std::string>&)>& change) {
    try {
        const auto key = registry.openKey(listKey(name));
        if (!key) return Change::Refused;
        // The callbacks need not check the limit: changeNumberedValues() gets `most`, and its
        // false is reported as Full.
        return changeNumberedValues(*key, most, change) ? Change::Made : Change::Full;
    } catch (const Error&) {
        return Change::Refused;
    }
}

// Replaces the whole list whatever it held. Full and Refused both come back as false, so callers
// that must tell them apart use updateEntries() directly.
bool writeEntries(Registry& registry, const char* name, std::size_t most,
                  const std::vector<std::string>& entries) {
    return updateEntries(registry, name, most,
                         [&](std::vector<std::string>& list) { list = entries; }) == Change::Made;
}

// Duplicates are found by comparing parsed addresses, not text, so two spellings of one server
// give one address, at the place of the first.
std::vector<ServerAddress> readAddresses(Registry& registry, const char* name, std::size_t most) {
    std::vector<ServerAddress> addresses;
    for (const std::string& entry : readEntries(registry, name, most))
        if (auto address = readAddress(entry);
            address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
            addresses.push_back(std::move(*address));
    return addresses;
}

// Addresses past `most` are dropped from the end without a word; the result tells only how the
// write went.
bool writeAddresses(Registry& registry, const char* name,
                    const std::vector<ServerAddress>& addresses, std::size_t most) {
    std::vector<std::string> entries;
    for (const ServerAddress& address : addresses)
        if (entries.size() < most) entries.push_back(address.text());
    return writeEntries(registry, name, most, entries);
}

// Compares as addresses, so an entry matches under any spelling that readAddress() takes as equal.
// An entry that does not parse matches nothing, so adding or removing a server leaves it in the
// list.
bool names(const std::string& entry, const ServerAddress& address) {
    const auto read = readAddress(entry);
    return read && *read == address;
}

} // namespace

std::vector<ServerAddress> favourites(Registry& registry) {
    return readAddresses(registry, "Favourites", kMostFavourites);
}

bool saveFavourites(Registry& registry, const std::vector<ServerAddress>& list) {
    return writeAddresses(registry, "Favourites", list, kMostFavourites);
}

Change addFavourite(Registry& registry, const ServerAddress& address) {
    // The check and the addition run inside one change of the store, on the entries as they are
    // then, not on a list the window read earlier.
    return updateEntries(registry, "Favourites", kMostFavourites, [&](auto& entries) {
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return names(entry, address); }))
            entries.push_back(address.text());
    });
}

Change removeFavourite(Registry& registry, const ServerAddress& address) {
    return updateEntries(registry, "Favourites", kMostFavourites, [&](auto& entries) {
        std::erase_if(entries, [&](const std::string& entry) { return names(entry, address); });
    });
}

std::vector<ServerAddress> recent(Registry& registry) {
    return readAddresses(registry, "Recent", kMostRecent);
}

bool addRecent(Registry& registry, const ServerAddress& joined) {
    // Erasing before inserting moves a server joined again to the front instead of listing it
    // twice. The cut comes last: with 20 kept, a new server makes 21 and the oldest goes, so a
    // full list still takes a new one.
    const auto change = [&](std::vector<std::string>& entries) {
        std::erase_if(entries, [&](const std::string& entry) { return names(entry, joined); });
        entries.insert(entries.begin(), joined.text());
        if (entries.size() > kMostRecent) entries.resize(kMostRecent);
    };
    return updateEntries(registry, "Recent", kMostRecent, change) == Change::Made;
}

// The defaults also stand in when entries are kept but none of them parses. Saving an empty list
// therefore brings the defaults back at the next read.
std::vector<std::string> listSources(Registry& registry) {
    std::vector<std::string> entries;
    for (std::string& entry : readEntries(registry, "Masters", kMostListSources))
        if (readListSource(entry)) entries.push_back(std::move(entry));
    return entries.empty() ? defaultListSources() : entries;
}

// Entries that do not parse are dropped before they count towards the limit, so they take no room
// from good ones.
bool saveListSources(Registry& registry, const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    for (const std::string& entry : entries)
        if (kept.size() < kMostListSources && readListSource(entry)) kept.push_back(entry);
    return writeEntries(registry, "Masters", kMostListSources, kept);
}

namespace {
// Cleans buddies the same way for reading and saving: plain text first, then blanks trimmed at
// both ends, then empty ones and exact copies dropped. "  holder1 " and "holder1" become one
// entry; "Holder1" stays a second one, as the comparison minds case.
std::vector<std::string> buddyEntries(const std::vector<std::string>& typed) {
    std::vector<std::string> kept;
    for (const std::string& entry : typed) {
        std::string buddy = plainText(entry);
        while (!buddy.empty() && buddy.back() == ' ')
            buddy.pop_back();
        buddy.erase(0, buddy.find_first_not_of(' '));
        if (!buddy.empty() && std::find(kept.begin(), kept.end(), buddy) == kept.end())
            kept.push_back(std::move(buddy));
    }
    return kept;
}
} // namespace

std::vector<std::string> buddies(Registry& registry) {
    return buddyEntries(readEntries(registry, "Buddies", kMostBuddies));
}

Change saveBuddies(Registry& registry, const std::vector<std::string>& typed) {
    const std::vector<std::string> kept = buddyEntries(typed);
    // Counted after cleaning, so 205 typed lines of which 10 are blank can still fit in 200. Too
    // many are refused before the store is touched, where saveFavourites() would cut the list.
    if (kept.size() > kMostBuddies) return Change::Full;
    return updateEntries(registry, "Buddies", kMostBuddies,
                         [&](std::vector<std::string>& entries) { entries = kept; });
}

namespace {
// A whole number kept under the Servers key: the fallback when missing, unreadable or out of
// its bounds.
int serversNumber(Registry& registry, const char* name, int least, int most, int fallback) {
    try {
        if (const auto key = registry.openExistingKey(store::kLauncherKey + "\\Servers")) {
            // Both bounds are themselves allowed. For the slot wait, a kept "120" is used, while
            // "0" or "121" gives the fallback of 10.
            const auto number = ascii::wholeNumber(key->readString(name));
            if (number && *number >= least && *number <= most) return *number;
        }
    } catch (const Error&) {
        // Unreadable, or a value of another kind: the fallback.
    }
    return fallback;
}

// Keeps one within its bounds; false when out of them or the store refuses.
bool saveServersNumber(Registry& registry, const char* name, int number, int least, int most) {
    // A number out of bounds is refused, not clamped, and the store is not opened for it.
    if (number < least || number > most) return false;
    try {
        const auto key = registry.openKey(store::kLauncherKey + "\\Servers");
        if (!key) return false;
        key->writeString(name, std::to_string(number));
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Value names as they stand in the store: after renaming one, what players already keep under the
// old name is no longer found and its fallback applies.
constexpr const char* kSlotWaitValue = "SlotWaitMinutes";
constexpr const char* kInFlightValue = "QueriesInFlight";
constexpr const char* kWatchValue = "WatchFavourites";
constexpr const char* kKeepInTrayValue = "KeepInTray";
} // namespace

int slotWaitMinutes(Registry& registry) {
    return serversNumber(registry, kSlotWaitValue, 1, kLongestSlotWaitMinutes, kSlotWaitMinutes);
}

bool saveSlotWaitMinutes(Registry& registry, int minutes) {
    return saveServersNumber(registry, kSlotWaitValue, minutes, 1, kLongestSlotWaitMinutes);
}

int queriesInFlight(Registry& registry) {
    return serversNumber(registry, kInFlightValue, 1, kMostQueriesInFlight,
                         kDefaultQueriesInFlight);
}

bool saveQueriesInFlight(Registry& registry, int queries) {
    return saveServersNumber(registry, kInFlightValue, queries, 1, kMostQueriesInFlight);
}

std::optional<bool> watchFavourites(Registry& registry) {
    // The fallback of -1 lies outside the bounds 0 to 1, so it cannot be a kept value and marks
    // that no usable choice is there.
    const int chosen = serversNumber(registry, kWatchValue, 0, 1, -1);
    if (chosen < 0) return std::nullopt;
    return chosen == 1;
}

bool saveWatchFavourites(Registry& registry, bool watch) {
    return saveServersNumber(registry, kWatchValue, watch ? 1 : 0, 0, 1);
}

bool keepInTray(Registry& registry) {
    return serversNumber(registry, kKeepInTrayValue, 0, 1, 0) == 1;
}

bool saveKeepInTray(Registry& registry, bool keep) {
    return saveServersNumber(registry, kKeepInTrayValue, keep ? 1 : 0, 0, 1);
}

} // namespace core::servers::stored
