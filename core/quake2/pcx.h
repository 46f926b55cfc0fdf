#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/** The game's pictures: 8-bit PCX files with a palette of 256 colours at their end. */
namespace core::pcx {

/** A picture as 0xAARRGGBB pixels, row by row; the palette's last colour is transparent. */
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

/** The largest side read: the game's skin icons are 32 pixels, its skins under 512. */
inline constexpr int kLargestSide = 512;

/**
 * Decodes an 8-bit, one-plane, run-length encoded PCX picture; nullopt for anything else or a
 * damaged one (a run past the data, no palette, a side above `largestSide`).
 */
std::optional<Picture> decode(std::string_view bytes, int largestSide = kLargestSide);

} // namespace core::pcx
