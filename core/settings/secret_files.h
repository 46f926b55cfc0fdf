#pragma once

#include "core/settings/registry.h"

#include <string>
#include <vector>

/**
 * Files that hold a password (a join's, a hosted server's) exist only while their game needs
 * them: each is remembered in the settings store when written and removed when its game has
 * ended; one left behind by a Tarnwick that ended first is removed at the next start. Only
 * the files Tarnwick executes are ever removed, whatever the store names.
 */
namespace core::secret_files {

constexpr std::size_t kMostRemembered = 64;

/** Remembers written files; false when the store refuses. */
bool remember(Registry& registry, const std::vector<std::string>& paths);
/** Removes the files and forgets them. */
void remove(Registry& registry, const std::vector<std::string>& paths);
/**
 * Removes every file remembered, and forgets them, but those of `ours` (written by this
 * Tarnwick for a game that may still need them), which stay remembered.
 */
void removeLeftovers(Registry& registry, const std::vector<std::string>& ours = {});

} // namespace core::secret_files
