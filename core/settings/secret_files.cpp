/*
 * Keeps a list of password-holding files under one settings key and deletes those files from disk.
 * Remembering, forgetting and the clean-up of leftovers all pass through rewrite, which filters
 * the stored paths and then appends new ones within one change of the numbered values. Files are
 * deleted only through removeFile, which checks the file's name first.
 */
#include "core/settings/secret_files.h"

#include "core/ascii.h"
#include "core/settings/numbered_values.h"
#include "core/settings/settings_store.h"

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
    // Only the last part of the path counts, in any letter case: baseq2/Server.CFG gives
    // server.cfg and may go, server.cfg.bak may not.
    const std::string name = ascii::lower(std::filesystem::path(path).filename().string());
    return name == "tarnwick_join.cfg" || name == "tarnwick.cfg" || name == "server.cfg";
}

void removeFile(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link or a folder bearing one of these names
    // stays.
    if (removable(path) &&
        std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

// Sets the numbered values: `keep` says which of the remembered paths stay; the added ones
// follow, each once, as far as there is room.
template <typename Keep>
bool rewrite(Registry& registry, const std::vector<std::string>& added, Keep keep) {
    try {
        const auto open = registry.openKey(key());
        return open && changeNumberedValues(*open, kMostRemembered, [&](auto& paths) {
                   // Dropping comes before adding, so a freed place is usable at once: with 64
                   // remembered and one dropped, one can be added.
                   std::erase_if(paths, [&](const std::string& path) { return !keep(path); });
                   for (const std::string& path : added)
                       if (paths.size() < kMostRemembered &&
                           std::find(paths.begin(), paths.end(), path) == paths.end())
                           paths.push_back(path);
               });
    } catch (const Error&) {
        return false;
    }
}

} // namespace

bool remember(Registry& registry, const std::vector<std::string>& paths) {
    return rewrite(registry, paths, [](const std::string&) { return true; });
}

void remove(Registry& registry, const std::vector<std::string>& paths) {
    // The files go before their entries, so a run cut off in between still leaves the paths for
    // removeLeftovers.
    for (const std::string& path : paths)
        removeFile(path);
    rewrite(registry, {}, [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) == paths.end();
    });
}

void removeLeftovers(Registry& registry, const std::vector<std::string>& ours) {
    try {
        if (!registry.openExistingKey(key())) return; // nothing was ever remembered
    } catch (const Error&) {
        return;
    }
    rewrite(registry, {}, [&](const std::string& path) {
        // Tested first, because the filter itself deletes the file of a path it is about to drop.
        if (std::find(ours.begin(), ours.end(), path) != ours.end()) return true;
        removeFile(path);
        return false;
    });
}

} // namespace core::secret_files
