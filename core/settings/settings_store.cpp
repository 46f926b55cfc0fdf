/*
 * Reads and writes the launcher's directories and engine choice through a Registry passed in by
 * the caller, and words the message for a refusal. The directory functions let a key's exceptions
 * through, while readEngine and writeEngine turn errors from reading or writing the value into
 * nullopt or false.
 */
#include "core/settings/settings_store.h"
#include "core/errors.h"

namespace core::store {

std::optional<std::string> readDirectory(Registry& registry, const std::string& key,
                                         const std::string& valueName) {
    // openKey may create the key, so even a read can leave an empty one behind; readEngine avoids
    // that with openExistingKey.
    const auto opened = registry.openKey(key);
    if (!opened) return std::nullopt;
    return firstChars(opened->readString(valueName), kDirectoryLength);
}

bool writeDirectory(Registry& registry, const std::string& key, const std::string& text) {
    const auto opened = registry.openKey(key);
    if (!opened) return false;
    opened->writeString(kDirectoryValue, text);
    return true;
}

std::string refusalMessage(const Registry& registry) {
    const std::string lock = registry.busyLock();
    if (lock.empty()) return kRegistryMessage;
    return "Another program holds Tarnwick's settings (the lock file " + lock +
           "). Close it or wait until it is done, then try again.";
}

std::string firstChars(const std::string& text, std::size_t count) {
#ifdef _WIN32
    return text.substr(0, count);
#else
    // Linux paths are UTF-8: count characters, never cutting one in two.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes look like 10xxxxxx and are not counted. With count 1, "éa" is
        // cut at index 2, where the second character starts, which keeps both bytes of "é".
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && chars++ == count) return text.substr(0, i);
    }
    return text;
#endif
}

std::optional<std::string> readEngine(Registry& registry) {
    try {
        const auto key = registry.openExistingKey(kQuake2Key);
        return key ? key->readString(kEngineValue) : std::string();
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool writeEngine(Registry& registry, const std::string& engine) {
    if (engine.empty()) {
        const auto stored = readEngine(registry);
        // Nothing stored is already the wanted state, so the key is neither created nor touched.
        return stored && (stored->empty() || registry.deleteValue(kQuake2Key, kEngineValue));
    }
    const auto key = registry.openKey(kQuake2Key);
    if (!key) return false;
    try {
        key->writeString(kEngineValue, engine);
    } catch (const Error&) {
        return false;
    }
    return true;
}

} // namespace core::store
