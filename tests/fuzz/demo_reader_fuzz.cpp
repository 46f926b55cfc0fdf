// Fuzzes the demo reader: any bytes as a demo give what could be read or why not, never a
// crash or a hang; a demo not begun as one names nothing.
#include "core/quake2/demos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto demo = core::quake2::demos::readDemo(
        size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
            if (offset > size || count > size - offset) return false;
            std::memcpy(buffer, data + offset, count);
            return true;
        });
    if (demo.protocol == 0 && (!demo.map.empty() || !demo.players.empty() || demo.seconds)) {
        std::fprintf(stderr, "demo reader fuzz: a map, players or length from no demo\n");
        std::abort();
    }
    if (demo.players.size() > core::quake2::demos::kMostPlayers ||
        (demo.seconds && *demo.seconds < 0)) {
        std::fprintf(stderr, "demo reader fuzz: beyond its bounds\n");
        std::abort();
    }
    return 0;
}
