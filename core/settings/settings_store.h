#pragma once

#include "core/settings/registry.h"

#include <cstddef>
#include <optional>
#include <string>

namespace core::store {

inline const std::string kLauncherKey = "SOFTWARE\\TARNWICK";
inline const std::string kQuake2Key = "SOFTWARE\\TARNWICK\\Quake2";
inline const std::string kEraserKey = "SOFTWARE\\TARNWICK\\Quake2\\Eraser";
inline const std::string kCtcKey = "SOFTWARE\\TARNWICK\\Quake2\\CTC";
inline const std::string kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick";
inline const std::string kDirectoryValue = "Directory";

/** Every stored directory is held as text of at most this many characters. */
inline constexpr std::size_t kDirectoryLength = 100;

/** What every caller shows when the store refuses to open a key. */
inline const std::string kRegistryMessage = "Error with registry!, Try Reinstalling";

/**
 * What to show when the store refused: kRegistryMessage, or, when another program holds the
 * settings' lock, that it does and which lock file it holds, since reinstalling cannot help.
 */
std::string refusalMessage(const Registry& registry);

/**
 * Reads a stored directory: its first 100 characters, empty when nothing is stored, nullopt
 * when the key can be neither opened nor created. A value of another kind throws.
 */
std::optional<std::string> readDirectory(Registry& registry, const std::string& key,
                                         const std::string& valueName);

/** Writes `text` as the key's `Directory` value; false when the key is refused. */
bool writeDirectory(Registry& registry, const std::string& key, const std::string& text);

/** The engine chosen for the Quake 2 folder, kept beside its `Directory`. */
inline const std::string kEngineValue = "Engine";

/**
 * The stored engine: empty when none is stored (the folder's own program), nullopt when the
 * store refuses. Reads without creating anything.
 */
std::optional<std::string> readEngine(Registry& registry);

/**
 * Stores the engine chosen for the Quake 2 folder; the folder's own program (empty) removes
 * the value, so a store that never chose one stays as it was. False when the store refuses.
 */
bool writeEngine(Registry& registry, const std::string& engine);

/** The first `count` characters of a text (bytes on Windows, UTF-8 characters elsewhere). */
std::string firstChars(const std::string& text, std::size_t count);

} // namespace core::store
