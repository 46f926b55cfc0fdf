// Fuzzes the readers of server lists (a master's reply, an HTTP list in either form): any
// bytes give at most the bound of addresses, each once, each one an address reads back as.
#include "core/servers/server_lists.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "server list fuzz: %s\n", what);
    std::abort();
}

void check(const std::vector<core::servers::ServerAddress>& list) {
    if (list.size() > core::servers::kMostListed) fail("more addresses than the bound");
    std::set<core::servers::ServerAddress> seen;
    for (const auto& address : list) {
        if (!seen.insert(address).second) fail("an address listed twice");
        if (address.port < 1 || address.port > 65535) fail("a port out of range");
        if (core::servers::readAddress(address.text()) != address)
            fail("an address that does not read back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view bytes(copy, size);
    check(core::servers::readMasterReply(bytes));
    check(core::servers::readRecordList(bytes));
    check(core::servers::readTextList(bytes));
    if (core::servers::readTextList(bytes) != core::servers::readTextList(bytes))
        fail("two readings differ");
    std::free(copy);
    return 0;
}
