#pragma once

#include "core/launch/launch.h"
#include "core/quake2/installation.h"
#include "core/quake2/packs.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * Recorded games (.dm2): what one holds, read by a bounded reader, and where an installation
 * keeps them. A demo is a sequence of blocks, each a 32-bit little-endian length and the
 * server's messages of one frame (a length of -1 ends it). The first blocks hold the server
 * data (protocol, game folder, the level's title) and the configuration strings, which name
 * the map and the players; each later block's frame number gives the length, ten a second.
 */
namespace core::quake2::demos {

/** The protocols read whole: the game's own, R1Q2's and Q2PRO's. */
inline constexpr int kProtocolGame = 34;
inline constexpr int kProtocolR1q2 = 35;
inline constexpr int kProtocolQ2pro = 36;
/** A block longer than this is damage: the engines write far shorter ones. */
inline constexpr std::uint32_t kMostBlockBytes = 1u << 18;
/** The blocks read for the server data and the configuration strings. */
inline constexpr int kMostHeadBlocks = 256;
/** The blocks walked for the length: some 11 days of frames. */
inline constexpr std::uint64_t kMostBlocks = 10'000'000;
/** The players named at most. */
inline constexpr std::size_t kMostPlayers = 256;

struct Demo {
    int protocol = 0;
    std::string game;  ///< the game folder it was recorded in; empty for baseq2
    std::string title; ///< the level's title ("The Edge")
    std::string map;   ///< from its world model, maps/<map>.bsp; empty when unread
    std::vector<std::string> players;
    std::optional<double> seconds; ///< from its first and last frames' numbers
    /** Recorded by a server (`serverrecord`): its frames carry no player's view, and the
     *  game's own client stops at the first (Yamagi's says "msglen > MAX_MSGLEN"). */
    bool serverRecording = false;
    std::string problem; ///< why not all of it could be read; empty when it could
};

/** Reads a demo of `size` bytes: its head, then only each block's length and its last frames. */
Demo readDemo(std::uint64_t size, const packs::ReadAt& readAt);
/** The same for a file on disk (a regular file; a FIFO is never waited on). */
Demo readDemo(const std::string& path);

/** What the list shows for a demo's protocol: empty for those read whole, else "protocol N". */
std::string protocolNote(const Demo& demo);

/** A demo file found: where, the game folder it lies in, its size and time. */
struct DemoFile {
    std::string path;
    std::string folder; ///< its demos folder
    std::string game;   ///< the game folder's name as it stands on disk ("baseq2", "eraser")
    std::uint64_t size = 0;
    std::int64_t modified = 0; ///< seconds since 1970
};

/** The demo files listed at most, and the largest file read (bigger ones are listed unread). */
inline constexpr std::size_t kMostDemoFiles = 10'000;
inline constexpr std::uint64_t kMostDemoBytes = std::uint64_t{16} << 30;

/**
 * The `.dm2` files (any letter case) in the `demos` folder of every game folder below each of
 * `roots` (the Quake 2 folder, the engine's home), each file once, within kMostDemoFiles.
 */
std::vector<DemoFile> findDemos(const std::vector<std::string>& roots);

/** A name in `folder` for a copy of `fileName` that overwrites nothing ("duel.dm2",
 *  "duel-2.dm2", ...). */
std::string freeNameIn(const std::string& folder, const std::string& fileName);

/**
 * How a demo is played: its engine started in the demo's game (`+set game <game>` where it is
 * not baseq2) with `+demomap <name>`, which the engine finds in the `demos` folder of a folder
 * it reads for that game. A demo that lies elsewhere, or whose name the console would not
 * take whole (a space, a `;` that would start a command of the file's choosing), is copied
 * first into the engine's home `demos` folder (the game folder's, for an engine without a
 * home) under a plain name that overwrites nothing.
 */
struct DemoPlay {
    std::string problem;  ///< why it cannot be played; empty when it can
    std::string copyFrom; ///< the file to copy first; empty: played where it lies
    std::string copyTo;
    LaunchRequest start;
};
DemoPlay demoPlay(const std::string& quake2Folder, const engines::Engine& engine,
                  const std::string& demoPath, const Demo& demo,
                  const engines::System& system = engines::System::current());

/**
 * The name a server's own recording gets (`serverrecord <name>`): its map, the date and the
 * time ("q2dm1-20270105-143000"), plain, so that the console takes it whole.
 */
std::string recordingName(const std::string& map, const std::tm& local);
/**
 * What a server's console line says of its recording: true when it started ("recording to
 * <file>."), false when it ended or could not start, nullopt when it says nothing of it.
 */
std::optional<bool> recordingSaid(std::string_view line);

/** The demo's game folder: its own, baseq2 for none; nullopt for a name no folder can have. */
std::optional<std::string> demoGame(const Demo& demo);

} // namespace core::quake2::demos
