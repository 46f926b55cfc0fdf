#pragma once

#include "core/settings/registry.h"
#include "temp_dir.h"

#include <cctype>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include "core/settings/registry_file.h"
#endif

namespace testing_support {

/** A registry that refuses every key, as the real one does to a user who may not open it. */
class RefusingRegistry final : public core::Registry {
  public:
    std::unique_ptr<core::RegistryKey> openKey(const std::string&) override { return nullptr; }
    std::unique_ptr<core::RegistryKey> openExistingKey(const std::string&) override {
        throw core::registry_errors::refused();
    }
    bool deleteValue(const std::string&, const std::string&) override { return false; }
    bool deleteKey(const std::string&) override { return false; }
    std::vector<std::string> subKeyNames(const std::string&, std::size_t) override {
        throw core::registry_errors::refused();
    }
};

#ifdef _WIN32
/**
 * Every key Tarnwick writes in the real registry, removed when made and when destroyed: the
 * user's and the machine's SOFTWARE\TARNWICK and the uninstall entry.
 */
class ClearedTarnwickKeys {
  public:
    ClearedTarnwickKeys() { clear(); }
    ~ClearedTarnwickKeys() { clear(); }
    ClearedTarnwickKeys(const ClearedTarnwickKeys&) = delete;
    ClearedTarnwickKeys& operator=(const ClearedTarnwickKeys&) = delete;

  private:
    static void clear() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            ::RegDeleteTreeA(root, "SOFTWARE\\TARNWICK");
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick");
    }
};
#endif

/**
 * Looks at and plants values in one store directly, as another program could: on POSIX a
 * settings file, on Windows the real registry below HKEY_LOCAL_MACHINE (Root::Machine) or
 * HKEY_CURRENT_USER (Root::User, where the launcher writes on Windows).
 */
class StoreView {
  public:
    enum class Root { Machine, User };

#ifdef _WIN32
    explicit StoreView(Root root = Root::Machine)
        : root_(root == Root::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE) {}

    void plant(const std::string& key, const std::string& name, unsigned type,
               const std::string& data) const {
        HKEY opened = nullptr;
        ::RegCreateKeyExA(root_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                          nullptr);
        ::RegSetValueExA(opened, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
        ::RegCloseKey(opened);
    }
    bool keyExists(const std::string& key) const {
        HKEY opened = nullptr;
        if (::RegOpenKeyExA(root_, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(opened);
        return true;
    }
    bool valueExists(const std::string& key, const std::string& name) const {
        return ::RegGetValueA(root_, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS;
    }

  private:
    HKEY root_;
#else
    explicit StoreView(std::string file) : file_(std::move(file)) {}

    const std::string& file() const {
        return file_;
    }

    void plant(const std::string& key, const std::string& name, unsigned type,
               const std::string& data) const {
        auto tree = core::parseRegFile(readBytes(file_)).value_or(core::RegFileTree{});
        const std::string path = "HKEY_LOCAL_MACHINE\\" + key;
        auto* found = find(tree, path);
        if (!found) found = &tree.emplace_back(core::RegFileKey{path, {}});
        found->values.push_back({name, type, data});
        writeBytes(file_, core::formatRegFile(tree));
    }
    bool keyExists(const std::string& key) const {
        auto tree = core::parseRegFile(readBytes(file_)).value_or(core::RegFileTree{});
        return find(tree, "HKEY_LOCAL_MACHINE\\" + key) != nullptr;
    }
    bool valueExists(const std::string& key, const std::string& name) const {
        auto tree = core::parseRegFile(readBytes(file_)).value_or(core::RegFileTree{});
        const auto* found = find(tree, "HKEY_LOCAL_MACHINE\\" + key);
        if (!found) return false;
        for (const auto& value : found->values)
            if (lower(value.name) == lower(name)) return true;
        return false;
    }

  private:
    static std::string lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static core::RegFileKey* find(core::RegFileTree& tree, const std::string& path) {
        for (auto& key : tree)
            if (lower(key.path) == lower(path)) return &key;
        return nullptr;
    }
    std::string file_;
#endif
};

#ifdef _WIN32
/**
 * The store one core test works on: the real registry with Tarnwick's keys removed before and
 * after.
 */
class TestStore : private ClearedTarnwickKeys, public StoreView {
  public:
    TestStore() : registry_(core::systemRegistry()) {}
    core::Registry& registry() { return *registry_; }

  private:
    std::unique_ptr<core::Registry> registry_;
};
#else
/** The store one core test works on: the settings file in a folder of its own. */
class TestStore : private TempDir, public StoreView {
  public:
    TestStore()
        : StoreView((TempDir::path() / "registry.reg").string()),
          registry_(std::make_unique<core::FileRegistry>(file())) {}
    core::Registry& registry() { return *registry_; }

  private:
    std::unique_ptr<core::Registry> registry_;
};
#endif

} // namespace testing_support
