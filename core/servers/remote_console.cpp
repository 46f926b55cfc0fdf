/*
 * Builds the datagram of a remote console request, reads what comes back and hides secrets in
 * console lines. A request is put together only after both of its parts pass their checks. On the
 * way back, readRconReply reduces one datagram to plain text, ReplyLines can join such texts into
 * whole lines, and readConsoleStatus picks the map and the players out of them. maskedConsoleLine
 * and maskedCut both rest on secretSpans, so masking and cutting agree on what a secret is.
 * ReplyLines alone keeps state between calls.
 */
#include "remote_console.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "status.h"

#include <algorithm>
#include <utility>

namespace core::servers {

namespace {
constexpr std::string_view kHeader = "\xff\xff\xff\xff";
constexpr std::size_t kLongestPassword = 64;

// The cast matters where char is signed: a byte such as 0xe9 would be negative there, fall below
// 0x20 and be taken for a control character.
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

// With password "abc" and command "status" the datagram is four 0xff bytes, then "rcon abc
// status", with no line end after it. The blank can separate the two only because the password
// check refuses blanks.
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
    // Each line goes through plainText by itself and its '\n' is added back here, so the lines
    // that readConsoleStatus splits on survive. A last line without '\n' stays without one, which
    // lets ReplyLines hold it for the next datagram.
    while (!datagram.empty()) {
        const std::size_t end = std::min(datagram.find('\n'), datagram.size());
        text += plainText(datagram.substr(0, end), kMostReplyBytes);
        if (end < datagram.size()) text += '\n';
        datagram.remove_prefix(std::min(end + 1, datagram.size()));
    }
    return text;
}

namespace {
// The words are views into the line, not copies. playerLine relies on this when it subtracts data
// pointers to get a word's offset in the line.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        found.push_back(line.substr(at, end - at));
        at = end;
    }
    return found;
}

std::optional<ConsolePlayer> playerLine(std::string_view line) {
    // "  0     3   40 Ranger            0 10.0.0.7:27901   4242": the name may hold blanks, so
    // the three numbers before it and the three fields after it are read from each end.
    const auto parts = words(line);
    // Seven words are the six fixed fields and at least one word of name. With six, parts[3] would
    // be both the name and lastmsg.
    if (parts.size() < 7) return std::nullopt;
    const auto slot = ascii::wholeNumber(parts[0]);
    const auto score = ascii::wholeNumber(parts[1]);
    const bool ping = ascii::wholeNumber(parts[2]) || parts[2] == "CNCT" || parts[2] == "ZMBI";
    const auto lastmsg = ascii::wholeNumber(parts[parts.size() - 3]);
    const auto qport = ascii::wholeNumber(parts.back());
    if (!slot || *slot < 0 || !score || !ping || !lastmsg || !qport) return std::nullopt;
    const std::size_t nameStart = static_cast<std::size_t>(parts[3].data() - line.data());
    const std::string_view lastmsgWord = parts[parts.size() - 3];
    const std::size_t nameEnd = static_cast<std::size_t>(lastmsgWord.data() - line.data());
    std::string_view name = line.substr(nameStart, nameEnd - nameStart);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return ConsolePlayer{*slot, *score, std::string(parts[2]), std::string(name),
                         std::string(parts[parts.size() - 2])};
}
} // namespace

// Waits for the map line, then for a line of dashes, then for players, in that order; the column
// titles in between match no branch. A map without a table still gives a status, with no players.
std::optional<ConsoleStatus> readConsoleStatus(std::string_view text) {
    ConsoleStatus status;
    bool seenMap = false, seenTable = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!seenMap && line.rfind("map", 0) == 0 && line.find(':') != std::string_view::npos) {
            const auto value = words(line.substr(line.find(':') + 1));
            status.map = value.empty() ? std::string() : std::string(value.front());
            seenMap = true;
        } else if (seenMap && line.rfind("---", 0) == 0) {
            seenTable = true;
        } else if (seenTable && status.players.size() < kMostPlayers) {
            if (auto player = playerLine(line)) status.players.push_back(std::move(*player));
        }
    }
    if (!seenMap) return std::nullopt;
    return status;
}

std::string ReplyLines::take(std::string_view text) {
    held_ += text;
    const std::size_t lastEnd = held_.rfind('\n');
    std::string lines;
    if (lastEnd != std::string::npos) {
        lines = held_.substr(0, lastEnd + 1);
        held_.erase(0, lastEnd + 1);
    }
    // A line that never ends must not grow without bound. The flushed rest goes after the
    // completed lines, so the text keeps its order.
    if (held_.size() > kMostReplyBytes) lines += flush();
    return lines;
}

std::string ReplyLines::flush() {
    std::string line = std::exchange(held_, {});
    if (!line.empty()) line += '\n';
    return line;
}

namespace {
// A secret in a line: [start, end), and where what shows it to be one begins (the name before
// a quoted value, the key of a userinfo value), which a cut must keep with it.
struct Span {
    std::size_t context, start, end;
    auto operator<=>(const Span&) const = default;
};

// The value quoted after `name` (as `name "v"`, `"name" is "v"`) from `from` on: its start and
// end, npos for none; an unclosed quote runs to the line's end.
Span quotedValueAfter(std::string_view line, std::string_view name, std::size_t from) {
    for (std::size_t at = line.find(name, from); at != std::string_view::npos;
         at = line.find(name, at + 1)) {
        const bool wordStart = at == 0 || line[at - 1] == ' ' || line[at - 1] == '"';
        std::size_t next = at + name.size();
        if (!wordStart || (next < line.size() && line[next] != ' ' && line[next] != '"')) continue;
        if (next < line.size() && line[next] == '"') ++next;
        // For a line that reads "password" is "abc", at is 1 and next goes from 9 over the quote
        // to 10, then by three to 13, the blank before the value's quote. Both forms thus meet the
        // same test below, and the value is [15, 18) with context 0.
        if (line.substr(next, 4) == " is ") next += 3;
        if (line.substr(next, 2) != " \"") continue;
        const std::size_t start = next + 2;
        return {at > 0 && line[at - 1] == '"' ? at - 1 : at, start,
                std::min(line.find('"', start), line.size())};
    }
    return {std::string_view::npos, std::string_view::npos, std::string_view::npos};
}

// Where the line holds a secret: the echoed `rcon <password>`, the quoted values of the
// password variables, the passwords of an echoed userinfo, and every known secret.
std::vector<Span> secretSpans(std::string_view line, const std::vector<std::string>& secrets) {
    std::vector<Span> spans;
    // The engine echoes each remote command as it came: "rcon <password> <command>".
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos && line.substr(first, 5) == "rcon ") {
        const std::size_t start = line.find_first_not_of(' ', first + 5);
        if (start != std::string_view::npos)
            spans.push_back({first, start, std::min(line.find(' ', start), line.size())});
    }
    for (const std::string_view name : {"rcon_password", "spectator_password", "password"})
        for (std::size_t from = 0;;) {
            const Span value = quotedValueAfter(line, name, from);
            if (value.start == std::string_view::npos) break;
            if (value.end > value.start) spans.push_back(value);
            from = value.end;
        }
    // A userinfo's passwords, as the engine echoes a connect's leftover bytes.
    for (const std::string_view key : {"\\password\\", "\\spectator\\"})
        for (std::size_t at = line.find(key); at != std::string_view::npos;
             at = line.find(key, at + 1)) {
            // In "\password\abc\name\x" the key takes ten bytes, so the value is [10, 13) and ends
            // before the next backslash.
            const std::size_t start = at + key.size();
            const std::size_t end = std::min(line.find_first_of("\\\"\n", start), line.size());
            if (end > start) spans.push_back({at, start, end});
        }
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = line.find(secret); at != std::string_view::npos;
             at = line.find(secret, at + 1))
            spans.push_back({at, at, at + secret.size()});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    return spans;
}
} // namespace

std::string maskedConsoleLine(std::string_view line, const std::vector<std::string>& secrets) {
    std::string masked;
    std::size_t done = 0;
    for (const auto& [context, start, end] : secretSpans(line, secrets)) {
        if (end <= done) continue; // inside a secret masked already
        // Spans come sorted by start but may overlap. With [5, 8) and [7, 12), the text up to 5 is
        // copied and one mask written; the second span only moves done to 12, where copying goes
        // on.
        if (start >= done) {
            masked.append(line.substr(done, start - done));
            masked.append(kMaskedSecret);
        }
        done = end;
    }
    masked.append(line.substr(std::min(done, line.size())));
    return masked;
}

// For the text set password "abc" 1 and wanted 15, the cut would fall inside the value [14, 17).
// Its context starts at 4, so 4 is returned and the name moves to the next piece with its value.
// The result is 0 only for an empty text, so a caller taking pieces off the front gets ahead.
std::size_t maskedCut(std::string_view text, std::size_t wanted,
                      const std::vector<std::string>& secrets) {
    std::size_t cut = std::min(wanted, text.size());
    std::vector<Span> spans = secretSpans(text, secrets);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.context > b.context; // a cut moved back meets each earlier secret
    });
    for (const Span& span : spans)
        if (span.context < cut && cut < span.end) cut = span.context;
    // A secret that spans the whole piece: the whole text goes as one, masked.
    return cut == 0 ? text.size() : cut;
}

std::string playerIp(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return {};
    std::string_view ip = address.substr(0, colon);
    // Yamagi's server prints a player's address as "[ip]:port", the original as "ip:port".
    if (ip.size() > 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
    unsigned parts = 0;
    // The <= gives an empty ip, or the end after a trailing dot, one more round, in which the
    // empty part is refused. After a last part with digits, start is size + 1 and the loop ends.
    // The limit of three digits keeps std::stoi from overflowing.
    for (std::size_t start = 0; start <= ip.size(); ++parts) {
        std::size_t end = ip.find('.', start);
        if (end == std::string_view::npos) end = ip.size();
        const std::string_view part = ip.substr(start, end - start);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255)
            return {};
        start = end + 1;
    }
    return parts == 4 ? std::string(ip) : std::string();
}

} // namespace core::servers
