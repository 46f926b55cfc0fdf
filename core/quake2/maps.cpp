/*
 * Collects the names of the maps in a Quake 2 folder, from loose .bsp files and from the
 * directories of packs. installationMaps() reads baseq2, then the game's folder, then the further
 * folders, all filling one set of names and drawing on one budget of pack entries. Names are
 * stored in lower case, and has() relies on that. A pack that cannot be used becomes a note and
 * the rest go on. cycleMaps() splits a text into map names, which missingMaps() can check against
 * the set.
 */
#include "core/quake2/maps.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/quake2/game_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace core::maps {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEntrySize = 64;
constexpr std::size_t kNameSize = 56;
constexpr std::size_t kEntriesPerRead = 1024;

// Works from the highest byte down, so the machine's own byte order does not matter: the bytes 10
// 01 00 00 (hex) give 0x110, which is 272. The final cast restores the sign, so FF FF FF FF gives
// -1.
std::int64_t littleEndian32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

// "maps/q2dm1.bsp" gives "q2dm1" (and "maps/ctf/x.bsp" "ctf/x"); anything else nothing.
// Only a map's name is copied: most entries of a pack are not maps.
std::string mapOfPath(std::string_view path) {
    constexpr std::string_view prefix = "maps/", suffix = ".bsp";
    // The path must be longer than both parts together (5 + 4), so "maps/.bsp" gives nothing and
    // the lengths subtracted below cannot wrap.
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
        // Entries of every kind count towards the first limit. The second counts the names of
        // earlier game folders too, as the set is shared.
        if (++looked > 100000 || names.size() >= kMaxMapNames) break;
        // Entries right in the maps folder have depth 0, so a/b/c/d/x.bsp is still seen, but a
        // folder beside it is not entered.
        if (it.depth() >= 4) it.disable_recursion_pending();
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string relative = pathText(it->path().lexically_relative(mapsFolder));
#ifdef _WIN32
        std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
        // With the prefix put back, loose files pass the same test as pack entries: "ctf/X.bsp"
        // gives "ctf/x".
        const std::string map = mapOfPath("maps/" + relative);
        if (!map.empty()) names.insert(map);
    }
}

// The packs the game opens in a game folder: pak0.pak to pak9.pak, in any letter case.
std::vector<fs::path> packsIn(const fs::path& gameFolder) {
    std::vector<fs::path> packs;
    std::error_code ec;
    fs::directory_iterator entries(gameFolder, fs::directory_options::skip_permission_denied, ec);
    for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = ascii::lower(pathText(it->path().filename()));
        std::error_code kind;
        // Eight characters leave room for one digit, so "pak10.pak" is refused. Testing the size
        // first also keeps name[3] in range.
        if (name.size() == 8 && name.rfind("pak", 0) == 0 &&
            std::isdigit(static_cast<unsigned char>(name[3])) && name.compare(4, 4, ".pak") == 0 &&
            it->is_regular_file(kind))
            packs.push_back(it->path());
    }
    // The order of a listing is unspecified; sorting settles the order of the notes and which
    // packs get the entry budget first.
    std::sort(packs.begin(), packs.end());
    return packs;
}

// Adds what one game folder offers, reading no more entries than `entriesLeft` allows; false
// when the folder cannot be read.
bool addGameFolder(const fs::path& gameFolder, InstallationMaps& maps, std::uint32_t& entriesLeft) {
    std::error_code ec;
    // Opened just to learn whether the folder can be listed: the helpers below give empty results
    // on an error, which would look like a folder without maps.
    const fs::directory_iterator readable(gameFolder, ec);
    if (ec) return false;
    if (const auto folder = files::subfolderNoCase(pathText(gameFolder), "maps"))
        addMapFiles(toPath(*folder), maps.names);
    for (const fs::path& pack : packsIn(gameFolder)) {
        PackMaps found = readPackMaps(pathText(pack), entriesLeft);
        // A pack read in full has at most entriesLeft entries, its limit above, so this unsigned
        // count does not wrap.
        entriesLeft -= found.entries;
        if (!found.problem.empty()) maps.notes.push_back(pathText(pack) + ": " + found.problem);
        for (auto& name : found.names) {
            if (maps.names.size() >= kMaxMapNames) {
                maps.notes.push_back(pathText(pack) + ": more map names than are kept");
                break;
            }
            maps.names.insert(std::move(name));
        }
    }
    return true;
}

} // namespace

// The header is the mark "PACK", then the offset and the length of the directory. All checks on
// these come before the directory is read, because the buffer and the loops below rely on them.
// Each failure returns a fresh result with a problem text, so names gathered up to then are
// dropped.
PackMaps readPackMaps(std::uint64_t size, const ReadAt& readAt, std::uint32_t maxEntries) {
    char header[12];
    if (size < sizeof header) return skipped("shorter than a pack's header");
    if (!readAt(0, header, sizeof header)) return skipped("its header cannot be read");
    if (std::memcmp(header, "PACK", 4) != 0) return skipped("not a pack");
    const std::int64_t offset = littleEndian32(header + 4);
    const std::int64_t length = littleEndian32(header + 8);
    if (offset < 0 || length < 0) return skipped("its directory has a negative place");
    if (length % kEntrySize != 0) return skipped("its directory is not whole entries");
    // The smaller limit decides: what is left of the caller's budget or the fixed maximum for one
    // pack.
    if (static_cast<std::uint64_t>(length) / kEntrySize > std::min(maxEntries, kMaxPackEntries))
        return skipped("its directory is too large");
    // Both values are non-negative 32-bit numbers added in 64 bits, so the sum cannot overflow.
    if (static_cast<std::uint64_t>(offset + length) > size)
        return skipped("its directory lies past the end of the file");

    PackMaps maps;
    // The buffer holds whole entries, at most 1024 * 64 = 65536 bytes, so no entry is split
    // between reads. A directory of 1600 entries (102400 bytes) is read as 65536 and then 36864
    // bytes. An empty directory skips the loop and gives no names and no problem.
    std::vector<char> piece(
        std::min<std::size_t>(static_cast<std::size_t>(length), kEntriesPerRead * kEntrySize));
    for (std::uint64_t done = 0; done < static_cast<std::uint64_t>(length);) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
        if (!readAt(offset + done, piece.data(), count))
            return skipped("its directory cannot be read");
        for (std::size_t at = 0; at < count; at += kEntrySize) {
            const char* name = piece.data() + at;
            // The search stays within the 56 bytes of the name field, so a name without a
            // terminator cannot run into the fields after it.
            const void* end = std::memchr(name, '\0', kNameSize);
            if (!end) return skipped("an entry's name has no end");
            std::string map =
                mapOfPath({name, static_cast<std::size_t>(static_cast<const char*>(end) - name)});
            if (!map.empty()) maps.names.push_back(std::move(map));
        }
        done += count;
    }
    maps.entries = static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) / kEntrySize);
    return maps;
}

PackMaps readPackMaps(const std::string& packFile, std::uint32_t maxEntries) {
    try {
        File pack = File::openForReading(packFile);
        // The lambda refers to the local pack, so it must not outlive this call. An exception
        // while reading also ends in the catch below, which keeps one bad pack from stopping the
        // others.
        return readPackMaps(
            pack.size(),
            [&pack](std::uint64_t offset, char* buffer, std::size_t count) {
                return pack.readAt(offset, buffer, count);
            },
            maxEntries);
    } catch (const std::exception&) {
        return skipped("it cannot be opened");
    }
}

bool InstallationMaps::has(std::string_view name) const {
    return names.count(ascii::lower(name)) != 0;
}

InstallationMaps installationMaps(const std::string& quake2Folder, std::string_view game,
                                  const std::vector<std::string>& moreGameFolders) {
    InstallationMaps maps;
    if (quake2Folder.empty()) return maps;
    const auto base = files::subfolderNoCase(quake2Folder, "baseq2");
    std::uint32_t entriesLeft = kMaxEntriesRead;
    // readable stays false when baseq2 is missing or cannot be listed. A failure in the later
    // folders does not change it.
    if (!base || !addGameFolder(toPath(*base), maps, entriesLeft)) return maps;
    maps.readable = true;
    // baseq2 has been read already; a second pass would spend the entry budget again and repeat
    // its notes.
    if (!game.empty() && ascii::lower(game) != "baseq2")
        if (const auto folder = files::subfolderNoCase(quake2Folder, game))
            addGameFolder(toPath(*folder), maps, entriesLeft);
    for (const std::string& folder : moreGameFolders)
        addGameFolder(toPath(folder), maps, entriesLeft);
    return maps;
}

std::vector<std::string> cycleMaps(std::string_view cycleText) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= cycleText.size();) {
        std::size_t end = cycleText.find('\n', start);
        // The last line has no newline to find, so it ends at the text's size and start then moves
        // past it, which ends the loop. In "a\nb" the lines start at 0 and 2, and start becomes 4.
        if (end == std::string_view::npos) end = cycleText.size();
        std::string_view line = cycleText.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        // This also removes the carriage return of a Windows line ending.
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
    // Without a readable baseq2 nothing is known about the maps, so none is called missing.
    if (!maps.readable) return missing;
    for (const std::string& name : names)
        if (!maps.has(name)) missing.push_back(name);
    return missing;
}

} // namespace core::maps
