#pragma once

#include "core/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace core {

/** One open key below HKEY_LOCAL_MACHINE; closed when destroyed. */
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    /**
     * A string value's text up to its first NUL; empty when the value is missing or has no
     * data. Throws Error "Invalid data type for '<name>'" for a value of another kind and
     * "Failed to get data for '<name>'" when the data cannot be fetched.
     */
    virtual std::string readString(const std::string& name) = 0;
    /** Sets a string value; throws Error "Failed to set data for '<name>'" when refused. */
    virtual void writeString(const std::string& name, const std::string& value) = 0;
    /** Sets a 32-bit number (REG_DWORD); throws as writeString does. */
    virtual void writeNumber(const std::string& name, std::uint32_t value) = 0;
    /**
     * Sets several string values as one change: the settings file is saved once, so a crash
     * leaves all of them or none. Throws as writeString does.
     */
    virtual void writeStrings(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values)
            writeString(name, value);
    }
    /**
     * Reads and changes the key as one step of the store: `change` reads and writes through the
     * key it is given, and no other process changes the settings in between (the settings file
     * is locked throughout and saved once). Throws as writeString does; a throw from `change`
     * leaves the settings as they were on the settings file.
     */
    virtual void change(const std::function<void(RegistryKey&)>& change) { change(*this); }
};

/** The key tree below HKEY_LOCAL_MACHINE. */
class Registry {
  public:
    virtual ~Registry() = default;
    /**
     * Opens a key with create: the key and any missing key above it are created and kept.
     * Names match without regard to case and a trailing backslash names the same key.
     * Returns nullptr when the store refuses.
     */
    virtual std::unique_ptr<RegistryKey> openKey(const std::string& path) = 0;
    /**
     * Opens a key with full access without creating anything: nullptr when the key does not
     * exist. Throws Error when the store refuses.
     */
    virtual std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) = 0;

    /** Removes a value; false when the store refuses. Only the uninstaller removes anything. */
    virtual bool deleteValue(const std::string& path, const std::string& name) = 0;
    /** Removes a key that has no subkeys, with its values; false when the store refuses. */
    virtual bool deleteKey(const std::string& path) = 0;
    /**
     * The names of an existing key's subkeys, at most `most` of them, in no set order; none
     * when the key does not exist. Throws Error when the store refuses.
     */
    virtual std::vector<std::string> subKeyNames(const std::string& path, std::size_t most) = 0;

    /**
     * The lock that another program held when the store last refused for that reason, empty
     * when it did not: the settings are in use, not broken.
     */
    virtual std::string busyLock() const { return {}; }
};

/** The registry of this platform: the Windows registry, or the settings file on Linux. */
std::unique_ptr<Registry> systemRegistry();

/**
 * A user's keys over the machine's: each value is read from the user's key first, then from
 * the machine's (read only); every write and removal goes to the user's. A user key that
 * refuses (one the user may not open) still reads the machine's value, and writes to it fail:
 * nothing is ever written to the machine's keys through this store.
 */
std::unique_ptr<Registry> layeredRegistry(std::unique_ptr<Registry> user,
                                          std::unique_ptr<Registry> machine);

/**
 * The launcher's store. On Windows HKEY_CURRENT_USER over HKEY_LOCAL_MACHINE: a program that
 * is not elevated may not write the machine's keys, which the installer writes. Elsewhere the
 * same as systemRegistry().
 */
std::unique_ptr<Registry> launcherRegistry();

#ifdef _WIN32
/** The Windows registry below `root` (an HKEY), for tests that keep to keys of their own. */
std::unique_ptr<Registry> windowsRegistry(void* root);
#endif

/**
 * Makes a relative $TARNWICK_REGISTRY absolute against the current folder, so that the
 * settings stay in the same file after the pickers have changed the folder. Called once at
 * start-up; nothing to do on Windows.
 */
void pinSettingsFile();

namespace registry_errors {
inline Error invalidDataType(const std::string& name) {
    return Error("Invalid data type for '" + name + "'");
}
inline Error failedToGet(const std::string& name) {
    return Error("Failed to get data for '" + name + "'");
}
inline Error refused() {
    return Error("The settings store cannot be opened for writing");
}
inline Error failedToSet(const std::string& name) {
    return Error("Failed to set data for '" + name + "'");
}
} // namespace registry_errors

} // namespace core
