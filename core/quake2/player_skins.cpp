/*
 * Gathers the player skins found in a set of game folders and reads their icons on request. Paths
 * of loose files and of pack entries go through the same filter, which sorts them into skins and
 * icons under one lower-case key, and the two are joined once a whole source has been read. The
 * merge takes a folder's loose files before its packs, and the first find of a name stays. Listing
 * reads no picture: an icon is just a place until readIcon fetches its bytes.
 */
#include "core/quake2/player_skins.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/files/game_files.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace core::skins {

namespace fs = std::filesystem;

namespace {

// What one folder or pack offers, by the lower-case "model/skin".
struct Found {
    std::map<std::string, PlayerSkin> skins;
    std::map<std::string, PictureSource> icons;

    void add(std::string_view path, const PictureSource& where) {
        constexpr std::string_view folder = "players/", suffix = ".pcx";
        // The length test comes first so that both substr calls stay in range and something is
        // left between folder and suffix.
        if (path.size() <= folder.size() + suffix.size() ||
            !ascii::equalsNoCase(path.substr(0, folder.size()), folder) ||
            !ascii::equalsNoCase(path.substr(path.size() - suffix.size()), suffix))
            return;
        // "players/male/Grunt_i.pcx" becomes "male/Grunt_i" here, then model "male" and skin
        // "Grunt", filed as an icon under "male/grunt".
        path = path.substr(folder.size(), path.size() - folder.size() - suffix.size());
        const std::size_t slash = path.find('/');
        if (slash == std::string_view::npos) return;
        const std::string_view model = path.substr(0, slash);
        std::string_view skin = path.substr(slash + 1);
        // A file named just "_i.pcx" is not an icon, since nothing would be left to name its skin.
        const bool icon =
            skin.size() > 2 && ascii::equalsNoCase(skin.substr(skin.size() - 2), "_i");
        if (icon) skin.remove_suffix(2);
        if (!ascii::plainName(model, 32, "_-") || !ascii::plainName(skin, 32, "_-") ||
            ascii::equalsNoCase(skin, "weapon"))
            return;
        const std::string key = ascii::lower(std::string(model) + "/" + std::string(skin));
        // emplace keeps the entry already there, so of two paths that differ in case the first one
        // added wins.
        if (icon)
            icons.emplace(key, where);
        else if (skins.size() < kMostSkins)
            skins.emplace(key, PlayerSkin{std::string(model), std::string(skin), std::nullopt});
    }

    // Moves the skins out, hence the && on the method: the object is spent afterwards. An icon
    // whose skin was not found is dropped.
    std::vector<PlayerSkin> withIcons() && {
        std::vector<PlayerSkin> list;
        for (auto& [key, skin] : skins) {
            if (const auto icon = icons.find(key); icon != icons.end()) skin.icon = icon->second;
            list.push_back(std::move(skin));
        }
        return list;
    }
};

void addFolderFiles(const std::string& gameFolder, Found& found) {
    const auto players = files::subfolderNoCase(gameFolder, "players");
    if (!players) return;
    std::error_code ec;
    std::size_t looked = 0;
    for (fs::directory_iterator models(toPath(*players), ec), end; !ec && models != end;
         models.increment(ec)) {
        // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending
        // the loops that test ec.
        std::error_code kind;
        if (!models->is_directory(kind)) continue;
        const std::string model = pathText(models->path().filename());
        for (fs::directory_iterator files(models->path(), ec); !ec && files != end;
             files.increment(ec)) {
            // Counts entries of whatever kind across all the models, to bound the walk; what was
            // found up to then is kept.
            if (++looked > 100000) return;
            if (!files->is_regular_file(kind)) continue;
            const std::string file = pathText(files->path());
            // The path is rebuilt in the form a pack uses, so add applies the same rules to both.
            found.add("players/" + model + "/" + pathText(files->path().filename()),
                      {file, false, 0, 0});
        }
        // An error inside one model's folder must not end the outer loop, which tests the same ec.
        ec.clear();
    }
}

} // namespace

std::vector<PlayerSkin> packSkins(const std::string& packFile, std::uint64_t size,
                                  const packs::ReadAt& readAt) {
    Found found;
    const packs::Directory read =
        packs::readDirectory(size, readAt, packs::kMaxPackEntries, [&](const packs::Entry& entry) {
            found.add(entry.path, {packFile, true, entry.offset, entry.length});
        });
    // The callback may have added entries before the problem showed, so a damaged directory gives
    // no skins, not a partial list.
    if (!read.problem.empty()) return {};
    return std::move(found).withIcons();
}

std::vector<PlayerSkin> installedSkins(const std::vector<std::string>& gameFolders) {
    std::map<std::string, PlayerSkin> all;
    const auto take = [&all](std::vector<PlayerSkin> skins) {
        for (PlayerSkin& skin : skins) {
            if (all.size() >= kMostSkins) return;
            // skin is copied in, not moved, because its icon may still be needed on the next line:
            // a later source can lend an icon to a skin first found without one.
            auto [at, added] = all.emplace(ascii::lower(skin.name()), skin);
            if (!added && !at->second.icon) at->second.icon = std::move(skin.icon);
        }
    };
    for (const std::string& folder : gameFolders) {
        Found loose;
        addFolderFiles(folder, loose);
        take(std::move(loose).withIcons());
        for (const std::string& pack : packs::packFiles(folder))
            packs::withPack(pack, [&](std::uint64_t size, const packs::ReadAt& readAt) {
                take(packSkins(pack, size, readAt));
            });
    }
    std::vector<PlayerSkin> list;
    for (auto& [key, skin] : all)
        list.push_back(std::move(skin));
    return list;
}

std::optional<std::string> readIcon(const PictureSource& icon) {
    std::string bytes;
    if (icon.inPack) {
        if (!packs::readEntry(icon.file, icon.offset, icon.length, kMostIconBytes, bytes))
            return std::nullopt;
        return bytes;
    }
    try {
        File file = File::openForReading(icon.file);
        // Checked before the buffer is sized, so a huge file costs no memory; exactly
        // kMostIconBytes is still accepted.
        if (file.size() > kMostIconBytes) return std::nullopt;
        bytes.assign(static_cast<std::size_t>(file.size()), '\0');
        if (!file.readAt(0, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace core::skins
