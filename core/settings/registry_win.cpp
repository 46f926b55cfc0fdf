/*
 * Reads and writes settings in the Windows registry behind the Registry and RegistryKey
 * interfaces. The factories at the end bind a WinRegistry to a root; its open methods hand out a
 * WinRegistryKey, through which values are read and written, while deletions and listing work on
 * paths and close their own handles. A refusal comes back as nullptr or false from some methods
 * and as a registry_errors exception from others, so callers have to be ready for both.
 */
#include "core/settings/registry.h"

#include <windows.h>

#include <vector>

namespace core {

namespace {

// A path made of backslashes alone becomes empty.
std::string withoutTrailingSeparators(std::string path) {
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// Owns its HKEY: the destructor closes it, so the handle given to the constructor must not be
// closed elsewhere.
class WinRegistryKey final : public RegistryKey {
  public:
    explicit WinRegistryKey(HKEY key) : key_(key) {}
    ~WinRegistryKey() override { ::RegCloseKey(key_); }

    std::string readString(const std::string& name) override {
        DWORD type = 0;
        DWORD size = 0;
        // Asks only for the type and size. A missing value, or another failure here, reads as
        // empty text, just like a value of zero bytes.
        if (::RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            size == 0)
            return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ) throw registry_errors::invalidDataType(name);
        // One zeroed byte more than reported, because Windows may return text that was stored
        // without its terminator. "abc" from writeString has size 4, so the buffer is 5.
        std::vector<char> data(size + 1, '\0');
        // The size is still the first call's, so a value that has grown in between fails here and
        // throws.
        if (::RegQueryValueExA(key_, name.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
            throw registry_errors::failedToGet(name);
        return std::string(data.data()); // up to the first NUL
    }

    void writeString(const std::string& name, const std::string& value) override {
        // The size counts the terminating NUL, which belongs to REG_SZ data.
        if (::RegSetValueExA(key_, name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
            throw registry_errors::failedToSet(name);
    }

    void writeNumber(const std::string& name, std::uint32_t value) override {
        const DWORD number = value;
        if (::RegSetValueExA(key_, name.c_str(), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number),
                             sizeof number) != ERROR_SUCCESS)
            throw registry_errors::failedToSet(name);
    }

  private:
    HKEY key_;
};

class WinRegistry final : public Registry {
  public:
    explicit WinRegistry(HKEY root) : root_(root) {}

    // Creates the key when it is missing; a failure of any kind becomes nullptr.
    std::unique_ptr<RegistryKey> openKey(const std::string& path) override {
        HKEY key = nullptr;
        if (::RegCreateKeyExA(root_, withoutTrailingSeparators(path).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<WinRegistryKey>(key);
    }

    std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) override {
        HKEY key = nullptr;
        const std::string name = withoutTrailingSeparators(path);
        // Full access comes first so that the key is writable where allowed. After the read-only
        // retry, reads work but writeString and writeNumber throw.
        LONG result = ::RegOpenKeyExA(root_, name.c_str(), 0, KEY_ALL_ACCESS, &key);
        // A standard user may read the machine's keys though not write them.
        if (result == ERROR_ACCESS_DENIED)
            result = ::RegOpenKeyExA(root_, name.c_str(), 0, KEY_READ, &key);
        if (result == ERROR_FILE_NOT_FOUND) return nullptr;
        if (result != ERROR_SUCCESS) throw registry_errors::refused();
        return std::make_unique<WinRegistryKey>(key);
    }

    // A value already gone counts as deleted, but a key that cannot be opened, even because it is
    // missing, gives false.
    bool deleteValue(const std::string& path, const std::string& name) override {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(root_, withoutTrailingSeparators(path).c_str(), 0, KEY_SET_VALUE,
                            &key) != ERROR_SUCCESS)
            return false;
        const LONG result = ::RegDeleteValueA(key, name.c_str());
        ::RegCloseKey(key);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }

    bool deleteKey(const std::string& path) override {
        // RegDeleteKeyA refuses a key that still has subkeys, so delete those first.
        const LONG result = ::RegDeleteKeyA(root_, withoutTrailingSeparators(path).c_str());
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }

    std::vector<std::string> subKeyNames(const std::string& path, std::size_t most) override {
        HKEY key = nullptr;
        const LONG opened = ::RegOpenKeyExA(root_, withoutTrailingSeparators(path).c_str(), 0,
                                            KEY_ENUMERATE_SUB_KEYS, &key);
        if (opened == ERROR_FILE_NOT_FOUND) return {};
        if (opened != ERROR_SUCCESS) throw registry_errors::refused();
        std::vector<std::string> names;
        // Room for 255 characters, the longest key name Windows allows, and the terminator.
        char name[256];
        for (DWORD index = 0; names.size() < most; ++index) {
            // Reset each round, since the call overwrites it with the name's length.
            DWORD length = sizeof name;
            // Running out of subkeys ends the loop; so does another error, keeping the names
            // gathered so far.
            if (::RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        ::RegCloseKey(key);
        return names;
    }

  private:
    HKEY root_;
};

} // namespace

std::unique_ptr<Registry> systemRegistry() {
    return std::make_unique<WinRegistry>(HKEY_LOCAL_MACHINE);
}

std::unique_ptr<Registry> launcherRegistry() {
    return layeredRegistry(std::make_unique<WinRegistry>(HKEY_CURRENT_USER),
                           std::make_unique<WinRegistry>(HKEY_LOCAL_MACHINE));
}

// The root must be an open HKEY and stay open while the registry is used; WinRegistry never closes
// it.
std::unique_ptr<Registry> windowsRegistry(void* root) {
    return std::make_unique<WinRegistry>(static_cast<HKEY>(root));
}

void pinSettingsFile() {}

} // namespace core
