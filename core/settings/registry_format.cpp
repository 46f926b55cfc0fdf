// The registry's export format (REGEDIT4) as the settings file keeps it.
#include "core/settings/registry_file.h"

#include "core/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

namespace core {

namespace {

// Strips only spaces and tabs, and returns a copy, so the result doesn't depend on the text it was
// cut from.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The caller must already know that `c` is a hex digit. Letters are lowered first, so 'F' gives
// 'f' - 'a' + 10 = 15.
unsigned hexDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c))
               ? static_cast<unsigned>(c - '0')
               : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// A hexadecimal number of 32 bits at most (leading zeros allowed); nullopt for anything else.
std::optional<unsigned> parseHex32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (!isHexDigit(c)) return std::nullopt;
        number = (number << 4) | hexDigit(c);
        // Checked after each digit, so the number is at most 32 bits wide before the next shift
        // and the 64-bit variable cannot overflow, however many digits follow.
        if (number > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<unsigned>(number);
}

// Reads a quoted string starting at text[pos] == '"'; advances pos past the closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        // A backslash escapes only another backslash or a quote; before any other character it
        // stands for itself. So "a\\b" and "a\b" both read as a\b.
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
            c = text[++pos];
        out += c;
    }
    // The text ended before a closing quote.
    return std::nullopt;
}

// Collects digits into a token that a comma or the end of the text turns into one byte: "a,0b"
// gives 0A 0B. Empty text gives no bytes, and a comma after the last byte is accepted.
std::optional<std::string> parseHexBytes(std::string_view text) {
    std::string out;
    std::string token;
    auto flush = [&]() {
        if (token.empty()) return true;
        if (token.size() > 2) return false;
        // The token has one or two characters here, all of them hex digits, so parseHex32 always
        // returns a number.
        out += static_cast<char>(*parseHex32(token));
        token.clear();
        return true;
    };
    for (char c : text) {
        if (isHexDigit(c)) {
            token += c;
        } else if (c == ',') {
            // An empty token at a comma means a leading or doubled comma, which refuses the data.
            if (token.empty() || !flush()) return std::nullopt;
        } else if (c != ' ' && c != '\t') {
            return std::nullopt;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

// The line must not be empty, since its first character is read unchecked; parseRegFile skips
// blank lines before calling.
std::optional<RegFileValue> parseValueLine(std::string_view line) {
    RegFileValue value;
    std::size_t pos = 0;
    // '@' stands for the key's unnamed value, kept with an empty name; formatValue turns an empty
    // name back into '@'.
    if (line[0] == '@') {
        pos = 1;
    } else {
        auto name = readQuoted(line, pos);
        if (!name) return std::nullopt;
        value.name = *name;
    }
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    const std::string data = trim(line.substr(pos + 1));
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        auto text = readQuoted(data, at);
        // Anything left after the closing quote refuses the line; blanks there are already
        // trimmed.
        if (!text || at != data.size()) return std::nullopt;
        value.type = 1;
        value.data = *text;
    } else if (data.rfind("dword:", 0) == 0) {
        const std::string digits = data.substr(6);
        // The length is limited here because parseHex32 would let extra leading zeros through.
        const auto number = digits.size() <= 8 ? parseHex32(digits) : std::nullopt;
        if (!number) return std::nullopt;
        value.type = 4;
        // Stored low byte first, the order writeNumber uses: dword:00000102 becomes the bytes 02
        // 01 00 00.
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((*number >> (8 * i)) & 0xFF);
    } else if (data.rfind("hex", 0) == 0) {
        // A plain "hex:" is type 3; otherwise the type stands in parentheses, itself in
        // hexadecimal, so "hex(b):" is type 11.
        const std::size_t colon = data.find(':');
        if (colon == std::string::npos) return std::nullopt;
        const std::string kind = data.substr(3, colon - 3);
        if (kind.empty()) {
            value.type = 3;
        } else if (kind.size() > 2 && kind.front() == '(' && kind.back() == ')') {
            const auto type = parseHex32(std::string_view(kind).substr(1, kind.size() - 2));
            if (!type) return std::nullopt;
            value.type = *type;
        } else {
            return std::nullopt;
        }
        auto bytes = parseHexBytes(std::string_view(data).substr(colon + 1));
        if (!bytes) return std::nullopt;
        value.data = *bytes;
    } else {
        return std::nullopt;
    }
    return value;
}

std::string quoteString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Control characters such as a line break or NUL would not survive in a quoted string on one line.
// The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative.
bool printable(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Picks the most readable form that parseValueLine turns back into the same type and bytes. A
// string with a line break falls through to hex: a, newline, b is written as hex(1):61,0a,62.
std::string formatValue(const RegFileValue& value) {
    std::string line = value.name.empty() ? "@=" : quoteString(value.name) + "=";
    if (value.type == 1 && printable(value.data)) return line + quoteString(value.data);
    char buffer[16];
    // A type 4 value of any other length has no dword form and is written as hex(4) to keep its
    // exact bytes.
    if (value.type == 4 && value.data.size() == 4) {
        unsigned long number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
        std::snprintf(buffer, sizeof buffer, "%08lx", number);
        return line + "dword:" + buffer;
    }
    if (value.type == 3) {
        line += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "%x", value.type);
        line += std::string("hex(") + buffer + "):";
    }
    // The bytes stay on one line however many there are; empty data leaves nothing after the
    // colon, which parseHexBytes reads back as empty.
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%02x", i ? "," : "",
                      static_cast<unsigned char>(value.data[i]));
        line += buffer;
    }
    return line;
}

} // namespace

// Takes one name per round, and `levels` counts the separators passed, so the root alone is level
// 0 and R\A\B ends at 2. An empty path, a doubled separator or a trailing one shows up as an empty
// name and fails.
bool validKeyPath(std::string_view path) {
    std::size_t levels = 0;
    for (std::size_t start = 0;; ++levels) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end == start || end - start > kMaxKeyNameLength) return false;
        if (end == path.size()) return levels <= kMaxKeyLevels;
        start = end + 1;
    }
}

namespace {

// Splits the text into logical lines. Only a value's hex data goes on over several lines,
// each but the last ending in ",\" or ":\"; comments and key headers never continue.
std::optional<std::vector<std::string>> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string pending;
    std::size_t start = 0;
    // With <=, text ending in a newline yields one last empty line, which the parser skips.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        start = end + 1;
        std::string line = trim(raw);
        // While a value is being continued, the next line belongs to it whatever it starts with.
        const bool valueLine =
            !pending.empty() || (!line.empty() && (line[0] == '"' || line[0] == '@'));
        const bool continues = valueLine && line.size() >= 2 && line.back() == '\\' &&
                               (line[line.size() - 2] == ',' || line[line.size() - 2] == ':');
        // Only the backslash goes; the comma or colon stays, so "hex:01,\" followed by "02" joins
        // to "hex:01,02".
        if (continues) line.pop_back();
        pending += line;
        if (continues) continue;
        lines.push_back(std::move(pending));
        pending.clear();
    }
    // The text stopped right after a continuation backslash, so the last value is incomplete.
    if (!pending.empty()) return std::nullopt;
    return lines;
}

} // namespace

// ---- RegFileIndex ----

RegFileIndex::RegFileIndex(RegFileTree& tree) : tree_(tree) {
    // emplace keeps the first entry, so of two paths that differ only in case the earlier key is
    // the one found.
    for (std::size_t i = 0; i < tree_.size(); ++i)
        keys_.emplace(ascii::lower(tree_[i].path), i);
}

// The pointer leads into the tree's vector, so adding a key may invalidate it.
RegFileKey* RegFileIndex::find(std::string_view path) {
    const auto found = keys_.find(ascii::lower(path));
    return found == keys_.end() ? nullptr : &tree_[found->second];
}

RegFileKey& RegFileIndex::create(const std::string& path) {
    // Parents first, from the first level below the root down.
    const std::size_t root = path.find('\\');
    // For R\A\B\C this adds R\A and R\A\B before the key itself; the root gets no entry of its own
    // here.
    if (root != std::string::npos)
        for (std::size_t at = path.find('\\', root + 1); at != std::string::npos;
             at = path.find('\\', at + 1))
            add(path.substr(0, at));
    return tree_[add(path)];
}

std::size_t RegFileIndex::add(const std::string& path) {
    // The current size is the position the new key will get, so it must be taken before the push.
    // A key already there keeps its spelling.
    const auto [found, added] = keys_.emplace(ascii::lower(path), tree_.size());
    if (added) tree_.push_back({path, {}});
    return found->second;
}

// ---- parse and format ----

std::optional<RegFileTree> parseRegFile(std::string_view text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    const auto lines = logicalLines(text);
    if (!lines) return std::nullopt;

    RegFileTree tree;
    RegFileIndex index(tree);
    // Each value by its key's position and its lower-case name, so a repeated name replaces.
    std::unordered_map<std::string, std::size_t> values;
    bool sawHeader = false;
    // A position rather than a pointer, because the vector may move its keys as it grows.
    std::optional<std::size_t> current;
    for (const std::string& line : *lines) {
        if (line.empty() || line[0] == ';') continue;
        if (!sawHeader) {
            if (line != "REGEDIT4") return std::nullopt;
            sawHeader = true;
        } else if (line[0] == '[') {
            // Besides malformed headers this refuses "[-path]", which asks for a key to be deleted
            // and has no place in a stored tree.
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') return std::nullopt;
            std::string path = line.substr(1, line.size() - 2);
            while (!path.empty() && path.back() == '\\')
                path.pop_back();
            if (!validKeyPath(path)) return std::nullopt;
            // A header repeated later, even in other case, leads back to the same key, and its
            // values are added there.
            current = static_cast<std::size_t>(&index.create(path) - tree.data());
        } else {
            // A value before the first key header belongs to no key and refuses the whole text.
            auto value = current ? parseValueLine(line) : std::nullopt;
            if (!value) return std::nullopt;
            auto& key = tree[*current];
            // The position is all digits, so the first newline ends it and two different pairs
            // cannot form the same id.
            const std::string id = std::to_string(*current) + '\n' + ascii::lower(value->name);
            // A repeated name takes the earlier value's place in the order, but with the later
            // spelling, type and data.
            const auto [slot, added] = values.emplace(id, key.values.size());
            if (added)
                key.values.push_back(std::move(*value));
            else
                key.values[slot->second] = std::move(*value);
        }
    }
    return tree; // a file of blank lines only holds no keys
}

std::string formatRegFile(const RegFileTree& tree) {
    std::string text = "REGEDIT4\r\n";
    for (const auto& key : tree) {
        // The path is written without escapes; the parser takes everything between the first and
        // last bracket, so a ']' inside a name survives.
        text += "\r\n[" + key.path + "]\r\n";
        for (const auto& value : key.values)
            text += formatValue(value) + "\r\n";
    }
    return text;
}

} // namespace core
