// Fuzzes the reader of servers' status replies: any datagram gives "not a reply" or a bounded
// status whose every text is plain printable ASCII, never a read past the end, and the same
// answer every time.
#include "core/servers/status.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "server status fuzz: %s\n", what);
    std::abort();
}

void checkPlain(const std::string& text) {
    if (text.size() > core::servers::kMostTextBytes) fail("a text longer than the bound");
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) fail("a text that is not plain");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view datagram(copy, size);
    const auto status = core::servers::readStatus(datagram);
    if (status) {
        if (status->rules.size() > core::servers::kMostRules) fail("more settings than the bound");
        if (status->players.size() > core::servers::kMostPlayers)
            fail("more players than the bound");
        for (const auto& [key, value] : status->rules) {
            if (key.empty()) fail("an empty key");
            checkPlain(key);
            checkPlain(value);
        }
        for (const auto& player : status->players)
            checkPlain(player.name);
    }
    if (core::servers::readStatus(datagram) != status) fail("two readings differ");
    std::free(copy);
    return 0;
}
