/*
 * Remembers in the registry which files were written with a password in them, so that even a later
 * run can delete them. The paths sit in values numbered from 1 to kMostRemembered under one key,
 * and rewrite does all the reading and writing of them. remove and removeLeftovers delete the
 * files before the records are dropped, so an interruption in between leaves the paths on record
 * for another try.
 */
#include "secret_files.h"

#include "ascii.h"
#include "settings_store.h"

#include <algorithm>
#include <filesystem>

namespace core::secret_files {

namespace {

const std::string& key() {
    static const std::string path = store::kLauncherKey + "\\SecretFiles";
    return path;
}

// The files Run and Join write with a password in them; nothing else is removed.
bool removable(const std::string& path) {
    const std::string name = ascii::lower(std::filesystem::path(path).filename().string());
    return name == "tarnwick_join.cfg" || name == "tarnwick.cfg" || name == "server.cfg";
}

void removeFile(const std::string& path) {
    // symlink_status does not follow links, so a link with one of these names is left alone, as is
    // a folder.
    std::error_code ec;
    if (removable(path) && std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

// Sets the numbered values: `keep` says which of the remembered paths stay.
template <typename Keep>
bool rewrite(Registry& registry, const std::vector<std::string>& added, Keep keep) {
    try {
        const auto open = registry.openKey(key());
        if (!open) return false;
        std::vector<std::string> held, kept;
        for (std::size_t i = 1; i <= kMostRemembered; ++i) {
            std::string path;
            try {
                path = open->readString(std::to_string(i));
            } catch (const Error&) {
            }
            // Added even when empty or unreadable, so that held[i] stays the value numbered i + 1.
            held.push_back(path);
            if (!path.empty() && keep(path)) kept.push_back(path);
        }
        for (const std::string& path : added)
            if (kept.size() < kMostRemembered &&
                std::find(kept.begin(), kept.end(), path) == kept.end())
                kept.push_back(path);
        std::vector<std::pair<std::string, std::string>> written;
        for (std::size_t i = 0; i < kMostRemembered; ++i) {
            // Closes gaps and collects only what differs: with a, b and c held and b dropped,
            // value 2 becomes c and value 3 becomes empty.
            const std::string wanted = i < kept.size() ? kept[i] : std::string();
            if (wanted != held[i]) written.emplace_back(std::to_string(i + 1), wanted);
        }
        if (!written.empty()) open->writeStrings(written);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

bool remember(Registry& registry, const std::vector<std::string>& paths) {
    return rewrite(registry, paths, [](const std::string&) { return true; });
}

void remove(Registry& registry, const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        removeFile(path);
    rewrite(registry, {}, [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) == paths.end();
    });
}

void removeLeftovers(Registry& registry) {
    try {
        // Asked first because rewrite uses openKey, which in FileRegistry creates a missing key.
        if (!registry.openExistingKey(key())) return; // nothing was ever remembered
    } catch (const Error&) {
        return;
    }
    rewrite(registry, {}, [](const std::string& path) {
        removeFile(path);
        return false;
    });
}

} // namespace core::secret_files
