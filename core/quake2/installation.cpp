/*
 * Works out which folders an engine reads for a game and hands them to the map and skin readers.
 * The lookups rest on two helpers: engineHome finds the folder that holds the engine's own game
 * folders, and gameFolderIn finds a game folder below a given one. Both give nullopt when there is
 * nothing, and callers drop such results. The order depends on the purpose: readFolders puts the
 * home first, while maps and skins start with the Quake 2 folder.
 */
#include "core/quake2/installation.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/files/game_files.h"

namespace core::quake2 {

namespace {

// An empty name counts as the base game, since gameFolderName turns it into baseq2 before the
// comparison; so does "BaseQ2".
bool isBase(std::string_view game) {
    return ascii::equalsNoCase(gameFolderName(game), "baseq2");
}

// The engine's home (~/.yq2), which holds game folders of the engine's own; none for an
// engine without one.
std::optional<std::string> engineHome(const Installation& installation,
                                      const engines::System& system) {
    // The home is derived from its baseq2 folder: ~/.yq2/baseq2 gives ~/.yq2. Only the first
    // folder reported for the engine is used.
    const auto homes = engines::homeGameFolders(installation.engine, "baseq2", system);
    if (homes.empty()) return std::nullopt;
    return pathText(homes.front().parent_path());
}

std::optional<std::string> inHome(const std::optional<std::string>& home, std::string_view game) {
    return home ? gameFolderIn(*home, game) : std::nullopt;
}

// The folders the game's own files come from: the home's, then the Quake 2 folder's.
std::vector<std::string> ownFolders(const Installation& installation,
                                    const engines::System& system) {
    std::vector<std::string> folders;
    // The loop variable is a copy, because the elements of an initializer list are const and
    // cannot be moved from.
    for (auto folder : {inHome(engineHome(installation, system), installation.game),
                        gameFolderIn(installation.folder, installation.game)})
        if (folder) folders.push_back(std::move(*folder));
    return folders;
}

} // namespace

std::string gameFolderName(std::string_view game) {
    return game.empty() ? std::string("baseq2") : std::string(game);
}

std::optional<std::string> gameFolderIn(const std::string& folder, std::string_view game) {
    if (folder.empty()) return std::nullopt;
    return files::subfolderNoCase(folder, gameFolderName(game));
}

std::vector<std::string> readFolders(const Installation& installation,
                                     const engines::System& system) {
    std::vector<std::string> folders = ownFolders(installation, system);
    // For "eraser" and the home ~/.yq2 this gives ~/.yq2/eraser, the Quake 2 folder's eraser,
    // ~/.yq2/baseq2 and the Quake 2 folder's baseq2, less those that are missing. For the base
    // game the own folders are already the baseq2 ones.
    if (!isBase(installation.game))
        for (auto base : {inHome(engineHome(installation, system), "baseq2"),
                          gameFolderIn(installation.folder, "baseq2")})
            if (base) folders.push_back(std::move(*base));
    return folders;
}

bool hasGame(const Installation& installation, const engines::System& system) {
    return isBase(installation.game) || !ownFolders(installation, system).empty();
}

maps::InstallationMaps maps(const Installation& installation, const engines::System& system) {
    // The Quake 2 folder's baseq2 and the game's folder there come first, as ever; the
    // home's folders add theirs.
    std::vector<std::string> homeFolders;
    const auto home = engineHome(installation, system);
    // For the base game both lookups give the same folder; the comparison keeps it from being
    // listed, and its packs from being read, twice.
    for (auto folder : {inHome(home, installation.game), inHome(home, "baseq2")})
        if (folder && (homeFolders.empty() || homeFolders.front() != *folder))
            homeFolders.push_back(std::move(*folder));
    // The base game goes in as an empty name, because installationMaps reads baseq2 in any case.
    return maps::installationMaps(
        installation.folder, isBase(installation.game) ? std::string_view() : installation.game,
        homeFolders);
}

maps::BaseMaps baseMaps(const Installation& installation, const engines::System& system) {
    std::vector<std::string> homes, homeBase;
    if (const auto home = engineHome(installation, system)) {
        homes.push_back(*home);
        if (auto base = gameFolderIn(*home, "baseq2")) homeBase.push_back(std::move(*base));
    }
    return maps::baseMaps(installation.folder, homes, homeBase);
}

std::set<std::string> gameOwnMaps(const Installation& installation, const engines::System& system) {
    if (isBase(installation.game)) return {};
    std::vector<std::string> homeFolders;
    if (auto folder = inHome(engineHome(installation, system), installation.game))
        homeFolders.push_back(std::move(*folder));
    return maps::gameOwnMaps(installation.folder, installation.game, homeFolders);
}

std::vector<skins::PlayerSkin> skins(const Installation& installation,
                                     const engines::System& system) {
    std::vector<std::string> folders;
    for (auto base : {gameFolderIn(installation.folder, "baseq2"),
                      inHome(engineHome(installation, system), "baseq2")})
        if (base) folders.push_back(std::move(*base));
    return skins::installedSkins(folders);
}

} // namespace core::quake2
