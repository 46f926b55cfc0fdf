/*
 * Finds packs in a game folder, walks their directories and fetches single entries, with sizes
 * checked before data is read or memory taken. withPack opens the file and lends its size and a
 * reader to a callback; readDirectory needs only those two, so it works on any source of bytes.
 * Callers pick entries from the directory walk and can later pass an offset and length to
 * readEntry, which checks them against the pack's size itself.
 */
#include "core/quake2/packs.h"

#include "core/ascii.h"
#include "core/files/file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace core::packs {

namespace {

constexpr std::size_t kEntrySize = 64;
constexpr std::size_t kNameSize = 56;
// With 64-byte entries a piece is at most 64 KiB, however large the directory is.
constexpr std::size_t kEntriesPerRead = 1024;

// The bytes are joined from the highest down, so 00 01 00 00 gives 256 on any machine. The last
// cast makes values from 0x80000000 on negative, which readDirectory refuses, and the 64-bit
// result lets offset and length be added without overflow.
std::int64_t littleEndian32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

Directory skipped(std::string problem) {
    return {std::move(problem)};
}

} // namespace

Directory readDirectory(std::uint64_t size, const ReadAt& readAt, std::uint32_t maxEntries,
                        const std::function<void(const Entry&)>& each) {
    char header[12];
    if (size < sizeof header) return skipped("shorter than a pack's header");
    if (!readAt(0, header, sizeof header)) return skipped("its header cannot be read");
    if (std::memcmp(header, "PACK", 4) != 0) return skipped("not a pack");
    const std::int64_t offset = littleEndian32(header + 4);
    const std::int64_t length = littleEndian32(header + 8);
    if (offset < 0 || length < 0) return skipped("its directory has a negative place");
    if (length % kEntrySize != 0) return skipped("its directory is not whole entries");
    // Tested before the buffer is made or an entry is read, so a pack over the caller's budget is
    // refused as a whole.
    if (static_cast<std::uint64_t>(length) / kEntrySize > std::min(maxEntries, kMaxPackEntries))
        return skipped("its directory is too large");
    if (static_cast<std::uint64_t>(offset + length) > size)
        return skipped("its directory lies past the end of the file");

    std::vector<char> piece(
        std::min<std::size_t>(static_cast<std::size_t>(length), kEntriesPerRead * kEntrySize));
    // 1500 entries are 96000 bytes, read as 65536 and then 30464. Both the buffer and the
    // directory are multiples of 64 bytes, so no entry is split between two pieces. An empty
    // directory skips the loop and counts as a sound pack with 0 entries.
    for (std::uint64_t done = 0; done < static_cast<std::uint64_t>(length);) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
        if (!readAt(offset + done, piece.data(), count))
            return skipped("its directory cannot be read");
        for (std::size_t at = 0; at < count; at += kEntrySize) {
            const char* name = piece.data() + at;
            // The search stays within the 56 name bytes; without a NUL there, the name would run
            // on into the offset field.
            const void* end = std::memchr(name, '\0', kNameSize);
            if (!end) return skipped("an entry's name has no end");
            const auto place = [&](std::size_t from) {
                return static_cast<std::uint32_t>(littleEndian32(name + from));
            };
            // The path points into `piece` and holds only during this call. Offset and length are
            // passed on as stored, not compared with the pack's size.
            each({{name, static_cast<std::size_t>(static_cast<const char*>(end) - name)},
                  place(kNameSize),
                  place(kNameSize + 4)});
        }
        done += count;
    }
    return {{}, static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) / kEntrySize)};
}

bool withPack(const std::string& packFile,
              const std::function<void(std::uint64_t size, const ReadAt& readAt)>& read) {
    // Declared outside the try block so that only a failure to open is caught here; an exception
    // thrown by `read` itself reaches the caller.
    std::optional<File> pack;
    try {
        pack.emplace(File::openForReading(packFile));
    } catch (const std::exception&) {
        return false;
    }
    // The reader refers to the local `pack`, so it must not be kept beyond the callback.
    // Exceptions become false, as ReadAt promises.
    read(pack->size(), [&pack](std::uint64_t offset, char* buffer, std::size_t count) {
        try {
            return pack->readAt(offset, buffer, count);
        } catch (const std::exception&) {
            return false;
        }
    });
    return true;
}

std::vector<std::string> packFiles(const std::string& gameFolder) {
    std::vector<std::string> packs;
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::directory_iterator entries(toPath(gameFolder),
                                   fs::directory_options::skip_permission_denied, ec);
    for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = ascii::lower(pathText(it->path().filename()));
        std::error_code kind;
        // The length test guards the fixed positions that follow and shuts out "pak10.pak", which
        // has 9 characters. The file type is asked last, only for names that fit.
        if (name.size() == 8 && name.rfind("pak", 0) == 0 &&
            std::isdigit(static_cast<unsigned char>(name[3])) && name.compare(4, 4, ".pak") == 0 &&
            it->is_regular_file(kind))
            packs.push_back(pathText(it->path()));
    }
    std::sort(packs.begin(), packs.end());
    return packs;
}

bool readEntry(const std::string& packFile, std::uint32_t offset, std::uint32_t length,
               std::size_t most, std::string& bytes) {
    // Refused before the file is opened, so a stored length cannot make `bytes` grow past what the
    // caller allows.
    if (length > most) return false;
    bool read = false;
    withPack(packFile, [&](std::uint64_t size, const ReadAt& readAt) {
        // The sum is made in 64 bits, as two 32-bit values could wrap round to a small one.
        // `bytes` is untouched on this path, but a read that fails later leaves it resized.
        if (static_cast<std::uint64_t>(offset) + length > size) return;
        bytes.assign(length, '\0');
        read = readAt(offset, bytes.data(), length);
    });
    return read;
}

} // namespace core::packs
