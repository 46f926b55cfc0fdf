#include "core/settings/numbered_values.h"

#include "core/errors.h"

namespace core {

namespace {
// Reads the numbered values, changes them and writes back those that changed.
bool changeNumbered(RegistryKey& key, std::size_t most,
                    const std::function<void(std::vector<std::string>&)>& change) {
    std::vector<std::string> entries, held;
    std::vector<std::size_t> numbers; // those that hold text or nothing
    for (std::size_t i = 1; i <= most; ++i) {
        try {
            std::string entry = key.readString(std::to_string(i));
            numbers.push_back(i);
            held.push_back(entry);
            if (!entry.empty()) entries.push_back(std::move(entry));
        } catch (const Error&) {
            // A value of another kind: not ours to change.
        }
    }
    change(entries);
    if (entries.size() > numbers.size()) return false;
    std::vector<std::pair<std::string, std::string>> written;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        const std::string wanted = j < entries.size() ? entries[j] : std::string();
        if (wanted != held[j]) written.emplace_back(std::to_string(numbers[j]), wanted);
    }
    if (!written.empty()) key.writeStrings(written);
    return true;
}
} // namespace

bool changeNumberedValues(RegistryKey& key, std::size_t most,
                          const std::function<void(std::vector<std::string>&)>& change) {
    bool fits = true;
    key.change([&](RegistryKey& held) { fits = changeNumbered(held, most, change); });
    return fits;
}

} // namespace core
