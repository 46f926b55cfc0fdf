#pragma once

#include "core/settings/registry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

/** One value of a key in the settings file; `type` is the registry's (1 REG_SZ, 4 REG_DWORD...). */
struct RegFileValue {
    std::string name;
    unsigned type = 1;
    std::string data; ///< raw bytes; a "..." string is its text without a terminator
};

struct RegFileKey {
    std::string path; ///< full path, starting with the root key's name
    std::vector<RegFileValue> values;
};

using RegFileTree = std::vector<RegFileKey>;

/**
 * Finds and creates keys of a tree by path in constant time. Keys are only ever added to the
 * tree through it while it is in use.
 */
class RegFileIndex {
  public:
    explicit RegFileIndex(RegFileTree& tree);
    RegFileKey* find(std::string_view path);
    /** The key, created with every missing key above it (below the root), parents first. */
    RegFileKey& create(const std::string& path);

  private:
    std::size_t add(const std::string& path);
    RegFileTree& tree_;
    std::unordered_map<std::string, std::size_t> keys_;
};

/** The registry's own limits on key names: a name at most 255 characters, 512 levels deep. */
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyLevels = 512;

/**
 * A key path is its root's name and the names below it, joined by single separators: no name
 * empty or longer than kMaxKeyNameLength, at most kMaxKeyLevels names below the root.
 */
bool validKeyPath(std::string_view path);

/**
 * Parses the registry's export format (REGEDIT4); nullopt when the text is not in it or names
 * a key beyond the registry's limits (validKeyPath). Whatever
 * it parses, formatRegFile writes back as a text that parses to the same tree.
 */
std::optional<RegFileTree> parseRegFile(std::string_view text);
std::string formatRegFile(const RegFileTree& tree);

struct SettingsMemory;

/**
 * The key tree kept in one file in the registry's export format. Reads are answered from
 * memory: the file is read again only when it changed on disk (another process or store saved
 * it), and a read never waits for the lock. Each change takes an exclusive lock on a lock file
 * beside the settings file for its one read-change-save: the file is read again under the lock
 * and saved whole to a temporary file renamed over the old one, so a second process or a crash
 * never loses a value. Opening asks for full access, as the registry's keys are opened: a file
 * that cannot be parsed, is not a regular file, or cannot be written (no write permission bits,
 * even for root, or a folder that refuses the new file) refuses every operation and is never
 * overwritten. A settings file that is a symbolic link is written through it, and a saved file
 * keeps its permissions.
 */
class FileRegistry final : public Registry {
  public:
    explicit FileRegistry(std::string file);
    ~FileRegistry() override;
    FileRegistry(const FileRegistry&) = delete;
    FileRegistry& operator=(const FileRegistry&) = delete;

    std::unique_ptr<RegistryKey> openKey(const std::string& path) override;
    std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) override;
    bool deleteValue(const std::string& path, const std::string& name) override;
    bool deleteKey(const std::string& path) override;
    std::vector<std::string> subKeyNames(const std::string& path, std::size_t most) override;

    const std::string& file() const;
    /** The lock file whose wait last timed out, until a change has the lock again. */
    std::string busyLock() const override;

    /** $TARNWICK_REGISTRY, else ${XDG_CONFIG_HOME:-~/.config}/tarnwick/registry.reg. */
    static std::string defaultFile();

  private:
    std::shared_ptr<SettingsMemory> memory_; ///< shared with the keys it opened
};

} // namespace core
