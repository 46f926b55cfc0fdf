/*
 * Keeps registry keys and values in one text file: each operation loads the whole tree, and a
 * change is made in memory and written back whole. parseRegFile and formatRegFile turn the text
 * into a RegFileTree and back, and the find and create helpers search that tree without regard to
 * case. Writing and deleting values go through updateTree, which holds the exclusive lock from
 * loading to saving; openKey does these steps itself, because it can also open a key without the
 * lock. A FileRegistryKey holds neither lock nor tree between calls, so it sees what others have
 * saved.
 */
#include "registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace core {

namespace {

// Callers give paths below this root; fullPath puts it in front, as the keys in the file carry it.
const std::string kRoot = "HKEY_LOCAL_MACHINE";

// The casts matter: tolower is undefined for negative values other than EOF, which a plain char
// above 127 can have.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// ---- the export format ----

// Reads a quoted string starting at text[pos] == '"'; advances pos past the closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
            c = text[++pos];
        out += c;
    }
    return std::nullopt;
}

std::optional<std::string> parseHexBytes(std::string_view text) {
    std::string out;
    std::string token;
    // Turns the collected digits into one byte: "1,ff" gives 01 ff. Having no digits is fine here,
    // so empty data and a comma at the very end pass, while the check at the comma refuses
    // "01,,02".
    auto flush = [&]() {
        if (token.empty()) return true;
        if (token.size() > 2) return false;
        out += static_cast<char>(std::stoul(token, nullptr, 16));
        token.clear();
        return true;
    };
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            token += c;
        } else if (c == ',') {
            if (token.empty() || !flush()) return std::nullopt;
        } else if (c != ' ' && c != '\t') {
            return std::nullopt;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

// The line must not be empty, since line[0] is read unchecked; parseRegFile skips blank lines
// before it calls this. The start of the data picks the type: a quote, dword: or hex.
std::optional<RegFileValue> parseValueLine(std::string_view line) {
    RegFileValue value;
    std::size_t pos = 0;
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
        // Text after the closing quote makes the whole line invalid.
        if (!text || at != data.size()) return std::nullopt;
        value.type = 1;
        value.data = *text;
    } else if (data.rfind("dword:", 0) == 0) {
        const std::string digits = data.substr(6);
        // Eight hex digits are the most that fit 32 bits, so stoul cannot overflow below.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // Stored low byte first: dword:0000001a gives the bytes 1a 00 00 00.
        const unsigned long number = std::stoul(digits, nullptr, 16);
        value.type = 4;
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
    } else if (data.rfind("hex", 0) == 0) {
        std::size_t colon = data.find(':');
        if (colon == std::string::npos) return std::nullopt;
        const std::string kind = data.substr(3, colon - 3);
        // hex: means type 3, and the brackets name another type in hexadecimal, so hex(7): is type
        // 7. Empty brackets are refused.
        if (kind.empty()) {
            value.type = 3;
        } else if (kind.size() > 2 && kind.front() == '(' && kind.back() == ')') {
            const std::string digits = kind.substr(1, kind.size() - 2);
            for (char c : digits)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value.type = static_cast<unsigned>(std::stoul(digits, nullptr, 16));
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

// The inverse of readQuoted: escapes exactly the two characters that readQuoted unescapes.
std::string quoteString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A line break inside quotes would split the value's line when it is read back, so formatValue
// writes text with control characters as hex.
bool printable(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Picks the form by what the data allows: a type 1 value with control characters becomes hex(1):,
// and a type 4 value that is not four bytes long becomes hex(4):. An empty name is written as @,
// which parseValueLine reads back as empty.
std::string formatValue(const RegFileValue& value) {
    std::string line = value.name.empty() ? "@=" : quoteString(value.name) + "=";
    if (value.type == 1 && printable(value.data)) return line + quoteString(value.data);
    char buffer[16];
    if (value.type == 4 && value.data.size() == 4) {
        unsigned long number = 0;
        // Goes from the high byte down to undo the low-byte-first storage: 1a 00 00 00 becomes
        // 0000001a.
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
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%02x", i ? "," : "",
                      static_cast<unsigned char>(value.data[i]));
        line += buffer;
    }
    return line;
}

// ---- the key tree ----

std::string fullPath(const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '\\')
        trimmed.pop_back();
    return trimmed.empty() ? kRoot : kRoot + "\\" + trimmed;
}

// The result points into the vector, so it must not be used after keys are added or erased.
RegFileKey* findKey(RegFileTree& tree, std::string_view path) {
    for (auto& key : tree)
        if (equalsNoCase(key.path, path)) return &key;
    return nullptr;
}

RegFileValue* findValue(RegFileKey& key, std::string_view name) {
    for (auto& value : key.values)
        if (equalsNoCase(value.name, name)) return &value;
    return nullptr;
}

// Creates the key and every missing key above it (below the root), parents first.
RegFileKey& createKey(RegFileTree& tree, const std::string& path) {
    // The search starts at the second backslash, so the root is not added as a parent. For
    // HKEY_LOCAL_MACHINE\A\B the loop adds HKEY_LOCAL_MACHINE\A, and the code after it adds the
    // full path.
    const std::size_t root = path.find('\\');
    for (std::size_t at = root == std::string::npos ? root : path.find('\\', root + 1);
         at != std::string::npos; at = path.find('\\', at + 1))
        if (!findKey(tree, std::string_view(path).substr(0, at)))
            tree.push_back({path.substr(0, at), {}});
    if (RegFileKey* key = findKey(tree, path)) return *key;
    tree.push_back({path, {}});
    // This reference holds only until the next key is added to the tree.
    return tree.back();
}

// ---- the file ----

/** An advisory lock on "<file>.lock", released when destroyed. */
class FileLock final {
  public:
    // Waits until the lock is granted; held() tells whether that worked. The lock is on a separate
    // file because saveTree renames a new file over the data, and a lock on the old one would not
    // stop a process that opens the new one.
    FileLock(const std::string& file, bool exclusive) {
        const std::filesystem::path lockPath = file + ".lock";
        std::error_code ec;
        // Reading leaves missing folders alone; only a writer creates them.
        if (exclusive) std::filesystem::create_directories(lockPath.parent_path(), ec);
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock also works on a read-only descriptor, so a lock file that this user may not write
        // can still be locked.
        if (fd_ < 0) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        // Closing releases the lock. The lock file stays: if it were removed, a waiting process
        // and a newcomer could each lock a different file.
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

std::optional<RegFileTree> loadTree(const std::string& file) {
    std::error_code ec;
    // A missing file is an empty registry, but failing to find out is an error. Taking that for
    // empty would let the next save replace existing data.
    if (!std::filesystem::exists(file, ec)) return ec ? std::nullopt : std::optional(RegFileTree{});
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return parseRegFile(text.str());
}

bool saveTree(const std::string& file, const RegFileTree& tree) {
    // The temporary name is fixed, so callers must hold the exclusive lock, or two writers would
    // mix their text in it.
    const std::string temporary = file + ".tmp";
    const std::string text = formatRegFile(tree);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    // write may take just a part of the text, so the loop goes on from what is done; a result of 0
    // or -1 ends it as a failure.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // fsync and close stand before "&& ok" so that they run even after a failure. Syncing before
    // the rename keeps a crash from putting the file's name on data that never reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// What a change did to the tree. Unchanged succeeds and Refused fails, both without writing the
// file.
enum class Outcome { Unchanged, Changed, Refused };

// Loads, changes and saves the tree under the exclusive lock; false when any step fails.
template <typename Change> bool updateTree(const std::string& file, Change&& change) {
    // Held until the function returns, so no other writer can save between this load and this
    // save. The change must not take a FileLock on the same file: flock treats a second open as
    // another owner even within one process, so it would wait for itself.
    FileLock lock(file, true);
    auto tree = lock.held() ? loadTree(file) : std::nullopt;
    if (!tree) return false;
    switch (change(*tree)) {
    case Outcome::Unchanged: return true;
    case Outcome::Changed: return saveTree(file, *tree);
    case Outcome::Refused: return false;
    }
    return false;
}

} // namespace

std::optional<RegFileTree> parseRegFile(std::string_view text) {
    // Drops a UTF-8 byte order mark, with which the first line would not equal REGEDIT4.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    std::vector<std::string> lines;
    std::string pending;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        std::string trimmed = trim(line);
        // Hex data may go on over several lines, each but the last ending in a backslash.
        const bool continues =
            trimmed.size() >= 2 && trimmed.back() == '\\' &&
            (trimmed[trimmed.size() - 2] == ',' || trimmed[trimmed.size() - 2] == ':');
        if (continues) trimmed.pop_back();
        pending += pending.empty() ? trimmed : trim(trimmed);
        if (continues) continue;
        lines.push_back(std::move(pending));
        pending.clear();
    }
    // The text ended on a line that promises more, so its last value is incomplete.
    if (!pending.empty()) return std::nullopt;

    RegFileTree tree;
    bool sawHeader = false;
    // Points into tree. It stays valid because only createKey adds keys here, and its result
    // replaces this pointer each time.
    RegFileKey* current = nullptr;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == ';') continue;
        if (!sawHeader) {
            // The first line that is neither blank nor a comment must be the header.
            if (line != "REGEDIT4") return std::nullopt;
            sawHeader = true;
        } else if (line[0] == '[') {
            // Besides malformed brackets this refuses [-key], which in this format asks for a key
            // to be deleted.
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') return std::nullopt;
            std::string path = line.substr(1, line.size() - 2);
            while (!path.empty() && path.back() == '\\')
                path.pop_back();
            // A key listed twice goes on in its first entry, as createKey returns one that exists.
            current = &createKey(tree, path);
        } else {
            auto value = current ? parseValueLine(line) : std::nullopt;
            if (!value) return std::nullopt;
            // When a name comes twice in a key, the later line wins and takes the earlier one's
            // place.
            if (RegFileValue* existing = findValue(*current, value->name))
                *existing = *value;
            else
                current->values.push_back(*value);
        }
    }
    return tree; // a file of blank lines only holds no keys
}

// The header is written even for an empty tree, so the result can be parsed again.
std::string formatRegFile(const RegFileTree& tree) {
    std::string text = "REGEDIT4\r\n";
    for (const auto& key : tree) {
        text += "\r\n[" + key.path + "]\r\n";
        for (const auto& value : key.values)
            text += formatValue(value) + "\r\n";
    }
    return text;
}

// The key may have been deleted since it was opened: reading then gives an empty string, and
// writing creates it again.
class FileRegistryKey final : public RegistryKey {
  public:
    FileRegistryKey(std::string file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    std::string readString(const std::string& name) override {
        // Reading goes on even when the lock could not be had. Saves rename a finished file into
        // place, so a reader gets either the old text or the new one.
        FileLock lock(file_, false);
        auto tree = loadTree(file_);
        if (!tree) throw registry_errors::failedToGet(name);
        RegFileKey* key = findKey(*tree, path_);
        RegFileValue* value = key ? findValue(*key, name) : nullptr;
        // Stands before the type check, so a missing value and an empty one of whatever type both
        // read as an empty string.
        if (!value || value->data.empty()) return {};
        if (value->type != 1 && value->type != 2) throw registry_errors::invalidDataType(name);
        // Cuts at the first NUL, which hex data may hold. Without one, find gives npos and substr
        // takes everything.
        return value->data.substr(0, value->data.find('\0'));
    }

    void writeString(const std::string& name, const std::string& text) override {
        const bool saved = updateTree(file_, [&](RegFileTree& tree) {
            RegFileKey& key = createKey(tree, path_);
            // An existing value keeps the spelling of its name and becomes type 1, whatever it was
            // before.
            if (RegFileValue* value = findValue(key, name))
                *value = {value->name, 1, text};
            else
                key.values.push_back({name, 1, text});
            return Outcome::Changed;
        });
        if (!saved) throw registry_errors::failedToSet(name);
    }

  private:
    std::string file_;
    std::string path_;
};

std::unique_ptr<RegistryKey> FileRegistry::openKey(const std::string& path) {
    const std::string full = fullPath(path);
    // Exclusive from the start, because the key may have to be created after the look-up.
    FileLock lock(file_, true);
    auto tree = loadTree(file_);
    if (!tree) return nullptr;
    // An existing key opens even without the lock, as in a folder that this user may not write;
    // only creating one needs it.
    if (RegFileKey* key = findKey(*tree, full))
        return std::make_unique<FileRegistryKey>(file_, key->path);
    if (!lock.held()) return nullptr;
    createKey(*tree, full);
    // Saves directly, because updateTree would open the lock file again and wait for the lock held
    // here.
    if (!saveTree(file_, *tree)) return nullptr;
    return std::make_unique<FileRegistryKey>(file_, full);
}

bool FileRegistry::deleteValue(const std::string& path, const std::string& name) {
    return updateTree(file_, [&](RegFileTree& tree) {
        RegFileKey* key = findKey(tree, fullPath(path));
        RegFileValue* value = key ? findValue(*key, name) : nullptr;
        // A value or key that is not there counts as deleted, and the file is not rewritten.
        if (!value) return Outcome::Unchanged;
        key->values.erase(key->values.begin() + (value - key->values.data()));
        return Outcome::Changed;
    });
}

bool FileRegistry::deleteKey(const std::string& path) {
    const std::string full = fullPath(path);
    return updateTree(file_, [&](RegFileTree& tree) {
        RegFileKey* key = findKey(tree, full);
        if (!key) return Outcome::Unchanged;
        // The compared prefix ends in a backslash, so Software\Idle is not taken for a subkey of
        // Software\Id.
        for (const auto& other : tree)
            if (other.path.size() > full.size() &&
                equalsNoCase(std::string_view(other.path).substr(0, full.size() + 1), full + "\\"))
                return Outcome::Refused; // a key with subkeys stays, as in the registry
        tree.erase(tree.begin() + (key - tree.data()));
        return Outcome::Changed;
    });
}

// A variable that is set but empty counts as unset, here and below.
std::string FileRegistry::defaultFile() {
    if (const char* file = std::getenv("TARNWICK_REGISTRY"); file && *file) return file;
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without HOME the folder comes from the user database, and / serves when the user has
            // no entry there.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        config = std::filesystem::path(home) / ".config";
    }
    return (config / "tarnwick" / "registry.reg").string();
}

std::unique_ptr<Registry> systemRegistry() {
    return std::make_unique<FileRegistry>(FileRegistry::defaultFile());
}

} // namespace core
