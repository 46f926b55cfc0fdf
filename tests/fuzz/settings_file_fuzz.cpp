// Fuzzes the settings file's format: whatever parses is saved as a text that parses again to
// the very same tree, so a save can never leave a file that the next start refuses.
#include "core/settings/registry_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "settings file fuzz: %s\n", what);
    std::abort();
}

bool sameValues(const core::RegFileKey& a, const core::RegFileKey& b) {
    if (a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
            a.values[i].data != b.values[i].data)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tree = core::parseRegFile(text);
    if (!tree) return 0;
    const std::string saved = core::formatRegFile(*tree);
    auto again = core::parseRegFile(saved);
    if (!again) fail("a saved file does not parse");
    if (again->size() != tree->size()) fail("the saved file has other keys");
    core::RegFileIndex index(*again);
    for (std::size_t i = 0; i < tree->size(); ++i) {
        const core::RegFileKey& key = (*tree)[i];
        if ((*again)[i].path != key.path) fail("a key moved or changed its name");
        const core::RegFileKey* found = index.find(key.path);
        if (!found || !sameValues(*found, key)) fail("a value reads back differently");
    }
    if (core::formatRegFile(*again) != saved) fail("saving twice gives another text");
    return 0;
}
