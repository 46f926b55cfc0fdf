// Fuzzes the readers of remote console replies and of the console's status: any datagram gives
// "not a reply" or bounded plain text (printable ASCII and line ends), never a read past the
// end, the same every time.
#include "core/servers/remote_console.h"
#include "core/servers/status.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view datagram(copy, size);
    const auto text = core::servers::readRconReply(datagram);
    if (text) {
        if (text->size() > core::servers::kMostReplyBytes) {
            std::fprintf(stderr, "rcon reply fuzz: a text longer than the bound\n");
            std::abort();
        }
        for (const char c : *text)
            if ((c < 0x20 || c > 0x7e) && c != '\n') {
                std::fprintf(stderr, "rcon reply fuzz: a text that is not plain\n");
                std::abort();
            }
    }
    if (core::servers::readRconReply(datagram) != text) std::abort();
    // The console's status read from the same text: bounded by it, the same every time.
    const auto status = core::servers::readConsoleStatus(datagram);
    if (status && status->players.size() > datagram.size()) std::abort();
    if (core::servers::readConsoleStatus(datagram) != status) std::abort();
    std::free(copy);
    return 0;
}
