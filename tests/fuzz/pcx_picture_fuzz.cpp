// Fuzzes the picture reader: any bytes give a picture whose pixels fill its sides, within the
// largest side, or nothing; never a crash or a read past the bytes.
#include "core/quake2/pcx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = core::pcx::decode({reinterpret_cast<const char*>(data), size}, 64);
    if (picture &&
        (picture->width < 1 || picture->height < 1 || picture->width > 64 || picture->height > 64 ||
         picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)) {
        std::fprintf(stderr, "pcx fuzz: a picture whose pixels do not fill its sides\n");
        std::abort();
    }
    return 0;
}
