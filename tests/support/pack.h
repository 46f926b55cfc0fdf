#pragma once

#include <cstdint>
#include <string>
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

} // namespace testing_support
