#include "remote_console.h"

#include "core/errors.h"
#include "status.h"

#include <algorithm>

namespace core::servers {

namespace {
constexpr std::string_view kHeader = "\xff\xff\xff\xff";
constexpr std::size_t kLongestPassword = 64;

bool control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}
} // namespace

std::string rconPasswordProblem(std::string_view password) {
    if (password.empty()) return "Type the server's remote console password";
    if (password.size() > kLongestPassword)
        return "A remote console password has at most " + std::to_string(kLongestPassword) +
               " characters";
    // The server reads the password as the request's first word.
    if (std::any_of(password.begin(), password.end(),
                    [](char c) { return c == ' ' || c == '"' || control(c); }))
        return "A remote console password cannot hold blanks, quotes or control characters";
    return {};
}

std::string rconCommandProblem(std::string_view command) {
    if (command.find_first_not_of(' ') == std::string_view::npos) return "Type a command";
    if (command.size() > kLongestRconCommand)
        return "A command has at most " + std::to_string(kLongestRconCommand) + " characters";
    if (std::any_of(command.begin(), command.end(), control))
        return "A command cannot hold control characters";
    return {};
}

std::string rconRequest(std::string_view password, std::string_view command) {
    if (std::string problem = rconPasswordProblem(password); !problem.empty()) throw Error(problem);
    if (std::string problem = rconCommandProblem(command); !problem.empty()) throw Error(problem);
    return std::string(kHeader) + "rcon " + std::string(password) + " " + std::string(command);
}

std::optional<std::string> readRconReply(std::string_view datagram) {
    constexpr std::string_view print = "print\n";
    if (datagram.size() > kMostReplyBytes) datagram = datagram.substr(0, kMostReplyBytes);
    if (datagram.substr(0, kHeader.size()) != kHeader) return std::nullopt;
    datagram.remove_prefix(kHeader.size());
    if (datagram.substr(0, print.size()) != print) return std::nullopt;
    datagram.remove_prefix(print.size());
    std::string text;
    while (!datagram.empty()) {
        const std::size_t end = std::min(datagram.find('\n'), datagram.size());
        text += plainText(datagram.substr(0, end), kMostReplyBytes);
        if (end < datagram.size()) text += '\n';
        datagram.remove_prefix(std::min(end + 1, datagram.size()));
    }
    return text;
}

} // namespace core::servers
