#pragma once

#include "core/settings/registry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/**
 * A setup window's named presets: the values of the controls that Run reads, by each control's
 * object name, kept as string values of SOFTWARE\TARNWICK\Presets\<window>\<name>. "Last run"
 * is kept there too, under its own name, which no named preset may take.
 */
namespace core::presets {

/** Each control's object name and its value as text. */
using Values = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kMostPresets = 100;      ///< named presets a window keeps
inline constexpr std::size_t kLongestName = 64;       ///< characters
inline constexpr std::size_t kLongestValue = 1 << 16; ///< bytes; a longer value is not taken
inline const std::string kDefaults = "Defaults";
inline const std::string kLastRun = "Last run";

/** Why `name` cannot name a preset, or empty when it can. */
std::string nameProblem(const std::string& name);

/** A window's named presets in alphabetical order, at most kMostPresets; throws when refused. */
std::vector<std::string> names(Registry& registry, std::string_view window);

/** Whether the window has a preset (or "Last run") of that name; throws when refused. */
bool exists(Registry& registry, std::string_view window, const std::string& name);

/**
 * Keeps `values` as the preset `name` (or "Last run"), replacing one of that name. Throws Error
 * when the store refuses, or for a new named preset beyond kMostPresets.
 */
void save(Registry& registry, std::string_view window, const std::string& name,
          const Values& values);

/** What a stored preset holds for the controls asked for. */
struct Stored {
    Values values;                       ///< the controls it has a readable value for
    std::vector<std::string> unreadable; ///< controls whose value is of another kind or too long
};

/** The stored values of `controls` in the preset `name`; nullopt when there is none. */
std::optional<Stored> read(Registry& registry, std::string_view window, const std::string& name,
                           const std::vector<std::string>& controls);

/** Removes a named preset; false when the store refuses. */
bool remove(Registry& registry, std::string_view window, const std::string& name);

} // namespace core::presets
