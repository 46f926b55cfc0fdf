#pragma once

#include "core/quake2/packs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * The player models and skins an installation has: `players/<model>/<skin>.pcx` in a game
 * folder or its packs, each with its icon `<skin>_i.pcx` where there is one. Informs only.
 */
namespace core::skins {

/** Where an icon's bytes lie: a file of its own, or a piece of a pack. */
struct PictureSource {
    std::string file;
    bool inPack = false;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;

    bool operator==(const PictureSource&) const = default;
};

struct PlayerSkin {
    std::string model;
    std::string skin;
    std::optional<PictureSource> icon;

    /** As the game's `skin` setting names it: "male/grunt". */
    std::string name() const { return model + "/" + skin; }
    bool operator==(const PlayerSkin&) const = default;
};

/** The most skins listed, and the bytes an icon may have. */
inline constexpr std::size_t kMostSkins = 4096;
inline constexpr std::size_t kMostIconBytes = 1u << 20;

/**
 * The skins of a pack's directory. A model or skin name is letters, digits, `_` and `-` (what
 * the game's setting can hold whole); the weapon's own skin is not a player's.
 */
std::vector<PlayerSkin> packSkins(const std::string& packFile, std::uint64_t size,
                                  const packs::ReadAt& readAt);

/**
 * The skins the game offers from `gameFolders` (baseq2 first): each folder's `players` files
 * and its packs pak0.pak to pak9.pak, sorted by name without regard to case; a skin found twice
 * is listed once, as the first folder has it.
 */
std::vector<PlayerSkin> installedSkins(const std::vector<std::string>& gameFolders);

/** An icon's bytes; nullopt when they cannot be read or are more than kMostIconBytes. */
std::optional<std::string> readIcon(const PictureSource& icon);

} // namespace core::skins
