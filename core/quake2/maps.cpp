/*
 * Gathers map names from loose files and pack directories into sets of lower-case names, and
 * compares a map cycle with them. Loose files and pack entries pass through the same path rule,
 * mapOfPath, so both yield names of one form. addGameFolder does the work for one folder; its
 * callers choose the folders and their order, and pass one entry budget from folder to folder. An
 * unreadable baseq2 leaves `readable` false, which missingMaps takes as a reason to report
 * nothing.
 */
#include "core/quake2/maps.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/files/game_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace core::maps {

namespace fs = std::filesystem;

namespace {

// "maps/q2dm1.bsp" gives "q2dm1" (and "maps/ctf/x.bsp" "ctf/x"); anything else nothing.
// Only a map's name is copied: most entries of a pack are not maps.
std::string mapOfPath(std::string_view path) {
    constexpr std::string_view prefix = "maps/", suffix = ".bsp";
    // The length test comes first so that the substr calls stay in range and prefix and suffix
    // cannot overlap. "maps/.bsp" has exactly 9 characters and is refused, so an empty result can
    // stand for "not a map".
    if (path.size() <= prefix.size() + suffix.size() ||
        !ascii::equalsNoCase(path.substr(0, prefix.size()), prefix) ||
        !ascii::equalsNoCase(path.substr(path.size() - suffix.size()), suffix))
        return {};
    return ascii::lower(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

PackMaps skipped(std::string problem) {
    return {{}, std::move(problem)};
}

// The .bsp files below a maps folder, named as the game names them ("sub/x" for sub/x.bsp).
void addMapFiles(const fs::path& mapsFolder, std::set<std::string>& names) {
    std::error_code ec;
    fs::recursive_directory_iterator entries(mapsFolder,
                                             fs::directory_options::skip_permission_denied, ec);
    std::size_t looked = 0;
    for (auto it = entries; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Both bounds keep a huge or deeply filled folder from holding up the search; what was
        // found up to here is kept.
        if (++looked > 100000 || names.size() >= kMaxMapNames) break;
        // Entries right in the maps folder have depth 0, so maps/a/b/c/d/x.bsp, at depth 4, is
        // still found, but a folder at that depth is not entered.
        if (it.depth() >= 4) it.disable_recursion_pending();
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string relative = pathText(it->path().lexically_relative(mapsFolder));
#ifdef _WIN32
        // Names use "/" on every platform, as pack entries do; otherwise a map in a subfolder
        // would not match its name in a cycle.
        std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
        // The prefix is put back so that a loose file is judged and lower-cased by the rule for
        // pack entries.
        const std::string map = mapOfPath("maps/" + relative);
        if (!map.empty()) names.insert(map);
    }
}

// Adds what one game folder offers, reading no more entries than `entriesLeft` allows; false
// when the folder cannot be read.
bool addGameFolder(const fs::path& gameFolder, InstallationMaps& maps, std::uint32_t& entriesLeft) {
    std::error_code ec;
    // Opened only to learn whether the folder can be read; the iterator itself is not used
    // further.
    const fs::directory_iterator readable(gameFolder, ec);
    if (ec) return false;
    if (const auto folder = files::subfolderNoCase(pathText(gameFolder), "maps"))
        addMapFiles(toPath(*folder), maps.names);
    for (const std::string& pack : packs::packFiles(pathText(gameFolder))) {
        PackMaps found = readPackMaps(pack, entriesLeft);
        // readPackMaps refuses a pack with more entries than are left and reports 0 entries for a
        // skipped one, so this unsigned subtraction cannot wrap. With 1048576 left, a pack of 3000
        // entries leaves 1045576. A pack too large for the rest costs nothing, and a smaller one
        // after it can still be read.
        entriesLeft -= found.entries;
        if (!found.problem.empty()) maps.notes.push_back(pack + ": " + found.problem);
        for (auto& name : found.names) {
            if (maps.names.size() >= kMaxMapNames) {
                maps.notes.push_back(pack + ": more map names than are kept");
                break;
            }
            maps.names.insert(std::move(name));
        }
    }
    return true;
}

} // namespace

PackMaps readPackMaps(std::uint64_t size, const ReadAt& readAt, std::uint32_t maxEntries) {
    PackMaps maps;
    const packs::Directory read =
        packs::readDirectory(size, readAt, maxEntries, [&maps](const packs::Entry& entry) {
            // The entry's path is a view into a buffer that is reused, so the name has to be
            // copied out during the call, which mapOfPath does.
            if (std::string map = mapOfPath(entry.path); !map.empty())
                maps.names.push_back(std::move(map));
        });
    // Damage may show only after some names were collected; returning a fresh result drops them.
    if (!read.problem.empty()) return skipped(read.problem);
    maps.entries = read.entries;
    return maps;
}

PackMaps readPackMaps(const std::string& packFile, std::uint32_t maxEntries) {
    // Starts out as the failure, which stays in place unless withPack opens the file and runs the
    // callback.
    PackMaps maps = skipped("it cannot be opened");
    packs::withPack(packFile, [&](std::uint64_t size, const ReadAt& readAt) {
        maps = readPackMaps(size, readAt, maxEntries);
    });
    return maps;
}

bool InstallationMaps::has(std::string_view name) const {
    // The set holds lower-case names, so the name asked for must be lowered before the lookup.
    return names.count(ascii::lower(name)) != 0;
}

InstallationMaps installationMaps(const std::string& quake2Folder, std::string_view game,
                                  const std::vector<std::string>& moreGameFolders) {
    InstallationMaps maps;
    if (quake2Folder.empty()) return maps;
    const auto base = files::subfolderNoCase(quake2Folder, "baseq2");
    std::uint32_t entriesLeft = kMaxEntriesRead;
    // Without a readable baseq2 the other folders are not looked at. With one, baseq2 has the
    // first claim on the entry budget, then the game's folder, then the additional ones.
    if (!base || !addGameFolder(toPath(*base), maps, entriesLeft)) return maps;
    maps.readable = true;
    // A game named baseq2 is left out here, since its packs would use up the budget a second time.
    if (!game.empty() && ascii::lower(game) != "baseq2")
        if (const auto folder = files::subfolderNoCase(quake2Folder, game))
            addGameFolder(toPath(*folder), maps, entriesLeft);
    for (const std::string& folder : moreGameFolders)
        addGameFolder(toPath(folder), maps, entriesLeft);
    return maps;
}

namespace {
// The names of the folders in `folder`, lower case, into `names` up to the bound.
void addFolderNames(const std::string& folder, std::set<std::string>& names) {
    std::error_code ec;
    std::size_t looked = 0;
    for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (++looked > 4096 || names.size() >= kMostGameFolders) break;
        std::error_code kind;
        // Lower case makes "Eraser" in the Quake 2 folder and "eraser" in a home one name, and
        // lets the caller erase "baseq2" by its plain spelling.
        if (it->is_directory(kind)) names.insert(ascii::lower(pathText(it->path().filename())));
    }
}
} // namespace

BaseMaps baseMaps(const std::string& quake2Folder, const std::vector<std::string>& homes,
                  const std::vector<std::string>& homeBase) {
    BaseMaps base;
    const InstallationMaps maps = installationMaps(quake2Folder, {}, homeBase);
    if (!maps.readable) return base;
    base.readable = true;
    base.names = maps.names;
    addFolderNames(quake2Folder, base.games);
    for (const std::string& home : homes)
        addFolderNames(home, base.games);
    base.games.erase("baseq2");
    return base;
}

std::set<std::string> gameOwnMaps(const std::string& quake2Folder, std::string_view game,
                                  const std::vector<std::string>& homeFolders) {
    InstallationMaps maps;
    std::uint32_t entriesLeft = kMaxEntriesRead;
    if (const auto folder = files::subfolderNoCase(quake2Folder, game))
        addGameFolder(toPath(*folder), maps, entriesLeft);
    for (const std::string& folder : homeFolders)
        addGameFolder(toPath(folder), maps, entriesLeft);
    return maps.names;
}

std::vector<std::string> cycleMaps(std::string_view cycleText) {
    std::vector<std::string> names;
    // The condition includes the end of the text, so a last line without a newline is handled like
    // the others. "q2dm1\n" gives the name at start 0 and an empty line at start 6, then start
    // becomes 7 and the loop ends.
    for (std::size_t start = 0; start <= cycleText.size();) {
        std::size_t end = cycleText.find('\n', start);
        if (end == std::string_view::npos) end = cycleText.size();
        std::string_view line = cycleText.substr(start, end - start);
        // The cast is needed because isspace is undefined for negative values. Trimming also
        // removes the carriage return of a Windows line end.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (!line.empty()) names.emplace_back(line);
        start = end + 1;
    }
    return names;
}

std::vector<std::string> missingMaps(const InstallationMaps& maps,
                                     const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    // An unread installation has an empty set of names, which would make every map look missing.
    if (!maps.readable) return missing;
    for (const std::string& name : names)
        if (!maps.has(name)) missing.push_back(name);
    return missing;
}

} // namespace core::maps
