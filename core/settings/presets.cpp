/*
 * Keeps each preset as a subkey of its window's key, with one value per control and a list of the
 * controls it was saved with. The list lets read tell a control that was saved empty from one that
 * was not saved. nameProblem decides which stored names are listed; the functions that take a name
 * put it into the key path as given and do not call it, so callers check new names first. Failures
 * in save are thrown, while read reports values it cannot use beside those it can.
 */
#include "core/settings/presets.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/settings/settings_store.h"

#include <algorithm>

namespace core::presets {

namespace {

std::string windowKey(std::string_view window) {
    return store::kLauncherKey + "\\Presets\\" + std::string(window);
}

// Which controls a preset was saved with, beside their values.
const std::string kControlsValue = "Controls";

std::string presetKey(std::string_view window, const std::string& name) {
    return windowKey(window) + "\\" + name;
}

// Characters, not bytes: names are UTF-8 on Linux, in the code page on Windows.
std::size_t characters(const std::string& text) {
#ifdef _WIN32
    return text.size();
#else
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
        // letter such as 0xC3 0xA9 is one character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
#endif
}

} // namespace

std::string nameProblem(const std::string& name) {
    if (name.empty()) return "A preset needs a name";
    if (characters(name) > kLongestName) return "A preset's name has at most 64 characters";
    // Compared without regard to case, so another capitalisation of a reserved name is refused
    // too. This also keeps the last run out of the list that names returns.
    if (ascii::equalsNoCase(name, kDefaults) || ascii::equalsNoCase(name, kLastRun))
        return "\"" + name + "\" is the name of an entry of its own";
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters. A backslash is refused because it separates the parts of a key path.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == '[' || c == ']')
            return "A preset's name cannot hold a backslash, a bracket or a control character";
    if (name.front() == ' ' || name.back() == ' ')
        return "A preset's name cannot begin or end with a space";
    return {};
}

std::vector<std::string> names(Registry& registry, std::string_view window) {
    // Read a bounded number of keys, however many a damaged or hostile store holds.
    std::vector<std::string> found = registry.subKeyNames(windowKey(window), 4 * kMostPresets);
    std::vector<std::string> usable;
    for (std::string& name : found)
        if (nameProblem(name).empty()) usable.push_back(std::move(name));
    std::sort(usable.begin(), usable.end(), [](const std::string& a, const std::string& b) {
        const std::string la = ascii::lower(a), lb = ascii::lower(b);
        // Names that differ only in case fall back to comparing their bytes, which keeps the order
        // the same from call to call.
        return la != lb ? la < lb : a < b;
    });
    // Cut after sorting, so the names that remain are the first in the order shown.
    if (usable.size() > kMostPresets) usable.resize(kMostPresets);
    return usable;
}

bool exists(Registry& registry, std::string_view window, const std::string& name) {
    return registry.openExistingKey(presetKey(window, name)) != nullptr;
}

void save(Registry& registry, std::string_view window, const std::string& name,
          const Values& values) {
    // The limit applies to new names only: an existing preset can be overwritten when the window
    // is full, and the last run is exempt.
    if (name != kLastRun && !exists(registry, window, name) &&
        names(registry, window).size() >= kMostPresets)
        throw Error("A window keeps at most 100 presets: delete one first");
    const auto key = registry.openKey(presetKey(window, name));
    if (!key) throw Error(store::refusalMessage(registry));
    std::string controls;
    for (const auto& [control, value] : values) {
        key->writeString(control, value);
        // Names are joined with commas and split on them in read, so a control's name must not
        // contain one.
        controls += (controls.empty() ? "" : ",") + control;
    }
    // Values from an earlier save under this name may remain in the key; a list that is not empty
    // makes read pass over those it does not mention.
    key->writeString(kControlsValue, controls);
}

std::optional<Stored> read(Registry& registry, std::string_view window, const std::string& name,
                           const std::vector<std::string>& controls) {
    const auto key = registry.openExistingKey(presetKey(window, name));
    if (!key) return std::nullopt;
    // A control the preset was saved without keeps its value; an empty text is a value.
    std::vector<std::string> saved;
    try {
        const std::string list = key->readString(kControlsValue);
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(',', start), list.size());
            saved.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    } catch (const Error&) {
        // A list that cannot be read: every control's value as it is found.
    }
    Stored stored;
    for (const std::string& control : controls) {
        // An empty list rules nothing out, so every requested control is then tried.
        if (!saved.empty() && std::find(saved.begin(), saved.end(), control) == saved.end())
            continue;
        try {
            std::string value = key->readString(control);
            // Overlong text is reported like a value of another kind, not shortened.
            if (value.size() > kLongestValue)
                stored.unreadable.push_back(control);
            else
                stored.values.emplace_back(control, std::move(value));
        } catch (const Error&) {
            stored.unreadable.push_back(control); // a value of another kind
        }
    }
    // A preset that exists gives a result even if no control could be read; nullopt is kept for a
    // missing key.
    return stored;
}

bool remove(Registry& registry, std::string_view window, const std::string& name) {
    return registry.deleteKey(presetKey(window, name));
}

} // namespace core::presets
