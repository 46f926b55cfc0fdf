/*
 * Collects the folders of a Run plan, carries out its file changes, and turns its start into text.
 * makeFolder fills the list that writeFiles later works through, before it removes old files and
 * writes new ones. No program is started here: arguments and commandLine only read a
 * LaunchRequest. The line's form depends on the platform, as cmd.exe and POSIX sh quote
 * differently.
 */
#include "core/launch/run_plan.h"

#include <filesystem>

#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/text_files.h"

#include <algorithm>

namespace core::run_plan {

namespace {

#ifndef _WIN32
// A word as POSIX sh reads it back: bare when it is made of plain characters, else in single
// quotes, a single quote written as '\''.
std::string shellWord(const std::string& word) {
    // An empty word is not plain: it must come out as '' or it would vanish from the line.
    const bool plain = !word.empty() &&
                       word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789+-_./:=@,%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
#endif

#ifdef _WIN32
// A folder or program as cmd.exe reads it: in double quotes when it holds a blank.
std::string windowsWord(const std::string& word) {
    return word.find_first_of(" \t&()^") == std::string::npos ? word : "\"" + word + "\"";
}
#endif

} // namespace

std::string configBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

void makeFolder(RunPlan& plan, const std::string& folder) {
    if (!folder.empty() &&
        std::find(plan.folders.begin(), plan.folders.end(), folder) == plan.folders.end())
        plan.folders.push_back(folder);
}

void writeFiles(const RunPlan& plan) {
    for (const std::string& folder : plan.folders)
        makeFolders(folder);
    // Removal comes before writing, so a path in both lists ends up with its new file.
    for (const std::string& path : plan.removed) {
        std::error_code ec;
        // The link itself is examined, not its target, so a symbolic link or a folder here stays.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            std::filesystem::remove(path, ec);
    }
    for (const PlannedFile& file : plan.files) {
        if (file.memo) {
            saveMemoFile(file.path, file.bytes);
            continue;
        }
        File written = File::createForWriting(file.path, Links::Follow, file.secret);
        written.write(file.bytes.data(), file.bytes.size());
        written.close();
    }
}

std::vector<std::string> arguments(const LaunchRequest& start) {
    // Leading arguments are taken unsplit, so a folder name with blanks stays one argument.
    std::vector<std::string> all = start.leadingArguments;
    for (std::string& argument : splitCommandLine(start.arguments))
        all.push_back(std::move(argument));
    return all;
}

std::string commandLine(const LaunchRequest& start) {
#ifdef _WIN32
    // The shell gets the program's name and the argument text as they stand.
    std::string line =
        "cd /d " + windowsWord(start.workingDirectory) + " && " + windowsWord(start.program);
    for (const std::string& argument : start.leadingArguments)
        line += " " + windowsWord(argument);
    return start.arguments.empty() ? line : line + " " + start.arguments;
#else
    const StartLine found = startLine(start);
    if (found.argv.empty()) return found.failure;
    std::string line = "cd " + shellWord(found.directory) + " &&";
    // Only the value is quoted: with its name in quotes, sh would not see an assignment.
    if (!found.winePrefix.empty()) line += " WINEPREFIX=" + shellWord(found.winePrefix);
    for (const std::string& word : found.argv)
        line += " " + shellWord(word);
    return line;
#endif
}

} // namespace core::run_plan
