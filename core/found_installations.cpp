/*
 * Finds Quake 2 folders by a breadth-first search with limits on time and on the number of
 * folders. The places to search come from Steam's library lists, which are read through a small
 * tokenizer, and from the usual folders of a Wine prefix. One Scan serves all places of a search,
 * so they share its limits, and a folder reachable from two places is reported once.
 */
#include "found_installations.h"

#include "file.h"
#include "game_files.h"

#include <cctype>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace core::installations {

namespace fs = std::filesystem;

namespace {

// What makes two paths one folder: device and inode here, the resolved path on Windows.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

// Gives nullopt for anything that is not a folder or cannot be queried. Links are followed in both
// branches, so a link and its target have the same identity.
std::optional<Identity> identityOf(const fs::path& folder) {
#ifdef _WIN32
    // No access rights are requested, as only attributes are read; FILE_FLAG_BACKUP_SEMANTICS is
    // what lets CreateFileW open a folder at all.
    const HANDLE handle =
        ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    // The volume serial number tells volumes apart, and the two 32-bit halves form one index: high
    // 1 and low 2 give 0x100000002.
    return Identity{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
#endif
}

/** One scan over several places, sharing its limits and what it has seen. */
class Scan {
  public:
    // The deadline is set once here, so the time limit covers all places together, not each of
    // them. The steady clock keeps it unaffected by changes of the system time.
    explicit Scan(const Limits& limits)
        : limits_(limits), deadline_(std::chrono::steady_clock::now() + limits.time) {}

    void search(const Place& place) {
        // A queue rather than recursion: folders near the start are looked at before deeper ones,
        // so a limit that strikes early costs the deepest levels first.
        std::deque<std::pair<fs::path, int>> queue{{place.folder, place.depth}};
        while (!queue.empty() && !exhausted()) {
            // This copies the front element; a reference would dangle after pop_front.
            auto [folder, depthLeft] = queue.front();
            queue.pop_front();
            const auto id = identityOf(folder);
            if (!id) continue;
            // A folder is entered again only to look deeper than before, so a loop ends.
            const auto [seen, first] = searched_.try_emplace(*id, depthLeft);
            // A folder first met with 0 levels left and met again with 2 is searched again; a
            // third meeting with 2 or fewer is skipped.
            if (!first && seen->second >= depthLeft) continue;
            seen->second = depthLeft;
            ++looked_;
            if (files::holdsQuake2(folder.string())) {
                // A folder searched a second time with more depth is not reported twice; it keeps
                // the `where` of the place that found it first.
                if (reported_.insert(*id).second)
                    found_.push_back({folder.lexically_normal().string(), place.where});
                // An installation is not searched further, so copies nested inside it are not
                // listed.
                continue;
            }
            // The folder itself has been tested by now. Depth 0 therefore means this folder alone,
            // and depth 1 adds its direct subfolders.
            if (depthLeft == 0) continue;
            std::error_code ec;
            fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied,
                                           ec);
            // A listing error ends this folder only. The separate `kind` keeps an entry that
            // cannot be examined from ending the loop through `ec`.
            for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::error_code kind;
                if (it->is_directory(kind)) queue.emplace_back(it->path(), depthLeft - 1);
            }
        }
    }

    // Callable only on an expiring Scan, because it moves the results out.
    std::vector<Found> found() && { return std::move(found_); }

  private:
    // Asked before each queued folder, so a listing already under way is finished even when the
    // time runs out.
    bool exhausted() const {
        return looked_ >= limits_.folders || std::chrono::steady_clock::now() >= deadline_;
    }

    Limits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t looked_ = 0;
    // The greatest depth left with which each folder has been entered.
    std::map<Identity, int> searched_;
    std::set<Identity> reported_;
    std::vector<Found> found_;
};

// A text file of a few hundred kilobytes at most; empty when it cannot be read.
std::string readSmallFile(const fs::path& file) {
    constexpr std::streamsize kMax = 1 << 20;
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(kMax), '\0');
    in.read(text.data(), kMax);
    // gcount is the number of bytes really read: 0 when the open failed, and at most 1 MiB, beyond
    // which the text is cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

/** The tokens of Valve's KeyValues text: quoted or bare strings, and braces. */
class VdfTokens {
  public:
    // Keeps a view, so the text must outlive the tokenizer.
    explicit VdfTokens(std::string_view text) : text_(text) {}

    /** The next token; '{' and '}' come as themselves. False at the end. */
    bool next(std::string& token, bool& isString) {
        skipBlanksAndComments();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        // The flag is what separates a brace from a quoted "{", since both give the same token
        // text.
        isString = c != '{' && c != '}';
        token.clear();
        if (!isString) {
            token = c;
            ++at_;
        } else if (c == '"') {
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                char ch = text_[at_];
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string, and "D:\\Games" in the file gives D:\Games.
                if (ch == '\\' && at_ + 1 < text_.size()) {
                    ch = text_[++at_];
                    ch = ch == 'n' ? '\n' : ch == 't' ? '\t' : ch;
                }
                token += ch;
            }
            ++at_;
        } else {
            // The first character is neither blank, brace nor quote here, so a bare token has at
            // least one character and the position always advances.
            while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
                   text_[at_] != '{' && text_[at_] != '}' && text_[at_] != '"')
                token += text_[at_++];
        }
        return true;
    }

  private:
    void skipBlanksAndComments() {
        for (;;) {
            while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
                ++at_;
            // After a comment the loop starts over, since blanks or another comment may follow.
            if (text_.substr(at_, 2) != "//") return;
            while (at_ < text_.size() && text_[at_] != '\n')
                ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::vector<Found> searchPlaces(const std::vector<Place>& places, const Limits& limits) {
    Scan scan(limits);
    // The order matters: earlier places use up the shared limits first.
    for (const Place& place : places)
        scan.search(place);
    return std::move(scan).found();
}

std::vector<fs::path> steamLibraries(std::string_view vdf) {
    std::vector<fs::path> libraries;
    VdfTokens tokens(vdf);
    std::string token, key;
    bool isString = false, haveKey = false;
    int depth = 0;
    while (tokens.next(token, isString)) {
        if (!isString) {
            // A brace drops a waiting key, because that key named a block and not a value. In "0"
            // { "path" "/games" }, "0" is dropped at the brace and "path" then pairs with
            // "/games".
            depth += token == "{" ? 1 : -1;
            haveKey = false;
        } else if (!haveKey) {
            key = token;
            haveKey = true;
        } else {
            // "path" in each numbered block; older files give "1" "D:\\Library" directly.
            const bool isPath = key == "path" || (depth == 1 && allDigits(key));
            if (isPath && !token.empty()) libraries.emplace_back(token);
            haveKey = false;
        }
    }
    return libraries;
}

std::vector<Place> steamPlaces(const fs::path& steamRoot, const std::string& where) {
    // The root is a library too and comes first. A list that names it again does no harm, as Scan
    // recognises the folder by its identity.
    std::vector<fs::path> libraries{steamRoot};
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
        for (auto& library : steamLibraries(readSmallFile(steamRoot / list)))
            libraries.push_back(std::move(library));
    std::vector<Place> places;
    for (const auto& library : libraries)
        places.push_back({library / "steamapps" / "common", where, 2});
    return places;
}

std::vector<Place> winePrefixPlaces(const fs::path& prefix) {
    const fs::path c = prefix / "drive_c";
    // The drive itself comes last and shallow: it catches games directly below it, while "Games",
    // already searched with 2 levels, is skipped when met again with 0.
    std::vector<Place> places{{c / "Program Files (x86)", "Wine prefix", 2},
                              {c / "Program Files", "Wine prefix", 2},
                              {c / "GOG Games", "Wine prefix", 1},
                              {c / "Games", "Wine prefix", 2},
                              {c, "Wine prefix", 1}};
    for (const char* programs : {"Program Files (x86)", "Program Files"})
        for (auto& place : steamPlaces(c / programs / "Steam", "Steam in a Wine prefix"))
            places.push_back(std::move(place));
    return places;
}

std::optional<std::string> modificationFolder(const std::string& quake2Folder,
                                              std::string_view name, std::string_view marker) {
    // The name alone is not enough: a folder without the marker file gives nullopt.
    const auto folder = files::subfolderNoCase(quake2Folder, name);
    if (folder && fileExists(files::inDirectory(*folder, marker))) return folder;
    return std::nullopt;
}

std::vector<Found> findQuake2(const Environment& environment, const Limits& limits) {
    return searchPlaces(installationPlaces(environment), limits);
}

} // namespace core::installations
