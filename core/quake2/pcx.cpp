/*
 * Decodes an 8-bit PCX picture held in memory into 32-bit colours, or gives nullopt when the bytes
 * do not fit the one supported form. Header and size are checked first, then the palette at the
 * end of the data is turned into colours, and last the runs between the two are expanded row by
 * row. The start of the palette is also the limit for the pixel data.
 */
#include "core/quake2/pcx.h"

#include <cstddef>

namespace core::pcx {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 1 + 256 * 3; // a 0x0C mark, then the colours
constexpr unsigned kTransparent = 255;

unsigned littleEndian16(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

} // namespace

std::optional<Picture> decode(std::string_view bytes, int largestSide) {
    // At least 128 + 769 = 897 bytes, which keeps the fixed header reads and the palette position
    // in range.
    if (bytes.size() < kHeaderSize + kPaletteSize) return std::nullopt;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // Maker 10, run-length encoding, 8 bits a pixel, one plane.
    if (byteAt(0) != 0x0A || byteAt(2) != 1 || byteAt(3) != 8 || byteAt(65) != 1)
        return std::nullopt;
    const unsigned left = littleEndian16(bytes, 4), top = littleEndian16(bytes, 6);
    const unsigned right = littleEndian16(bytes, 8), bottom = littleEndian16(bytes, 10);
    const unsigned lineBytes = littleEndian16(bytes, 66);
    if (right < left || bottom < top) return std::nullopt;
    // Both corners belong to the picture, so left 0 and right 31 give a width of 32.
    const unsigned width = right - left + 1, height = bottom - top + 1;
    if (width > static_cast<unsigned>(largestSide) || height > static_cast<unsigned>(largestSide) ||
        lineBytes < width)
        return std::nullopt;

    const std::size_t paletteAt = bytes.size() - kPaletteSize;
    if (byteAt(paletteAt) != 0x0C) return std::nullopt;
    std::uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i) {
        const std::size_t at = paletteAt + 1 + 3 * i;
        // The top byte is the opacity: 0xFF for a normal colour, 0 for index 255, which keeps its
        // red, green and blue.
        palette[i] = (i == kTransparent ? 0u : 0xFF000000u) | (byteAt(at) << 16) |
                     (byteAt(at + 1) << 8) | byteAt(at + 2);
    }

    Picture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    std::size_t at = kHeaderSize;
    for (unsigned row = 0; row < height; ++row) {
        // A run is cut at its line's end; the padding past the width is dropped.
        for (unsigned column = 0; column < lineBytes;) {
            if (at >= paletteAt) return std::nullopt;
            unsigned count = 1, value = byteAt(at++);
            // Two set top bits mark a run, with its length in the low six: 0xC5 0x10 is five
            // pixels of index 16. A single pixel of index 0xC0 or more therefore needs a run of
            // one, such as 0xC1 0xFF.
            if ((value & 0xC0) == 0xC0) {
                if (at >= paletteAt) return std::nullopt;
                count = value & 0x3F;
                value = byteAt(at++);
            }
            for (; count > 0 && column < lineBytes; --count, ++column)
                if (column < width) picture.pixels.push_back(palette[value]);
        }
    }
    return picture;
}

} // namespace core::pcx
