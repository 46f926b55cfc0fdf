#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::steam {

/** What one list may give at most: a real one names a handful of libraries. */
inline constexpr std::size_t kMaxLibraries = 64;
inline constexpr std::size_t kMaxNesting = 16;

/**
 * The library folders that a Steam `libraryfolders.vdf` (Valve's KeyValues text) lists, in
 * its order and at most kMaxLibraries of them: each "path" of a numbered block, or the value
 * of a numbered key at the top (older files give "1" "D:\\Library" directly). nullopt when the
 * text is not such a list: a string or block that does not end, a brace out of place, or
 * blocks nested deeper than kMaxNesting.
 */
std::optional<std::vector<std::string>> libraryFolders(std::string_view text);

} // namespace core::steam
