// Fuzzes the reader of the kept servers' state file: any text gives servers whose log is only
// a log's name (never a path) and whose password a request can carry, and what is read, written
// again, reads back the same.
#include "core/servers/kept_servers.h"
#include "core/servers/remote_console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    auto* copy = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const auto servers = core::servers::readKeptServers(std::string_view(copy, size));
    for (const auto& server : servers) {
        if (!core::servers::isServerLogName(server.logName) ||
            server.logName.find_first_of("/\\") != std::string::npos) {
            std::fprintf(stderr, "kept servers fuzz: a log that is no log's name\n");
            std::abort();
        }
        if (!server.rconPassword.empty() &&
            !core::servers::rconPasswordProblem(server.rconPassword).empty()) {
            std::fprintf(stderr, "kept servers fuzz: a password no request carries\n");
            std::abort();
        }
    }
    if (core::servers::readKeptServers(core::servers::writeKeptServers(servers)) != servers) {
        std::fprintf(stderr, "kept servers fuzz: written and read again, it differs\n");
        std::abort();
    }
    std::free(copy);
    return 0;
}
