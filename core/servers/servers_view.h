#pragma once

#include "core/settings/registry.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

/**
 * How the player left the Servers window, kept under SOFTWARE\TARNWICK\Servers\View as string
 * values. Each is read on its own: one that cannot be used (another kind, out of its bounds,
 * not a number) is left out and the window keeps its own for it.
 */
namespace core::servers {

struct ServersView {
    std::optional<int> source;
    std::optional<int> sortColumn; ///< -1: not sorted
    bool descending = false;
    std::optional<std::string> filter;
    std::optional<bool> hideEmpty, hideFull, hidePassword, onlyBuddies;
    std::optional<int> maxPing;      ///< 0: no limit
    std::optional<std::string> game; ///< the game (mod) shown; empty (kept as none): every game
    std::vector<int> columnWidths;   ///< one a column; empty: not kept
    std::vector<int> splitter;       ///< the list's and the details' heights; empty: not kept
    std::optional<std::array<int, 4>> geometry; ///< x, y, width, height
    bool operator==(const ServersView&) const = default;
};

constexpr std::size_t kLongestFilter = 200;
constexpr int kLargestMaxPing = 9999;

/** Where the Servers window's view is kept; the Demos window keeps its own beside it. */
std::string serversViewKey();
std::string demosViewKey();

/** The view kept under `key`, with `sources` sources and `columns` columns in the window. */
ServersView readServersView(Registry& registry, int sources, int columns,
                            const std::string& key = serversViewKey());
/** Keeps the view in one change of the store; false when the store refuses. */
bool saveServersView(Registry& registry, const ServersView& view,
                     const std::string& key = serversViewKey());

} // namespace core::servers
