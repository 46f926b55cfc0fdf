#pragma once

#include "core/launch/launch.h"

#include <string>
#include <vector>

/**
 * What one Run of a setup does, computed before anything is done: the folders it makes, the
 * files it writes with their bytes, and the program it then starts. Run carries the plan out
 * and the preview shows it, so the two cannot differ.
 */
namespace core::run_plan {

/** A file that Run writes whole. */
struct PlannedFile {
    std::string path;
    std::string bytes;
    /** A memo's text: a file that cannot be created is "Cannot create file <path>". */
    bool memo = false;
    /** It holds a password: on POSIX only its owner may read it. */
    bool secret = false;
    bool operator==(const PlannedFile&) const = default;
};

struct RunPlan {
    std::vector<std::string> folders; ///< made first: an engine's home game folder
    std::vector<PlannedFile> files;   ///< then written, in this order
    std::vector<std::string> removed; ///< removed before: an earlier join's password file
    LaunchRequest start;              ///< then started
    int serverPort = 0;               ///< the port the started game hosts on; 0: none
    bool dedicated = false;           ///< a dedicated server, which Tarnwick watches
    std::string rconPassword;         ///< the server's remote console password; empty: none
    bool operator==(const RunPlan&) const = default;
};

/** Makes the plan make `folder` first; none for an empty name or one it makes already. */
void makeFolder(RunPlan& plan, const std::string& folder);

/** A configuration file's bytes: each line followed by CR LF. */
std::string configBytes(const std::vector<std::string>& lines);

/** Makes the plan's folders and writes its files in order; the first failure throws. */
void writeFiles(const RunPlan& plan);

/** The arguments the started program gets, each whole, as they will be passed. */
std::vector<std::string> arguments(const LaunchRequest& start);

/**
 * The start as one line that can be pasted into a shell: into the folder, then the program
 * and its arguments. On Windows as cmd.exe takes it, the argument text as the shell gets it;
 * elsewhere for POSIX sh, each word quoted where it needs to be, with the program found as Run
 * finds it (through Wine for a Windows program), or why it cannot be started.
 */
std::string commandLine(const LaunchRequest& start);

} // namespace core::run_plan
