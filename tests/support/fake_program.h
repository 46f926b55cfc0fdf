#pragma once

#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>

namespace testing_support {

/** What one start of a fake program recorded: its current directory and its arguments. */
struct RecordedStart {
    std::string workingDirectory;
    std::vector<std::string> args;
};

/**
 * A small script standing in for the game (or any started program): each start records its
 * current directory and argv into a folder of its own. With `blocking`, it then waits until
 * release() is called, so a test can see that the launcher did not wait for it.
 */
class FakeProgram {
public:
    FakeProgram(const fs::path& folder, const std::string& name, bool blocking = false)
        : program_(folder / name) {
        fs::create_directories(records_.path() / "starts");
        std::string script = "#!/bin/sh\n"
                             "rec='" + (records_.path() / "starts").string() + "'\n"
                             "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                             "> \"$rec/.$$\"\n"
                             "mv \"$rec/.$$\" \"$rec/start-$$\"\n";
        if (blocking) {
            ::mkfifo((records_.path() / "release").c_str(), 0600);
            script += "read x < '" + (records_.path() / "release").string() + "'\n"
                      "touch '" + (records_.path() / "finished").string() + "'\n";
        }
        writeBytes(program_, script);
        fs::permissions(program_, fs::perms::owner_all);
    }

    const fs::path& path() const { return program_; }

    /** The starts recorded so far. */
    std::vector<RecordedStart> starts() const {
        std::vector<RecordedStart> result;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(records_.path() / "starts"))
            if (entry.path().filename().string().rfind("start-", 0) == 0)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto lines = readLines(file);
            RecordedStart start;
            if (!lines.empty()) {
                start.workingDirectory = lines.front();
                start.args.assign(lines.begin() + 1, lines.end());
            }
            result.push_back(start);
        }
        return result;
    }

    /** Waits until `count` starts were recorded (ten seconds at most) and returns them. */
    std::vector<RecordedStart> waitForStarts(std::size_t count = 1) const {
        for (int i = 0; i < 1000 && starts().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return starts();
    }

    bool finished() const { return fs::exists(records_.path() / "finished"); }

    void release() const {
        std::ofstream(records_.path() / "release") << "go\n";
        waitForFile(records_.path() / "finished");
    }

private:
    TempDir records_;
    fs::path program_;
};

} // namespace testing_support
