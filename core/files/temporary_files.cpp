/*
 * Deletes the leftovers of interrupted writes in a target's folder. The file name alone decides
 * whether an entry belongs to the target and which process wrote it; candidates are collected
 * first, and then leftByEndedProcess has the last word on each before it is removed.
 */
#include "core/files/temporary_files.h"

#include "core/files/file.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace core::temporary_files {

namespace {

// A run of decimal digits at `at`, moved past; nullopt when there is none or it is too long.
std::optional<unsigned long> digits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    unsigned long value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
           at - start < 10)
        value = value * 10 + static_cast<unsigned long>(text[at++] - '0');
    // The loop stops after ten digits, so a digit still waiting here means an eleventh, and the
    // run is refused rather than cut.
    if (at == start || (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))))
        return std::nullopt;
    return value;
}

constexpr std::size_t kMostEntries = 4096;

} // namespace

std::optional<unsigned long> writerOf(std::string_view entry, std::string_view target) {
    if (target.empty() || entry.size() <= target.size() + 1 ||
        entry.substr(0, target.size()) != target || entry[target.size()] != '.')
        return std::nullopt;
    std::size_t at = target.size() + 1;
    const auto pid = digits(entry, at);
    if (!pid || at >= entry.size() || entry[at++] != '-' || !digits(entry, at)) return std::nullopt;
    if (at < entry.size() && entry[at] == '-' && !digits(entry, ++at)) return std::nullopt;
    // The rest must be exactly the suffix: for target "a.cfg", "a.cfg.812-3.tmp" gives 812, while
    // "a.cfg.812-3.tmp.bak" gives nullopt.
    if (entry.substr(at) != ".tmp") return std::nullopt;
    return pid;
}

void removeStale(const std::string& targetPath) {
    namespace fs = std::filesystem;
    const fs::path target = toPath(targetPath);
    const std::string name = pathText(target.filename());
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent path, which cannot be listed; "." stands for the same
    // folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    std::vector<std::pair<std::string, unsigned long>> stale;
    std::size_t read = 0;
    for (auto it = entries; !ec && it != fs::directory_iterator() && ++read <= kMostEntries;
         it.increment(ec)) {
        const std::string entry = pathText(it->path().filename());
        if (const auto pid = writerOf(entry, name)) stale.emplace_back(pathText(it->path()), *pid);
    }
    // Removal waits until the listing is over, so the folder does not change under its iterator.
    for (const auto& [path, pid] : stale)
        if (leftByEndedProcess(path, pid)) std::remove(path.c_str());
}

} // namespace core::temporary_files
