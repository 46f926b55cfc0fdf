#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/** A program to start: its file name, its argument string and the folder it runs in. */
struct LaunchRequest {
    std::string program; ///< a name in the working directory, or (an engine) a full path
    std::string arguments;
    std::string workingDirectory;
    /** Arguments given before `arguments` (an engine's data folder), each whole. */
    std::vector<std::string> leadingArguments{};
    bool operator==(const LaunchRequest&) const = default;
};

/** Every start of another program that Tarnwick and its installer make. */
namespace launches {
LaunchRequest deathmatch(const std::string& quake2Directory);
LaunchRequest eraser(const std::string& quake2Directory);
LaunchRequest ctcServer(const std::string& quake2Directory);
LaunchRequest ctcClient(const std::string& quake2Directory);
LaunchRequest tarnwick(const std::string& installDirectory);
} // namespace launches

/** Whether a program was started, and if not, why, where no shell says it. */
struct LaunchResult {
    bool started = false;
    /**
     * What could not be started and why ("Cannot start <path>: <reason>"), standing in for the
     * message a Windows shell shows itself; empty on Windows, whose shell shows its own.
     */
    std::string failure;
    /** The started program's process, to watch for its end; 0 where it is not known. */
    std::int64_t processId = 0;
    explicit operator bool() const { return started; }
};

/** Whether a process that launchProgram() started still runs; false also for 0. */
bool stillRunning(std::int64_t processId);

/**
 * When the running process `processId` started, in the system's own count: with the id it tells
 * a process from a later one given the same id. nullopt when no such process runs.
 */
std::optional<std::uint64_t> processStartTime(std::int64_t processId);
/**
 * The start (as processStartTime) of a process that may be a server this user started running
 * `program` (a file name): on POSIX their own, above 1, the leader of its own process group,
 * and running that program (the command line's program, or the script an interpreter runs);
 * on Windows a process whose program file has that name. nullopt for any other process.
 */
std::optional<std::uint64_t> serverStartTime(std::int64_t processId, std::string_view program);

/**
 * Ends the process at once, with the process group it leads, where it leads one; never the
 * system's first process nor a group it does not lead.
 */
void endProcess(std::int64_t processId);

/**
 * Starts the program found in the working directory, in a normal window, and returns at once
 * without waiting for it. `ownerWindow` is the parent window handle on Windows and unused
 * elsewhere.
 *
 * On Windows this is the shell's open operation. Elsewhere the program is looked for in the
 * working directory only (the name as given, else with ".exe" added or dropped); a Windows
 * program runs through Wine ($TARNWICK_WINE, else `wine` on PATH); the argument string is
 * split as Windows splits a command line and passed as argv, never through a shell.
 */
LaunchResult launchProgram(const LaunchRequest& request, void* ownerWindow = nullptr);

/**
 * Makes a relative $TARNWICK_WINE absolute against the current folder, so that it still names
 * the same program after the pickers have changed the folder. Called once at start-up.
 */
void pinWineProgram();

#ifndef _WIN32
/** Where the Wine program is looked for, to start a Windows program elsewhere than Windows. */
struct WinePlaces {
    std::string configured;         ///< $TARNWICK_WINE: only this, when set
    std::string path;               ///< $PATH, searched for `wine`, then `wine64`
    std::vector<std::string> fixed; ///< then these: Debian's wine64 alone has no `wine` command
    static WinePlaces current();
};
/** The Wine program to start Windows programs with; nullopt when there is none. */
std::optional<std::string> findWine(const WinePlaces& places);
/** Why `program` cannot start when findWine() found nothing, and how to fix it. */
std::string wineNeeded(const std::string& program, const WinePlaces& places);

/** What launchProgram() starts for a request, found as it finds it; nothing started. */
struct StartLine {
    std::vector<std::string> argv; ///< Wine first for a Windows program; empty: none found
    std::string directory;         ///< where it runs
    std::string winePrefix;        ///< the WINEPREFIX it runs with; empty: as Tarnwick's
    std::string failure;           ///< why nothing can be started, when argv is empty
};
StartLine startLine(const LaunchRequest& request);
#endif

/** Splits a command line as the Windows C runtime does: blanks separate, quotes group. */
std::vector<std::string> splitCommandLine(std::string_view line);

} // namespace core
