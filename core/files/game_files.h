#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core::files {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
/** The deathmatch file is written as "Tarnwick.cfg" and executed as "tarnwick.cfg". */
inline constexpr std::string_view kDeathmatchConfig = "baseq2\\Tarnwick.cfg";
#else
inline constexpr char kSeparator = '/';
/** File names are case-sensitive here: the name the game is told to execute. */
inline constexpr std::string_view kDeathmatchConfig = "baseq2/tarnwick.cfg";
#endif
inline constexpr std::string_view kEraserConfig = "tarnwick.cfg";
inline constexpr std::string_view kMapsTxt = "maps.txt";
inline constexpr std::string_view kBotsCfg = "bots.cfg";
inline constexpr std::string_view kBotsBackup = "bots.twk";
inline constexpr std::string_view kBots600 = "bots_600.cfg";
inline constexpr std::string_view kServerCfg = "server.cfg";
inline constexpr std::string_view kCtcIni = "ctc.ini";
inline constexpr std::string_view kMapListIni = "maplist.ini";

/**
 * A file addressed as a directory's text, one separator and a name: no separator is added or
 * removed, so a drive root gives two in a row, which the file system reads as one.
 */
inline std::string inDirectory(const std::string& directory, std::string_view name) {
    return directory + kSeparator + std::string(name);
}

/**
 * The subfolder of `folder` named `name` in any letter case (the game finds its folders so),
 * as `folder`, a separator and the name as it stands on disk; nullopt when there is none.
 */
std::optional<std::string> subfolderNoCase(const std::string& folder, std::string_view name);

/** A folder is a Quake 2 folder when it holds the game's program. */
bool holdsQuake2(const std::string& folder);

} // namespace core::files
