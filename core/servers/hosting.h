#pragma once

#include "core/launch/run_plan.h"
#include "core/quake2/engines.h"
#include "core/servers/address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
 * A server the player hosts: its port, name and password, and whether it announces itself to
 * the master servers. At their defaults nothing of a Run changes.
 */
namespace core::servers {

/** The master servers a public server announces itself to when the player named none. */
std::vector<std::string> defaultMasters();

struct Hosting {
    int port = kDefaultServerPort;
    std::string hostname; ///< empty: the game's own
    std::string password; ///< empty: none
    bool announce = false;
    std::vector<std::string> masters = defaultMasters(); ///< when announcing
};

/** The longest server name or password the game keeps in its settings. */
constexpr std::size_t kMostSettingLength = 63;

/**
 * Why `text` cannot be the server's `what` ("name", "password") in the executed file, or empty
 * when it can: quotes, semicolons, backslashes and line breaks would end the line and run
 * console commands, or break the settings the server reports.
 */
std::string settingProblem(std::string_view what, std::string_view text);

/** A port typed by the player: a whole number from 1 to 65535; anything else throws Error. */
int readPort(std::string_view text);

/** The lines the executed file gets before its `map` line; none at the defaults. */
std::vector<std::string> configLines(const Hosting& hosting);

/** The port as an engine of `kind` takes it on its command line; empty at the default port. */
std::string portArguments(engines::Kind kind, int port);

/**
 * Makes a Run host as `hosting` says, with `engine`: the executed file (the plan's first) gets
 * configLines(), the start its port, and the plan names the port and whether the start is a
 * dedicated server that Tarnwick watches. Throws Error for a name or password it cannot take.
 * The lines go before the file's `map` line, since a server runs nothing after it until its
 * first player has entered.
 */
void host(run_plan::RunPlan& plan, const Hosting& hosting, const engines::Engine& engine);

/** A new remote console password: 16 letters and digits from the system's random source. */
std::string randomRconPassword();
/**
 * Gives the server that `plan` starts a remote console, so that Tarnwick can always reach it:
 * `set rcon_password` in its executed file (the plan's first) before the map line, which makes
 * that file its owner's alone.
 */
void giveRemoteConsole(run_plan::RunPlan& plan, const std::string& password);

/** Whether a start runs a dedicated server: a dedicated engine, or `+set dedicated 1`. */
/**
 * A remote console password the player gave in extra arguments (`+set rcon_password <v>`, the
 * last such): the password, and the text without those words, which is what a preset keeps.
 * No password: the text as it stands.
 */
struct ExtraRconPassword {
    std::optional<std::string> password;
    std::string withoutIt;
};
ExtraRconPassword extraRconPassword(std::string_view extraArguments);

bool startsDedicatedServer(const engines::Engine& engine, const LaunchRequest& start);

/**
 * How the Quake 2 folder's own program joins the server at `address` ("host:port"), playing
 * `game` ("baseq2", "eraser", "ctc"), as a spectator when `spectator`, having executed
 * `execFile` (the join's passwords) when one is named; engines::gameStart() makes it another
 * engine's start. The client's own server socket takes a port the system chooses
 * (`+set port 0`), so that it never shares a port with a server on this computer.
 */
LaunchRequest joinStart(const std::string& quake2Folder, std::string_view game,
                        const std::string& address, const std::string& execFile = {},
                        bool spectator = false);

} // namespace core::servers
