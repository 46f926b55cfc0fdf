// Fuzzes the reader of Steam's library lists: any bytes give a bounded list of non-empty
// folders or "not a list", never a read past the end, and the same answer every time.
#include "core/quake2/steam_library_list.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view text(copy, size);
    const auto libraries = core::steam::libraryFolders(text);
    if (libraries) {
        if (libraries->size() > core::steam::kMaxLibraries) {
            std::fprintf(stderr, "steam list fuzz: more libraries than the bound\n");
            std::abort();
        }
        for (const auto& library : *libraries)
            if (library.empty() || library.size() > size) {
                std::fprintf(stderr, "steam list fuzz: an empty or invented library\n");
                std::abort();
            }
    }
    if (core::steam::libraryFolders(text) != libraries) {
        std::fprintf(stderr, "steam list fuzz: two readings differ\n");
        std::abort();
    }
    std::free(copy);
    return 0;
}
