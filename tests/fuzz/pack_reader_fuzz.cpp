// Fuzzes the pack reader: any bytes as a pack give names or a problem, never a crash, and
// never an allocation that the pack's own numbers make large (scripts/fuzz caps each one).
#include "core/quake2/maps.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read =
        core::maps::readPackMaps(size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
            if (offset > size || count > size - offset) return false;
            std::memcpy(buffer, data + offset, count);
            return true;
        });
    if (!read.problem.empty() && !read.names.empty()) {
        std::fprintf(stderr, "pack reader fuzz: names from a damaged pack\n");
        std::abort();
    }
    for (const std::string& name : read.names)
        if (name.empty() || std::any_of(name.begin(), name.end(),
                                        [](unsigned char c) { return std::isupper(c) != 0; })) {
            std::fprintf(stderr, "pack reader fuzz: a name that is empty or not lower case\n");
            std::abort();
        }
    return 0;
}
