#pragma once

#include "core/registry.h"
#include "temp_dir.h"

#include <cctype>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include "core/registry_file.h"
#endif

namespace testing_support {

/**
 * The store one test works on: on POSIX the settings file in a folder of its own, on Windows
 * the real registry with SOFTWARE\TARNWICK removed before and after. plant() puts a value of
 * any kind there directly, as another program could.
 */
class TestStore {
  public:
#ifdef _WIN32
    TestStore() : registry_(core::systemRegistry()) {
        clear();
    }
    ~TestStore() {
        clear();
    }

    void plant(const std::string& key, const std::string& name, unsigned type,
               const std::string& data) {
        HKEY opened = nullptr;
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &opened, nullptr);
        ::RegSetValueExA(opened, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
        ::RegCloseKey(opened);
    }
    bool keyExists(const std::string& key) const {
        HKEY opened = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(opened);
        return true;
    }
    bool valueExists(const std::string& key, const std::string& name) const {
        return ::RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr,
                              nullptr, nullptr) == ERROR_SUCCESS;
    }

  private:
    static void clear() {
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TARNWICK");
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick");
    }

  public:
#else
    TestStore() : registry_(std::make_unique<core::FileRegistry>(file())) {}

    std::string file() const {
        return (dir_ / "registry.reg").string();
    }

    void plant(const std::string& key, const std::string& name, unsigned type,
               const std::string& data) {
        auto tree = core::parseRegFile(readBytes(file())).value_or(core::RegFileTree{});
        const std::string path = "HKEY_LOCAL_MACHINE\\" + key;
        auto* found = find(tree, path);
        if (!found) found = &tree.emplace_back(core::RegFileKey{path, {}});
        found->values.push_back({name, type, data});
        writeBytes(file(), core::formatRegFile(tree));
    }
    bool keyExists(const std::string& key) const {
        auto tree = core::parseRegFile(readBytes(file())).value_or(core::RegFileTree{});
        return find(tree, "HKEY_LOCAL_MACHINE\\" + key) != nullptr;
    }
    bool valueExists(const std::string& key, const std::string& name) const {
        auto tree = core::parseRegFile(readBytes(file())).value_or(core::RegFileTree{});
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
    TempDir dir_;

  public:
#endif
    core::Registry& registry() {
        return *registry_;
    }

  private:
    std::unique_ptr<core::Registry> registry_;
};

} // namespace testing_support
