#pragma once

#include "core/launch/launch.h"
#include "temp_dir.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace testing_support {

/** What one start of a fake program recorded. */
struct RecordedStart {
    std::string workingDirectory;
    std::vector<std::string> args; ///< the arguments, without the program itself
    std::string commandLine;       ///< Windows: the command line as the program received it
    std::string winePrefix;        ///< POSIX: $WINEPREFIX as the program saw it; empty if unset
};

/** What a fake program does once it has recorded its start. */
enum class Behaviour {
    Ends,   ///< ends at once
    Blocks, ///< waits until release() is called, so a test can see nobody waited for it
    /**
     * A dedicated server's console: prints its start lines, then answers each line of its
     * standard input (`status` with a map line, `quit` by ending with status 0, `hang` by
     * ignoring `quit` from then on, anything else as an unknown command).
     */
    Serves,
    Fails, ///< a server that cannot load its map: prints why and ends with status 1
};

/**
 * A program standing in for the game (or any started program): each start records its current
 * directory and its arguments, in a folder of the test's, also when a copy of it is started,
 * then behaves as told. On POSIX it is a small script; on Windows a copy of the test program
 * fake_game.exe that lies beside the test, with the records folder appended after its image.
 */
class FakeProgram {
  public:
    FakeProgram(const fs::path& folder, const std::string& name,
                Behaviour behaviour = Behaviour::Ends)
        : program_(folder / name) {
        records_ = recordsDir_.path();
        const bool blocking = behaviour == Behaviour::Blocks;
#ifdef _WIN32
        char self[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        writeBytes(program_, readBytes(fs::path(self).parent_path() / "fake_game.exe") +
                                 "\n#records:" + records_.string() + "\n");
        if (blocking) writeBytes(records_ / "block", "");
        if (behaviour == Behaviour::Serves) writeBytes(records_ / "serve", "");
        if (behaviour == Behaviour::Fails) writeBytes(records_ / "fail", "");
#else
        std::string script = "#!/bin/sh\n"
                             "rec='" +
                             records_.string() +
                             "'\n"
                             "{ pwd -P; printf '%s\\n' \"${WINEPREFIX-}\"; "
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                             "> \"$rec/.$$\"\n"
                             "mv \"$rec/.$$\" \"$rec/start-$$\"\n";
        if (blocking) {
            ::mkfifo((records_ / "release").c_str(), 0600);
            script += "read x < '" + (records_ / "release").string() +
                      "'\n"
                      "touch '" +
                      (records_ / "finished").string() + "'\n";
        }
        if (behaviour == Behaviour::Serves)
            script +=
                "echo 'Fake dedicated server 1.0'\n"
                "echo \"Started with: $*\"\n"
                "stubborn=\n"
                "while IFS= read -r line; do\n"
                "  case \"$line\" in\n"
                "    status) echo 'map              : q2dm1' ;;\n"
                "    hang) stubborn=1 ;;\n"
                "    serverrecord\\ *) echo \"recording to demos/${line#serverrecord }.dm2.\" ;;\n"
                "    serverstop) echo 'Recording completed.' ;;\n"
                "    echo\\ *) printf '%s\\n' \"${line#echo }\" ;;\n"
                "    quit) [ -n \"$stubborn\" ] || { echo 'Server quit'; touch "
                "\"$rec/finished\"; exit 0; } ;;\n"
                "    *) echo \"Unknown command \\\"$line\\\"\" ;;\n"
                "  esac\n"
                "done\n";
        if (behaviour == Behaviour::Fails)
            script += "echo 'ERROR: Couldn'\\''t load maps/q2dm1.bsp' >&2\nexit 1\n";
        writeBytes(program_, script);
        fs::permissions(program_, fs::perms::owner_all);
#endif
    }

    const fs::path& path() const {
        return program_;
    }

    /** The starts recorded so far. */
    std::vector<RecordedStart> starts() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(records_))
            if (entry.path().filename().string().rfind("start-", 0) == 0)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<RecordedStart> result;
        for (const auto& file : files)
            result.push_back(parse(readRecord(file)));
        return result;
    }

    /** Waits until `count` starts were recorded (ten seconds at most) and returns them. */
    std::vector<RecordedStart> waitForStarts(std::size_t count = 1) const {
        for (int i = 0; i < 1000 && starts().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return starts();
    }

    bool finished() const {
        return fs::exists(records_ / "finished");
    }

    void release() const {
#ifdef _WIN32
        writeBytes(records_ / "release", "");
#else
        std::ofstream(records_ / "release") << "go\n";
#endif
        waitForFile(records_ / "finished");
    }

  private:
    // A record is never empty once in place, but Windows may refuse to open it for a moment
    // while the rename that put it there still holds it.
    static std::vector<std::string> readRecord(const fs::path& file) {
        std::vector<std::string> lines = readLines(file);
        for (int i = 0; i < 100 && lines.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = readLines(file);
        }
        return lines;
    }
    static RecordedStart parse(std::vector<std::string> lines) {
        for (auto& line : lines)
            if (!line.empty() && line.back() == '\r') line.pop_back();
        RecordedStart start;
        if (lines.empty()) return start;
        start.workingDirectory = lines.front();
#ifdef _WIN32
        start.commandLine = lines.size() > 1 ? lines[1] : "";
        start.args = core::splitCommandLine(start.commandLine);
        if (!start.args.empty()) start.args.erase(start.args.begin());
#else
        if (lines.size() > 1) start.winePrefix = lines[1];
        if (lines.size() > 2) start.args.assign(lines.begin() + 2, lines.end());
#endif
        return start;
    }

    TempDir recordsDir_;
    fs::path records_;
    fs::path program_;
};

/** Whether a recorded working directory is the folder. */
inline bool sameFolder(const std::string& recorded, const fs::path& folder) {
    std::error_code ec;
    return fs::equivalent(recorded, folder, ec);
}

} // namespace testing_support
