#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/** A number as the game's packs store it: 32 bits, little-endian. */
inline std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

/**
 * A small pack in the game's format: the header, then the directory of 64-byte entries (each
 * name NUL-padded to 56 bytes, offset and length 0). `fileBytes` puts that many bytes of data
 * between the header and the directory.
 */
inline std::string makePack(const std::vector<std::string>& names, std::uint32_t fileBytes = 0) {
    std::string pack =
        "PACK" + le32(12 + fileBytes) + le32(static_cast<std::uint32_t>(names.size() * 64));
    pack += std::string(fileBytes, 'd');
    for (const std::string& name : names) {
        std::string entry = name;
        entry.resize(56, '\0');
        pack += entry + le32(12) + le32(0);
    }
    return pack;
}

/** A pack holding `files` (path, bytes), their bytes after the header, the directory last. */
inline std::string makePackOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string data, directory;
    for (const auto& [path, bytes] : files) {
        std::string entry = path;
        entry.resize(56, '\0');
        directory += entry + le32(static_cast<std::uint32_t>(12 + data.size())) +
                     le32(static_cast<std::uint32_t>(bytes.size()));
        data += bytes;
    }
    return "PACK" + le32(static_cast<std::uint32_t>(12 + data.size())) +
           le32(static_cast<std::uint32_t>(directory.size())) + data + directory;
}

/**
 * An 8-bit PCX picture of `width` x `height` palette indices, each line run-length encoded as
 * the game's tools do (runs of up to 63, a single byte of 0xC0 or more as a run of one) and
 * padded to an even length; colour i of the palette is (i, 255 - i, i / 2).
 */
inline std::string makePcx(int width, int height, const std::vector<unsigned char>& pixels) {
    std::string pcx(128, '\0');
    const auto put16 = [&pcx](std::size_t at, unsigned value) {
        pcx[at] = static_cast<char>(value & 0xFF);
        pcx[at + 1] = static_cast<char>(value >> 8);
    };
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    put16(8, static_cast<unsigned>(width - 1));
    put16(10, static_cast<unsigned>(height - 1));
    pcx[65] = 1;
    const int lineBytes = width + width % 2;
    put16(66, static_cast<unsigned>(lineBytes));
    for (int y = 0; y < height; ++y) {
        std::vector<unsigned char> line(pixels.begin() + y * width,
                                        pixels.begin() + (y + 1) * width);
        line.resize(static_cast<std::size_t>(lineBytes), 0);
        for (std::size_t x = 0; x < line.size();) {
            std::size_t run = 1;
            while (x + run < line.size() && run < 63 && line[x + run] == line[x])
                ++run;
            if (run > 1 || line[x] >= 0xC0) pcx += static_cast<char>(0xC0 | run);
            pcx += static_cast<char>(line[x]);
            x += run;
        }
    }
    pcx += '\x0C';
    for (int i = 0; i < 256; ++i)
        pcx += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    return pcx;
}

} // namespace testing_support
