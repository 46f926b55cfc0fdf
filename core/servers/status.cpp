#include "status.h"

#include <algorithm>
#include <charconv>

namespace core::servers {

namespace {

constexpr std::string_view kOutOfBand = "\xff\xff\xff\xff";

/** The next line of `text` from `at`, without its line break; `at` moves past it. */
std::string_view nextLine(std::string_view text, std::size_t& at) {
    // `at` must not be past the end of `text`, because substr throws there.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    // After a last line without a break this is one past the size, so callers test `at < size`
    // before asking for another line.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

/** A number at the front of `text`, moving past it and the blanks after it. */
std::optional<int> takeNumber(std::string_view& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a minus sign but no leading blank or plus, and reports a number too large
    // for int as an error; `text` is then left as it was.
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    const std::size_t blanks = text.find_first_not_of(' ');
    text.remove_prefix(blanks == std::string_view::npos ? text.size() : blanks);
    return value;
}

/** A player line, `frags ping "name"`; a line without a name or numbers is no player. */
std::optional<Player> readPlayer(std::string_view line) {
    Player player;
    const auto frags = takeNumber(line);
    const auto ping = frags ? takeNumber(line) : std::nullopt;
    if (!ping) return std::nullopt;
    player.frags = *frags;
    player.ping = *ping;
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        // When the closing quote is missing, find gives npos and the rest of the line becomes the
        // name, so a cut-off reply still yields its player.
        line = line.substr(0, line.find('"'));
    }
    player.name = plainText(line);
    return player;
}

void readRules(std::string_view line, Status& status) {
    // Text before the first backslash is no setting.
    const std::size_t first = line.find('\\');
    if (first == std::string_view::npos) return;
    line.remove_prefix(first + 1);
    while (!line.empty() && status.rules.size() < kMostRules) {
        const std::size_t keyEnd = std::min(line.find('\\'), line.size());
        const std::string key = plainText(line.substr(0, keyEnd));
        // The min covers a key that ends the line, where there is no backslash to step over:
        // `\a\1\b` gives a = "1" and b = "".
        line.remove_prefix(std::min(keyEnd + 1, line.size()));
        const std::size_t valueEnd = std::min(line.find('\\'), line.size());
        const std::string value = plainText(line.substr(0, valueEnd));
        line.remove_prefix(std::min(valueEnd + 1, line.size()));
        // Tested only after the value is consumed, so an empty key takes its value with it and
        // later pairs stay aligned.
        if (key.empty()) continue;
        const auto same = std::find_if(status.rules.begin(), status.rules.end(),
                                       [&](const auto& rule) { return rule.first == key; });
        if (same != status.rules.end())
            same->second = value;
        else
            status.rules.emplace_back(key, value);
    }
}

} // namespace

std::string statusRequest() {
    return std::string(kOutOfBand) + "status";
}

std::string Status::rule(std::string_view key) const {
    for (const auto& [name, value] : rules)
        if (name == key) return value;
    return {};
}

std::optional<Status> readStatus(std::string_view datagram) {
    if (datagram.size() > kMostReplyBytes) datagram = datagram.substr(0, kMostReplyBytes);
    if (datagram.substr(0, kOutOfBand.size()) != kOutOfBand) return std::nullopt;
    std::size_t at = kOutOfBand.size();
    if (nextLine(datagram, at) != "print") return std::nullopt;
    Status status;
    if (at < datagram.size()) readRules(nextLine(datagram, at), status);
    // Only a reply with settings is a status: "print\nnot a status" answers nothing.
    if (status.rules.empty()) return std::nullopt;
    while (at < datagram.size() && status.players.size() < kMostPlayers)
        if (auto player = readPlayer(nextLine(datagram, at))) status.players.push_back(*player);
    return status;
}

std::string plainText(std::string_view text, std::size_t most) {
    // The game's font draws brackets, digits and line pieces at 0x10 to 0x1F.
    constexpr std::string_view kGlyphs = "[]0123456789.<->";
    std::string plain;
    for (const char byte : text) {
        if (plain.size() >= most) break;
        // Clearing the high bit first lets coloured text and glyphs share the tests below: 0xC1
        // becomes 'A', and 0x92 becomes 0x12, which is glyph 2, the digit '0'.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(byte) & 0x7f);
        if (c >= 0x20 && c < 0x7f)
            plain += static_cast<char>(c);
        else if (c >= 0x10 && c < 0x20)
            plain += kGlyphs[c - 0x10];
    }
    return plain;
}

} // namespace core::servers
