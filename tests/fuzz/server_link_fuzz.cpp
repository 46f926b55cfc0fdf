// Fuzzes the reader of addresses and quake2:// links: what it takes is a host of letters,
// digits, '.', '-' (or an IPv6 address of hex digits, ':' and '.') and a port, whose text
// reads back the same; never anything that a command line or console could take as more.
#include "core/servers/address.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "server link fuzz: %s\n", what);
    std::abort();
}

void check(const std::optional<core::servers::ServerAddress>& address) {
    if (!address) return;
    if (address->port < 1 || address->port > 65535) fail("a port out of range");
    for (const char c : address->host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == ':' || (c >= 'A' && c <= 'F');
        if (!plain) fail("a host with a character no address has");
    }
    if (core::servers::readAddress(address->text()) != address)
        fail("an address that does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view text(copy, size);
    check(core::servers::readAddress(text));
    const auto link = core::servers::readLink(text);
    check(link.address);
    if (link.address.has_value() == !link.problem.empty()) fail("a link both taken and refused");
    std::free(copy);
    return 0;
}
