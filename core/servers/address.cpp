/*
 * Turns outside text into a checked ServerAddress, or refuses it. Links and typed text are trimmed
 * of their wrapping and end in readAddress, which splits host from port, checks the host's form,
 * stores it in lower case or as plain dotted numbers, and lets isServerAddress decide last. The
 * IPv4 and IPv6 parsers give numbers, so the range checks work on values and not on spelling. No
 * state is kept and no name is looked up.
 */
#include "address.h"

#include "core/ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace core::servers {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// At most five digits always fit an int, so the from_chars result needs no check of its own:
// "00080" gives 80, and "65536" falls to the range test.
std::optional<int> readPortText(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// The four numbers of a dotted IPv4 address; nullopt for anything else.
std::optional<std::array<unsigned, 4>> ipv4Parts(std::string_view text) {
    std::array<unsigned, 4> parts{};
    std::size_t count = 0;
    // Running while start equals the size gives a trailing dot its own empty part, so "1.2.3." is
    // refused; after a normal last part start is one past the size.
    for (std::size_t start = 0; start <= text.size(); ++count) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // The count test also keeps parts[count] below in bounds when there is a fifth part.
        if (count == 4 || part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), isDigit))
            return std::nullopt;
        // Read as decimal whatever the leading zeros: "010" is 10, not octal 8.
        std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        if (parts[count] > 255) return std::nullopt;
        start = end + 1;
    }
    if (count != 4) return std::nullopt;
    return parts;
}

// The eight groups of an IPv6 address (at most one "::", an IPv4 address at its end allowed);
// nullopt for anything else.
std::optional<std::array<unsigned, 8>> ipv6Groups(std::string_view text) {
    if (text.size() < 2 || text.size() > 45) return std::nullopt;
    // head takes the groups before "::" and tail those after it; groups points at the one being
    // filled.
    std::vector<unsigned> head, tail;
    std::vector<unsigned>* groups = &head;
    bool gap = false;
    std::size_t at = 0;
    if (text.substr(0, 2) == "::") {
        gap = true;
        groups = &tail;
        at = 2;
    }
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(':', at), text.size());
        const std::string_view group = text.substr(at, end - at);
        if (group.find('.') != std::string_view::npos) { // an IPv4 address ends it
            const auto v4 = end == text.size() ? ipv4Parts(group) : std::nullopt;
            if (!v4) return std::nullopt;
            groups->push_back((*v4)[0] << 8 | (*v4)[1]);
            groups->push_back((*v4)[2] << 8 | (*v4)[3]);
            at = end;
            break;
        }
        if (group.empty() || group.size() > 4 ||
            !std::all_of(group.begin(), group.end(), isHexDigit))
            return std::nullopt;
        unsigned value = 0;
        std::from_chars(group.data(), group.data() + group.size(), value, 16);
        groups->push_back(value);
        at = end;
        if (at == text.size()) break;
        if (text.substr(at, 2) == "::") {
            // A second "::" would leave it open how many zeros each stands for.
            if (gap) return std::nullopt;
            gap = true;
            groups = &tail;
            at += 2;
        } else {
            ++at; // one ':'
            // A single colon must be followed by a group, so "1:" fails, while "1::" took the
            // branch above.
            if (at == text.size()) return std::nullopt;
        }
    }
    const std::size_t count = head.size() + tail.size();
    // A "::" must stand for at least one group, so seven may be written beside it. This also keeps
    // the copies below within the array.
    if (gap ? count > 7 : count != 8) return std::nullopt;
    std::array<unsigned, 8> all{};
    std::copy(head.begin(), head.end(), all.begin());
    // The tail is set against the end and the gap stays zero: "fe80::1" fills the first group and
    // the last.
    std::copy(tail.begin(), tail.end(), all.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return all;
}

bool isIpv4(std::string_view text) {
    return ipv4Parts(text).has_value();
}

bool isIpv6(std::string_view text) {
    return ipv6Groups(text).has_value();
}

// Whether the last label reads as a number to inet_aton: decimal, octal or 0x-hex digits.
bool endsInNumber(std::string_view text) {
    const std::size_t dot = text.rfind('.');
    std::string_view label = dot == std::string_view::npos ? text : text.substr(dot + 1);
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        label.remove_prefix(2);
        // For a bare "0x" the label is now empty and all_of gives true, so it counts as a number
        // too.
        return std::all_of(label.begin(), label.end(), isHexDigit);
    }
    return !label.empty() && std::all_of(label.begin(), label.end(), isDigit);
}

// A host name of letters, digits and hyphens in dot-separated labels of at most 63.
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    // One final dot, the DNS root, is dropped, as the loop would take it for an empty label.
    if (text.back() == '.') text.remove_suffix(1);
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return isLetter(c) || isDigit(c) || c == '-'; }))
            return false;
        start = end + 1;
    }
    // A name whose last label is a number is an IPv4 address to the resolver ("0x7f.1",
    // "0xffffffff", "127.1"): only the dotted form of four decimal numbers is taken as one.
    return !endsInNumber(text) || isIpv4(text);
}

} // namespace

std::string ipv4Text(unsigned a, unsigned b, unsigned c, unsigned d) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
           std::to_string(d);
}

namespace {
// "This network", multicast, the reserved block and the broadcast address, and the broadcast
// address of a network such as 127.255.255.255.
bool isServerIpv4(unsigned a, unsigned d) {
    return a != 0 && a < 224 && d != 255;
}
} // namespace

bool isServerAddress(const ServerAddress& address) {
    // Checked here too, because an address may be built without readAddress or get its port from
    // the caller's default.
    if (address.port < 1 || address.port > 65535) return false;
    if (const auto v4 = ipv4Parts(address.host)) return isServerIpv4((*v4)[0], (*v4)[3]);
    if (address.isIpv6()) {
        const auto groups = ipv6Groups(address.host);
        if (!groups) return false;
        const auto& g = *groups;
        const bool unspecified = std::all_of(g.begin(), g.end(), [](unsigned x) { return x == 0; });
        // An IPv4 address mapped into IPv6 (::ffff:a.b.c.d) reaches that IPv4 address.
        if (std::all_of(g.begin(), g.begin() + 5, [](unsigned x) { return x == 0; }) &&
            g[5] == 0xffff)
            return isServerIpv4(g[6] >> 8, g[7] & 0xff);
        return !unspecified && (g[0] >> 8) != 0xff; // ff00::/8 is multicast
    }
    return isHostName(address.host);
}

// Judges the text alone and resolves nothing, so another name for this computer gives false.
bool isLoopback(const ServerAddress& address) {
    if (const auto v4 = ipv4Parts(address.host)) return (*v4)[0] == 127;
    if (address.isIpv6()) {
        const auto groups = ipv6Groups(address.host);
        return groups &&
               std::all_of(groups->begin(), groups->end() - 1, [](unsigned g) { return g == 0; }) &&
               groups->back() == 1;
    }
    return ascii::lower(address.host) == "localhost";
}

std::string ServerAddress::text() const {
    // Without brackets the port's colon could not be told from those of an IPv6 address.
    return (isIpv6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ServerAddress> readAddress(std::string_view text, int defaultPort) {
    if (text.empty() || text.size() > kLongestAddress) return std::nullopt;
    ServerAddress address;
    address.port = defaultPort;
    std::string_view host = text;
    std::string_view port;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
        if (!isIpv6(host)) return std::nullopt;
    } else {
        // An IPv6 address without brackets fails here: "fe80::1" splits into host "fe80" and port
        // ":1", which is not a number.
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            // Refused at once, since an empty port below means that none was given and the default
            // stands.
            if (port.empty()) return std::nullopt;
        }
        if (!isIpv4(host) && !isHostName(host)) return std::nullopt;
    }
    if (!port.empty()) {
        const auto number = readPortText(port);
        if (!number) return std::nullopt;
        address.port = *number;
    }
    if (const auto v4 = ipv4Parts(host)) // one spelling: "010.0.0.1" and "10.0.0.1" are one
        address.host = ipv4Text((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
    else
        address.host = ascii::lower(std::string(host));
    if (!isServerAddress(address)) return std::nullopt;
    return address;
}

bool isLink(std::string_view text) {
    return text.size() >= 7 && ascii::equalsNoCase(std::string(text.substr(0, 7)), "quake2:");
}

Link readLink(std::string_view link) {
    constexpr std::string_view kScheme = "quake2://";
    const auto refused = [](std::string why) { return Link{std::nullopt, std::move(why)}; };
    // The limit is the longest address, the scheme and one closing slash: 300 + 9 + 1 characters.
    if (link.size() > kLongestAddress + kScheme.size() + 1)
        return refused("The link is too long to name a server");
    if (link.size() < kScheme.size() ||
        !ascii::equalsNoCase(std::string(link.substr(0, kScheme.size())), std::string(kScheme)))
        return refused("A server link starts with quake2://");
    std::string_view rest = link.substr(kScheme.size());
    // Just one slash is dropped; a path or a second slash stays in rest and fails as a host or
    // port.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    auto address = readAddress(rest);
    if (!address)
        return refused("The link does not name a server as quake2://host or quake2://host:port "
                       "(a host name, an IPv4 address or an IPv6 address in brackets, and a "
                       "port from 1 to 65535)");
    return Link{std::move(address), {}};
}

Link readTypedServer(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Asked before readAddress, because "quake2:27910" would also read as a host with a port; as a
    // link it is refused for lacking the slashes.
    if (isLink(text)) return readLink(text);
    if (auto address = readAddress(text)) return Link{std::move(address), {}};
    // readAddress has already refused such text; this picks a message that does not repeat it at
    // full length.
    if (text.size() > kLongestAddress)
        return Link{std::nullopt, "That is too long to name a server"};
    return Link{std::nullopt, "\"" + std::string(text) +
                                  "\" is not a server address (host or host:port) nor a "
                                  "quake2:// link"};
}

} // namespace core::servers
