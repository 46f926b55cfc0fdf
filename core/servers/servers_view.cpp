/*
 * Keeps the state of a server list window as strings in a registry key and reads it back. Each
 * value is checked by itself on reading, so one that is missing, of another kind or out of range
 * leaves its own setting at the default and the others intact. Failures of the store that arrive
 * as Error do not leave these functions: reading then gives defaults, saving gives false. Both
 * take the key's name, so several views can share the code.
 */
#include "servers_view.h"

#include "address.h"
#include "core/ascii.h"
#include "core/settings/settings_store.h"

#include <algorithm>

namespace core::servers {

namespace {
constexpr int kLargestSize = 100000; // pixels: beyond any screen
constexpr std::size_t kLongestNumberList = 64 * 8;

std::optional<int> numberIn(const std::string& text, int least, int most) {
    const auto number = ascii::wholeNumber(text);
    if (!number || *number < least || *number > most) return std::nullopt;
    return number;
}

// "a,b,c": exactly `count` numbers within the bounds, else none.
std::vector<int> numbersIn(const std::string& text, std::size_t count, int least, int most) {
    // For "10,20" and count 2, the fields start at 0 and 3, and start then becomes 6, past the
    // size of 5, which ends the loop. With <=, a trailing comma still yields an empty last field
    // to check. One bad field or one number too many drops the whole list, so callers get count
    // numbers or an empty vector.
    std::vector<int> numbers;
    if (text.empty() || text.size() > kLongestNumberList) return {};
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto number = numberIn(text.substr(start, comma - start), least, most);
        if (!number || numbers.size() == count) return {};
        numbers.push_back(*number);
        start = comma + 1;
    }
    return numbers.size() == count ? numbers : std::vector<int>{};
}

std::string joined(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

// Three outcomes, so that a flag never stored stays unset and is not mistaken for one switched
// off.
std::optional<bool> flagIn(const std::string& text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

// A filter the window can take: printable ASCII, within its length, and no link (which the
// filter line takes as a server to ask).
bool usableFilter(const std::string& text) {
    return text.size() <= kLongestFilter && !isLink(text) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}
} // namespace

std::string serversViewKey() {
    return store::kLauncherKey + "\\Servers\\View";
}

std::string demosViewKey() {
    return store::kLauncherKey + "\\Demos\\View";
}

ServersView readServersView(Registry& registry, int sources, int columns,
                            const std::string& keyName) {
    ServersView view;
    std::unique_ptr<RegistryKey> key;
    try {
        key = registry.openExistingKey(keyName);
    } catch (const Error&) {
        return view; // a store that cannot be read: the window's own view
    }
    if (!key) return view;
    // An empty string stands for both a missing and an unreadable value, and the checks below turn
    // it into an unset setting.
    const auto read = [&](const char* name) {
        try {
            return key->readString(name);
        } catch (const Error&) {
            return std::string(); // a value of another kind: not kept
        }
    };
    // The bounds come from the caller's current window: with 3 sources, 0 to 2 are accepted, and a
    // stored 3 is dropped.
    view.source = numberIn(read("Source"), 0, sources - 1);
    view.sortColumn = numberIn(read("SortColumn"), -1, columns - 1);
    const std::string order = read("SortOrder");
    view.descending = order == "descending";
    // Column and order count only as a pair. Without a known order the column is dropped as well,
    // which matches saveServersView writing the two together.
    if (order != "descending" && order != "ascending") view.sortColumn.reset();
    // Empty reads as missing: the window starts with no filter either way.
    if (std::string filter = read("Filter"); !filter.empty() && usableFilter(filter))
        view.filter = std::move(filter);
    view.hideEmpty = flagIn(read("HideEmpty"));
    view.hideFull = flagIn(read("HideFull"));
    view.hidePassword = flagIn(read("HidePassword"));
    view.onlyBuddies = flagIn(read("OnlyBuddies"));
    view.maxPing = numberIn(read("MaxPing"), 0, kLargestMaxPing);
    // Empty reads as missing: every game is shown either way.
    if (std::string game = read("Game"); !game.empty() && ascii::plainName(game, 64, "_-"))
        view.game = std::move(game);
    view.columnWidths =
        numbersIn(read("ColumnWidths"), static_cast<std::size_t>(columns), 1, kLargestSize);
    view.splitter = numbersIn(read("Splitter"), 2, 0, kLargestSize);
    // The first two numbers may be negative, while the last two must be at least 100 each. A list
    // that fails is empty, so that test has to come before the indexing.
    const std::vector<int> geometry = numbersIn(read("Geometry"), 4, -kLargestSize, kLargestSize);
    if (!geometry.empty() && geometry[2] >= 100 && geometry[3] >= 100)
        view.geometry = std::array<int, 4>{geometry[0], geometry[1], geometry[2], geometry[3]};
    return view;
}

// Unset settings add no entry to the values. Filter and game pass the same tests as on reading,
// whereas numbers are written as they are and checked when read back.
bool saveServersView(Registry& registry, const ServersView& view, const std::string& key) {
    std::vector<std::pair<std::string, std::string>> values;
    const auto flag = [&](const char* name, const std::optional<bool>& on) {
        if (on) values.emplace_back(name, *on ? "1" : "0");
    };
    if (view.source) values.emplace_back("Source", std::to_string(*view.source));
    if (view.sortColumn) {
        values.emplace_back("SortColumn", std::to_string(*view.sortColumn));
        values.emplace_back("SortOrder", view.descending ? "descending" : "ascending");
    }
    if (view.filter && usableFilter(*view.filter)) values.emplace_back("Filter", *view.filter);
    flag("HideEmpty", view.hideEmpty);
    flag("HideFull", view.hideFull);
    flag("HidePassword", view.hidePassword);
    flag("OnlyBuddies", view.onlyBuddies);
    if (view.maxPing) values.emplace_back("MaxPing", std::to_string(*view.maxPing));
    // An empty game is written too, unlike an unset one, although reading treats both as no game.
    if (view.game && (view.game->empty() || ascii::plainName(*view.game, 64, "_-")))
        values.emplace_back("Game", *view.game);
    if (!view.columnWidths.empty()) values.emplace_back("ColumnWidths", joined(view.columnWidths));
    if (!view.splitter.empty()) values.emplace_back("Splitter", joined(view.splitter));
    if (view.geometry)
        values.emplace_back("Geometry", joined({view.geometry->begin(), view.geometry->end()}));
    // The values are complete before the key is opened, so building them cannot leave a key half
    // written.
    try {
        const auto opened = registry.openKey(key);
        if (!opened) return false;
        opened->writeStrings(values);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace core::servers
