#include "stored_lists.h"

#include "core/errors.h"
#include "core/settings_store.h"
#include "server_lists.h"

#include <algorithm>

namespace core::servers::stored {

namespace {

std::string listKey(const char* name) {
    return store::kLauncherKey + "\\Servers\\" + name;
}

std::vector<std::string> readEntries(Registry& registry, const char* name, std::size_t most) {
    std::vector<std::string> entries;
    try {
        const auto key = registry.openExistingKey(listKey(name));
        if (!key) return entries;
        for (std::size_t i = 1; i <= most; ++i) {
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

bool writeEntries(Registry& registry, const char* name, const std::vector<std::string>& entries) {
    try {
        registry.deleteKey(listKey(name));
        const auto key = registry.openKey(listKey(name));
        if (!key) return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            key->writeString(std::to_string(i + 1), entries[i]);
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::vector<ServerAddress> readAddresses(Registry& registry, const char* name, std::size_t most) {
    std::vector<ServerAddress> addresses;
    for (const std::string& entry : readEntries(registry, name, most))
        if (auto address = readAddress(entry);
            address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
            addresses.push_back(std::move(*address));
    return addresses;
}

bool writeAddresses(Registry& registry, const char* name,
                    const std::vector<ServerAddress>& addresses, std::size_t most) {
    std::vector<std::string> entries;
    for (const ServerAddress& address : addresses)
        if (entries.size() < most) entries.push_back(address.text());
    return writeEntries(registry, name, entries);
}

} // namespace

std::vector<ServerAddress> favourites(Registry& registry) {
    return readAddresses(registry, "Favourites", kMostFavourites);
}

bool saveFavourites(Registry& registry, const std::vector<ServerAddress>& list) {
    return writeAddresses(registry, "Favourites", list, kMostFavourites);
}

std::vector<ServerAddress> recent(Registry& registry) {
    return readAddresses(registry, "Recent", kMostRecent);
}

bool addRecent(Registry& registry, const ServerAddress& joined) {
    std::vector<ServerAddress> list = recent(registry);
    std::erase(list, joined);
    list.insert(list.begin(), joined);
    return writeAddresses(registry, "Recent", list, kMostRecent);
}

std::vector<std::string> listSources(Registry& registry) {
    std::vector<std::string> entries;
    for (std::string& entry : readEntries(registry, "Masters", kMostListSources))
        if (readListSource(entry)) entries.push_back(std::move(entry));
    return entries.empty() ? defaultListSources() : entries;
}

bool saveListSources(Registry& registry, const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    for (const std::string& entry : entries)
        if (kept.size() < kMostListSources && readListSource(entry)) kept.push_back(entry);
    return writeEntries(registry, "Masters", kept);
}

} // namespace core::servers::stored
