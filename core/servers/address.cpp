#include "address.h"

#include "core/ascii.h"

#include <algorithm>
#include <charconv>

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

std::optional<int> readPortText(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

bool isIpv4(std::string_view text) {
    int parts = 0;
    for (std::size_t start = 0; start <= text.size(); ++parts) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit))
            return false;
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return false;
        start = end + 1;
    }
    return parts == 4;
}

bool isIpv6(std::string_view text) {
    if (text.size() < 2 || text.size() > 45) return false;
    if (text.find(':') == std::string_view::npos) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isHexDigit(c) || c == ':' || c == '.'; });
}

// A host name of letters, digits and hyphens in dot-separated labels of at most 63.
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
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
    // All digits and dots is an IPv4 address or nothing.
    return !std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; }) ||
           isIpv4(text);
}

} // namespace

std::string ServerAddress::text() const {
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
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (!isIpv4(host) && !isHostName(host)) return std::nullopt;
    }
    if (!port.empty()) {
        const auto number = readPortText(port);
        if (!number) return std::nullopt;
        address.port = *number;
    }
    address.host = ascii::lower(std::string(host));
    return address;
}

bool isLink(std::string_view text) {
    return text.size() >= 7 && ascii::equalsNoCase(std::string(text.substr(0, 7)), "quake2:");
}

Link readLink(std::string_view link) {
    constexpr std::string_view kScheme = "quake2://";
    const auto refused = [](std::string why) { return Link{std::nullopt, std::move(why)}; };
    if (link.size() > kLongestAddress + kScheme.size() + 1)
        return refused("The link is too long to name a server");
    if (link.size() < kScheme.size() ||
        !ascii::equalsNoCase(std::string(link.substr(0, kScheme.size())), std::string(kScheme)))
        return refused("A server link starts with quake2://");
    std::string_view rest = link.substr(kScheme.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    auto address = readAddress(rest);
    if (!address)
        return refused("The link does not name a server as quake2://host or quake2://host:port "
                       "(a host name, an IPv4 address or an IPv6 address in brackets, and a "
                       "port from 1 to 65535)");
    return Link{std::move(address), {}};
}

} // namespace core::servers
