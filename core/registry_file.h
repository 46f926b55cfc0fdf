#pragma once

#include "registry.h"

#include <optional>
#include <string>
#include <string_view>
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

/** Parses the registry's export format (REGEDIT4); nullopt when the text is not in it. */
std::optional<RegFileTree> parseRegFile(std::string_view text);
std::string formatRegFile(const RegFileTree& tree);

/**
 * The key tree kept in one file in the registry's export format. Every operation loads the
 * file afresh; a change is saved whole to a temporary file renamed over the old one, under an
 * exclusive lock on a lock file beside it, so a second process or a crash never loses a value.
 * A file that cannot be parsed is never overwritten: operations on it fail.
 */
class FileRegistry final : public Registry {
  public:
    explicit FileRegistry(std::string file) : file_(std::move(file)) {}
    std::unique_ptr<RegistryKey> openKey(const std::string& path) override;
    bool deleteValue(const std::string& path, const std::string& name) override;
    bool deleteKey(const std::string& path) override;

    const std::string& file() const { return file_; }

    /** $TARNWICK_REGISTRY, else ${XDG_CONFIG_HOME:-~/.config}/tarnwick/registry.reg. */
    static std::string defaultFile();

  private:
    std::string file_;
};

} // namespace core
