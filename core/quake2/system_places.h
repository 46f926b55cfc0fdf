#pragma once

#include <filesystem>
#include <optional>
#include <vector>

/**
 * The fixed places where the distributions install Quake 2 engines and data. They are the
 * machine's own; a test gives its own instead, so that no result depends on what is installed.
 */
namespace core::system_places {

struct Places {
    std::vector<std::filesystem::path> enginePrograms; ///< /usr/lib/quake2/quake2-engine...
    std::vector<std::filesystem::path> dataFolders;    ///< /usr/share/games/quake2...
};

/** The places this process searches: the distributions', unless replaced. */
Places current();

/** Replaces the places for this process; std::nullopt puts the distributions' back. */
void replace(std::optional<Places> places);

} // namespace core::system_places
