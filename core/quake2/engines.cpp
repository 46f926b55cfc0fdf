#include "core/quake2/engines.h"
#include "core/quake2/system_places.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/files/game_files.h"

#ifndef _WIN32
#include "core/files/user_folders.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#endif

#include <cstdlib>

namespace core::engines {

namespace fs = std::filesystem;

namespace {

// The file `name` in `folder`, in any letter case, as it stands on disk.
std::optional<std::string> fileNoCase(const std::string& folder, std::string_view name) {
    std::error_code ec;
    fs::directory_iterator entries(toPath(folder), fs::directory_options::skip_permission_denied,
                                   ec);
    std::size_t read = 0;
    for (auto it = entries; !ec && it != fs::directory_iterator() && ++read <= 4096;
         it.increment(ec)) {
        std::error_code kind;
        if (ascii::equalsNoCase(pathText(it->path().filename()), name) && it->is_regular_file(kind))
            return pathText(it->path());
    }
    return std::nullopt;
}

bool holdsFile(const std::string& folder, std::string_view subfolder, std::string_view name) {
    const auto inside = files::subfolderNoCase(folder, subfolder);
    return inside && fileNoCase(*inside, name);
}

std::string kindName(Kind kind, bool dedicated) {
    switch (kind) {
    case Kind::Yamagi:
        return dedicated ? "Yamagi Quake II dedicated server" : "Yamagi Quake II";
    case Kind::Q2pro:
        return dedicated ? "Q2PRO dedicated server" : "Q2PRO";
    case Kind::Other:
        return dedicated ? "Quake 2 dedicated server" : "Quake 2 engine";
    case Kind::FolderProgram:
        break;
    }
    return "The folder's own program";
}

// An engine named as it was found (`id`, the name stored) and started as `program`.
Engine makeEngine(std::string id, std::string program, Kind kind, bool dedicated) {
    Engine engine{std::move(id), std::move(program), kind, dedicated, {}};
    engine.label =
        kindName(kind, dedicated) + ": " + (engine.id.empty() ? engine.program : engine.id);
    return engine;
}

#ifndef _WIN32
// The PATH folders and engines looked at: enough for any real system, and a PATH of thousands
// of folders costs no more than these.
constexpr std::size_t kMostPathFolders = 256;
constexpr std::size_t kMostSystemEngines = 32;

// A name Tarnwick can show and store as it is: the installation search leaves out the others.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// What a native engine is, from its name and the name of the file its links end at.
std::pair<Kind, bool> nativeKind(const fs::path& program, const fs::path& real) {
    const std::string names = ascii::lower(program.string() + " " + real.string());
    const std::string own = ascii::lower(program.filename().string());
    const bool dedicated = own == "q2ded" || own == "q2proded" || own == "quake2-engine-server" ||
                           names.find("/q2ded") != std::string::npos ||
                           names.find("q2proded") != std::string::npos;
    if (names.find("yamagi") != std::string::npos || names.find("yquake2") != std::string::npos ||
        names.find("/q2ded") != std::string::npos)
        return {Kind::Yamagi, dedicated};
    if (names.find("q2pro") != std::string::npos) return {Kind::Q2pro, dedicated};
    return {Kind::Other, dedicated};
}

// The places an engine may be: the distribution's, then each engine name in the PATH folders
// that can be named, each folder once.
std::vector<fs::path> enginePlaces(const System& system) {
    std::vector<fs::path> folders;
    std::set<std::string> known;
    for (const fs::path& folder : system.path) {
        if (folders.size() == kMostPathFolders) break;
        if (isUtf8(folder.native()) && known.insert(folder.native()).second)
            folders.push_back(folder);
    }
    std::vector<fs::path> places = system.fixedPrograms;
    for (const char* name :
         {"yquake2", "quake2", "q2pro", "q2ded", "quake2-engine-server", "q2proded"})
        for (const fs::path& folder : folders)
            places.push_back(folder / name);
    return places;
}

/**
 * Whether `program` is a script that starts the distribution's engine (as game-data-packager's
 * /usr/games/quake2 does): a wrapper of an engine listed already, which runs it with arguments
 * of its own, not an engine to offer. Read without blocking, at most its first 4 kB.
 */
bool wrapsDistributionEngine(const fs::path& program) {
    const int fd = ::open(program.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char start[4096];
    const ssize_t got = ::read(fd, start, sizeof start);
    ::close(fd);
    if (got < 2) return false;
    const std::string_view text(start, static_cast<std::size_t>(got));
    return text.starts_with("#!") && text.find("quake2-engine") != std::string_view::npos;
}

/**
 * The system's engines, each file once (by its identity, however many links lead to it).
 * Each is started by the real path that was checked here, so a link changed afterwards
 * cannot make Run start another program.
 */
std::vector<Engine> systemEngines(const System& system) {
    std::vector<Engine> engines;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const fs::path& place : enginePlaces(system)) {
        if (engines.size() == kMostSystemEngines) break;
        std::error_code ec;
        const fs::path real = fs::canonical(place, ec);
        struct stat st {};
        if (ec || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::access(real.c_str(), X_OK) != 0 || !isUtf8(real.native()))
            continue;
        if (!seen.insert({st.st_dev, st.st_ino}).second || wrapsDistributionEngine(real)) continue;
        const auto [kind, dedicated] = nativeKind(place, real);
        engines.push_back(makeEngine(place.string(), real.string(), kind, dedicated));
    }
    return engines;
}
#endif

} // namespace

bool holdsGameData(const std::string& folder) {
    return holdsFile(folder, "baseq2", "pak0.pak");
}

bool holdsOnlyRerelease(const std::string& folder) {
    return !holdsGameData(folder) && !files::holdsQuake2(folder) &&
           files::subfolderNoCase(folder, "rerelease").has_value() &&
           holdsFile(*files::subfolderNoCase(folder, "rerelease"), "baseq2", "pak0.pak");
}

bool isQuake2Folder(const std::string& folder) {
    return files::holdsQuake2(folder) || holdsGameData(folder);
}

System System::current() {
    System system;
#ifndef _WIN32
    system.home = user_folders::home();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/games";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        if (end > start) system.path.emplace_back(folders.substr(start, end - start));
        start = end + 1;
    }
    system.fixedPrograms = system_places::current().enginePrograms;
#endif
    return system;
}

Engine folderProgram(const std::string& quake2Folder) {
    // Named as the file that is there, as Run's start of "quake2" finds quake2.exe too.
#ifdef _WIN32
    const char* name = "quake2.exe";
#else
    const bool onlyWindows = !fileExists(files::inDirectory(quake2Folder, "quake2")) &&
                             fileExists(files::inDirectory(quake2Folder, "quake2.exe"));
    const char* name = onlyWindows ? "quake2.exe" : "quake2";
#endif
    return makeEngine({}, files::inDirectory(quake2Folder, name), Kind::FolderProgram, false);
}

std::vector<Engine> enginesFor(const std::string& quake2Folder, const System& system) {
    std::vector<Engine> engines;
    if (files::holdsQuake2(quake2Folder)) engines.push_back(folderProgram(quake2Folder));
    if (!isQuake2Folder(quake2Folder)) return engines;
#ifdef _WIN32
    (void)system;
    // The other engines' programs beside the data, started as the folder's own program is.
    const std::pair<const char*, Kind> others[] = {{"yquake2.exe", Kind::Yamagi},
                                                   {"q2pro.exe", Kind::Q2pro},
                                                   {"q2ded.exe", Kind::Yamagi},
                                                   {"q2proded.exe", Kind::Q2pro}};
    for (const auto& [name, kind] : others)
        if (fileExists(files::inDirectory(quake2Folder, name))) {
            Engine engine =
                makeEngine(name, name, Kind::FolderProgram,
                           std::string_view(name).find("ded") != std::string_view::npos);
            engine.label = kindName(kind, engine.dedicated) + ": " + name;
            engines.push_back(std::move(engine));
        }
#else
    for (Engine& engine : systemEngines(system))
        engines.push_back(std::move(engine));
#endif
    return engines;
}

std::optional<Engine> storedEngine(const std::string& quake2Folder, const std::string& id,
                                   const System& system) {
    // An engine listed under another name of the same file (a distribution's alternatives
    // link) is the same engine, named as it was stored.
    for (Engine& engine : enginesFor(quake2Folder, system)) {
        if (engine.id == id) return std::move(engine);
        std::error_code ec;
        if (!id.empty() && !engine.id.empty() && engine.kind != Kind::FolderProgram &&
            fs::equivalent(engine.program, id, ec)) {
            engine.id = id;
            engine.label = kindName(engine.kind, engine.dedicated) + ": " + id;
            return std::move(engine);
        }
    }
    return std::nullopt;
}

std::optional<Engine> clientEngine(const std::vector<Engine>& engines) {
    for (const Engine& engine : engines)
        if (!engine.dedicated) return engine;
    return std::nullopt;
}

std::vector<std::pair<fs::path, std::string>> engineHomes(const System& system) {
#ifdef _WIN32
    (void)system;
    return {}; // the engines keep their files in the game folder there
#else
    if (system.home.empty()) return {};
    return {{system.home / ".yq2", "Yamagi Quake II's home"},
            {system.home / ".q2pro", "Q2PRO's home"}};
#endif
}

std::vector<fs::path> homeGameFolders(const Engine& engine, std::string_view game,
                                      const System& system) {
    const char* home = engine.kind == Kind::Yamagi  ? ".yq2"
                       : engine.kind == Kind::Q2pro ? ".q2pro"
                                                    : nullptr;
#ifdef _WIN32
    home = nullptr; // on Windows the engines are started as the folder's own program
#endif
    if (!home || system.home.empty()) return {};
    std::vector<fs::path> folders{system.home / home / std::string(game)};
    if (game != "baseq2") folders.push_back(system.home / home / "baseq2");
    return folders;
}

GameStart gameStart(const Engine& engine, const LaunchRequest& ownStart,
                    const std::string& ownConfigFolder, std::string_view game,
                    const System& system) {
    GameStart start{ownConfigFolder, ownStart};
    if (engine.kind == Kind::FolderProgram) {
        if (!engine.id.empty()) start.request.program = engine.program; // another in the folder
        return start;
    }
    const std::string& data = ownStart.workingDirectory;
    start.request.program = engine.program;
    if (engine.kind == Kind::Yamagi)
        start.request.leadingArguments = {"-datadir", data};
    else
        start.request.leadingArguments = {"+set", "basedir", data};
    if (const auto homes = homeGameFolders(engine, game, system); !homes.empty())
        start.configFolder = pathText(homes.front());
    return start;
}

ModificationFiles modificationFiles(const Engine& engine, const std::string& folder,
                                    std::string_view game, const System& system) {
    const auto homes = homeGameFolders(engine, game, system);
    return {folder, homes.empty() ? std::string() : pathText(homes.front())};
}

void keepConsoleLogPrivate(const Engine& engine, std::string_view game, const System& system) {
#ifndef _WIN32
    if (engine.kind != Kind::Yamagi) return;
    for (const fs::path& folder : homeGameFolders(engine, game, system)) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        const int fd = ::open((folder / "qconsole.log").c_str(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, 0600);
        ::close(fd);
    }
#else
    static_cast<void>(engine);
    static_cast<void>(game);
    static_cast<void>(system);
#endif
}

std::string ModificationFiles::readable(std::string_view name) const {
    if (!homeFolder.empty()) {
        std::string home = files::inDirectory(homeFolder, name);
        if (fileExists(home)) return home;
    }
    return files::inDirectory(folder, name);
}

std::string ModificationFiles::writable(std::string_view name) const {
    return files::inDirectory(homeFolder.empty() ? folder : homeFolder, name);
}

void ModificationFiles::prepareWrites() const {
    if (!homeFolder.empty()) makeFolders(homeFolder);
}

} // namespace core::engines
