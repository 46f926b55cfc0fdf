#include "core/quake2/found_installations.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/files/text_files.h"
#include "core/quake2/engines.h"
#include "core/quake2/steam_library_list.h"

#include <cstdint>
#include <deque>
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

std::optional<Identity> identityOf(const fs::path& folder) {
#ifdef _WIN32
    const HANDLE handle =
        ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return Identity{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
#endif
}

// A list of libraries is a few kilobytes; anything beyond this is not Steam's.
constexpr std::size_t kMaxSteamList = 256 * 1024;

/** One scan over several places, sharing its limits and what it has seen. */
class Scan {
  public:
    explicit Scan(const Limits& limits)
        : limits_(limits), deadline_(std::chrono::steady_clock::now() + limits.time) {}

    void run(const std::vector<Place>& places) {
        std::deque<Place> work(places.begin(), places.end());
        for (std::size_t taken = 0; !work.empty() && !exhausted(); ++taken) {
            if (taken == limits_.places) break;
            const Place place = std::move(work.front());
            work.pop_front();
            try {
                if (place.steamRoot) {
                    auto libraries = libraryPlaces(place);
                    work.insert(work.begin(), std::make_move_iterator(libraries.begin()),
                                std::make_move_iterator(libraries.end()));
                } else {
                    search(place);
                }
            } catch (const std::exception&) {
                // A place that fails (a name the system cannot convert, no memory) is skipped.
            }
        }
    }

    std::vector<Found> found() && { return std::move(found_); }

  private:
    // The Steam installation itself and the libraries its lists name, each as a place.
    std::vector<Place> libraryPlaces(const Place& steam) {
        std::vector<fs::path> libraries{steam.folder};
        for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            const auto listed =
                steam::libraryFolders(readFileStart(pathText(steam.folder / list), kMaxSteamList));
            if (!listed) continue; // not a list: as if unreadable
            for (const auto& library : *listed)
                if (fs::path path = toPath(library); path.is_absolute())
                    libraries.push_back(std::move(path));
        }
        std::vector<Place> places;
        for (const auto& library : libraries)
            places.push_back({library / "steamapps" / "common", steam.where, 2});
        return places;
    }

    void search(const Place& place) {
        std::deque<std::pair<fs::path, int>> queue{{place.folder, place.depth}};
        while (!queue.empty() && !exhausted()) {
            auto [folder, depthLeft] = std::move(queue.front());
            queue.pop_front();
            const auto id = identityOf(folder);
            if (!id) continue;
            // A folder is entered again only to look deeper than before, so a loop ends.
            const auto [seen, first] = searched_.try_emplace(*id, depthLeft);
            if (!first && seen->second >= depthLeft) continue;
            seen->second = depthLeft;
            ++looked_;
            const std::string path = pathText(folder);
            // A name the code page cannot spell (Windows) could be neither entered nor stored.
            if (toPath(path) != folder) continue;
            const bool usable = engines::isQuake2Folder(path);
            if (usable || engines::holdsOnlyRerelease(path)) {
                if (reported_.insert(*id).second)
                    found_.push_back({pathText(folder.lexically_normal()),
                                      usable ? place.where : place.where + ", " + kRereleaseOnly});
                continue;
            }
            if (depthLeft > 0) listSubfolders(folder, depthLeft - 1, queue);
        }
    }

    // Queues the subfolders of `folder`, reading no more of its listing, and queueing no more
    // folders, than the scan can still look at.
    void listSubfolders(const fs::path& folder, int depthLeft,
                        std::deque<std::pair<fs::path, int>>& queue) {
        std::error_code ec;
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, ec);
        std::size_t read = 0;
        for (auto it = entries; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (++read > limits_.entriesPerFolder || queue.size() + looked_ >= limits_.folders)
                return;
            if (read % 256 == 0 && exhausted()) return;
            std::error_code kind;
            if (it->is_directory(kind)) queue.emplace_back(it->path(), depthLeft);
        }
    }

    bool exhausted() const {
        return looked_ >= limits_.folders || std::chrono::steady_clock::now() >= deadline_;
    }

    Limits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t looked_ = 0;
    std::map<Identity, int> searched_;
    std::set<Identity> reported_;
    std::vector<Found> found_;
};

} // namespace

std::vector<Found> searchPlaces(const std::vector<Place>& places, const Limits& limits) {
    Scan scan(limits);
    scan.run(places);
    return std::move(scan).found();
}

Place steamPlace(const fs::path& steamRoot, const std::string& where) {
    return {steamRoot, where, 0, true};
}

std::vector<Place> winePrefixPlaces(const fs::path& prefix) {
    const fs::path c = prefix / "drive_c";
    std::vector<Place> places{{c / "Program Files (x86)", "Wine prefix", 2},
                              {c / "Program Files", "Wine prefix", 2},
                              {c / "GOG Games", "Wine prefix", 1},
                              {c / "Games", "Wine prefix", 2},
                              {c, "Wine prefix", 1}};
    for (const char* programs : {"Program Files (x86)", "Program Files"})
        places.push_back(steamPlace(c / programs / "Steam", "Steam in a Wine prefix"));
    return places;
}

std::optional<std::string> modificationFolder(const std::string& quake2Folder,
                                              std::string_view name, std::string_view marker) {
    const auto folder = files::subfolderNoCase(quake2Folder, name);
    if (folder && fileExists(files::inDirectory(*folder, marker))) return folder;
    return std::nullopt;
}

std::vector<Found> findQuake2(const Environment& environment, const Limits& limits) {
    try {
        return searchPlaces(installationPlaces(environment), limits);
    } catch (const std::exception&) {
        return {}; // out of memory, or a home the system cannot name: nothing found
    }
}

} // namespace core::installations
