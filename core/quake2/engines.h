#pragma once

#include "core/launch/launch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/**
 * The programs that can run the game data in a Quake 2 folder, and how each is started.
 * A Quake 2 folder is where the data is (`baseq2/pak0.pak`); the folder's own program
 * (`quake2`, `quake2.exe`) runs exactly as it always has, other engines of the system with the
 * data folder passed to them.
 */
namespace core::engines {

/** What an engine needs to be started right. */
enum class Kind {
    FolderProgram, ///< the folder's own program: started by name in the folder, files in the folder
    Yamagi,        ///< Yamagi Quake II: `-datadir`, reads ~/.yq2/<game> first
    Q2pro,         ///< Q2PRO: `+set basedir`, reads ~/.q2pro/<game> first
    Other,         ///< an engine of unknown kind: `+set basedir`, files in the data folder
};

struct Engine {
    /** What the settings keep as `Engine`: empty for the folder's own program, else its path. */
    std::string id;
    std::string program; ///< the folder's program name, or the engine's full path
    Kind kind = Kind::FolderProgram;
    bool dedicated = false; ///< a dedicated server: runs server games only
    std::string label;      ///< for the Engine drop-down and the main window
    bool operator==(const Engine&) const = default;
};

/** Where the system's engines are; tests give fake ones. */
struct System {
    std::filesystem::path home;
    std::vector<std::filesystem::path> path; ///< the folders of $PATH
    /** The fixed places of the distributions' engines. */
    std::vector<std::filesystem::path> fixedPrograms;
    static System current();
};

/** Whether the folder holds the classic game data: `baseq2/pak0.pak` in any letter case. */
bool holdsGameData(const std::string& folder);
/** Whether the folder holds only the 2023 release's data (`rerelease/`), not the classic data. */
bool holdsOnlyRerelease(const std::string& folder);
/** A Quake 2 folder: it holds the game's program or its classic data. */
bool isQuake2Folder(const std::string& folder);

/**
 * The engines that can run the folder: its own program first when it has one, then the
 * system's engines (on Windows, the other engines' programs in the folder), each once.
 */
std::vector<Engine> enginesFor(const std::string& quake2Folder,
                               const System& system = System::current());

/** The first of `engines` that can join a game (not a dedicated server); nullopt: none. */
std::optional<Engine> clientEngine(const std::vector<Engine>& engines);

/** The folder's own program, as Run starts it when no other engine is chosen. */
Engine folderProgram(const std::string& quake2Folder);

/** The engine that a stored `Engine` value names for the folder; the folder's own for "". */
std::optional<Engine> storedEngine(const std::string& quake2Folder, const std::string& id,
                                   const System& system = System::current());

/** One game as started with an engine: where the file that `+exec` names goes, and the start. */
struct GameStart {
    std::string configFolder; ///< the folder that receives the executed file
    LaunchRequest request;
};

/**
 * How a game of `game` ("baseq2", "eraser", "ctc") is started with `engine`, given how the
 * folder's own program starts it (`ownStart`, with its executed file in `ownConfigFolder`).
 * For the folder's own program that is returned unchanged. An engine with a home folder gets
 * the executed file in <home>/<game> and the data folder on its command line; the others keep
 * the files where they are and get the data folder passed. Nothing is created here.
 */
GameStart gameStart(const Engine& engine, const LaunchRequest& ownStart,
                    const std::string& ownConfigFolder, std::string_view game,
                    const System& system = System::current());

/** The engines' home folders (~/.yq2, ~/.q2pro) with whose they are; none on Windows. */
std::vector<std::pair<std::filesystem::path, std::string>>
engineHomes(const System& system = System::current());

/** The folders an engine reads a game's files from before the data folder (its home). */
std::vector<std::filesystem::path> homeGameFolders(const Engine& engine, std::string_view game,
                                                   const System& system = System::current());

/**
 * Where a modification's files are read and written with an engine. The folder's own program
 * and engines without a home read them in the modification folder, and get them there. An
 * engine with a home reads <home>/<game> first: Tarnwick writes there (the modification folder
 * may be the system's, which the player cannot write) and reads each file from there when it
 * is present, else from the modification folder. The bytes are the same either way.
 */
struct ModificationFiles {
    std::string folder;     ///< the modification folder the player chose
    std::string homeFolder; ///< the engine's home game folder; empty when it has none

    /** Where `name` is read: the home's file when there is one, else the folder's. */
    std::string readable(std::string_view name) const;
    /** Where `name` is written. */
    std::string writable(std::string_view name) const;
    /** Makes the home game folder, before a write into it; a failure throws FileError. */
    void prepareWrites() const;
};

ModificationFiles modificationFiles(const Engine& engine, const std::string& folder,
                                    std::string_view game,
                                    const System& system = System::current());

/**
 * Makes the console log that an engine keeps in its home (Yamagi's qconsole.log, which holds
 * what the console printed, passwords included) its owner's alone, for `game` and baseq2,
 * before the engine starts: an existing log gets mode 0600, a missing one is made empty so.
 * A link in its place is left alone. Nothing for engines without a home, nor on Windows.
 */
void keepConsoleLogPrivate(const Engine& engine, std::string_view game,
                           const System& system = System::current());

} // namespace core::engines
