#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/** The game's packs (pak0.pak and on): a header and a directory of the files they hold. */
namespace core::packs {

/** Reads `size` bytes at `offset` into `buffer`; false when they cannot all be read. */
using ReadAt = std::function<bool(std::uint64_t offset, char* buffer, std::size_t size)>;

/** A pack's directory may list this many entries at most (64 MiB of directory). */
inline constexpr std::uint32_t kMaxPackEntries = 1u << 20;

/** One file of a pack: its path as stored ("maps/q2dm1.bsp") and where its bytes lie. */
struct Entry {
    std::string_view path;
    std::uint32_t offset{};
    std::uint32_t length{};
};

/** How reading a directory went: the entries read, or why the pack was skipped. */
struct Directory {
    std::string problem; ///< empty for a sound pack
    std::uint32_t entries{};
};

/**
 * Reads the directory of a pack of `size` bytes: the header ("PACK", little-endian 32-bit
 * directory offset and length) and the 64-byte entries (a NUL-padded name of 56 bytes, offset,
 * length), a piece at a time; never the files it holds. `each` sees every entry in order; when
 * the pack turns out damaged, the caller drops what it was given (the problem says so).
 */
Directory readDirectory(std::uint64_t size, const ReadAt& readAt, std::uint32_t maxEntries,
                        const std::function<void(const Entry&)>& each);

/**
 * Opens a pack file for readDirectory: a regular file, checked on the open file (a FIFO put in
 * its place is never waited on). Calls `read` with its size and reader; false when it cannot
 * be opened.
 */
bool withPack(const std::string& packFile,
              const std::function<void(std::uint64_t size, const ReadAt& readAt)>& read);

/** The packs the game opens in a game folder: pak0.pak to pak9.pak in any letter case, in order. */
std::vector<std::string> packFiles(const std::string& gameFolder);

/** The bytes of one entry of a pack file, when it has at most `most` of them. */
bool readEntry(const std::string& packFile, std::uint32_t offset, std::uint32_t length,
               std::size_t most, std::string& bytes);

} // namespace core::packs
