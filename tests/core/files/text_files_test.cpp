/*
 * Checks the file functions of core against real files and folders, comparing the bytes, error
 * texts and error codes that result. Tests that make files do so in a TempDir of their own, so
 * they share nothing on disk and can run in any order. A call that should fail is handed over as a
 * lambda to errorOf or fileErrorCodeOf, which turn its exception into a value to compare; the file
 * is then often read back to see that the failure left it alone. What needs POSIX limits, links,
 * modes or FIFOs stands in one block that Windows skips.
 */
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/temporary_files.h"
#include "core/files/text_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace core;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

/** The error a call throws, or "" when it throws none. */
template <typename F> std::string errorOf(F&& call) {
    // Only exceptions derived from std::exception become text; anything else leaves the helper and
    // fails the test.
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The code of the FileError a call throws, or 0 when it throws none. Another kind of exception is
// not caught, so it fails the test instead of passing for a code.
template <typename F> int fileErrorCodeOf(F&& call) {
    try {
        call();
    } catch (const FileError& e) {
        return e.code();
    }
    return 0;
}

// Replaces the whole mode instead of taking bits away: the file ends as 0444 on POSIX, whatever it
// was before.
void makeReadOnly(const std::filesystem::path& file) {
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
}

TEST(ErrorTexts, NameEachCodeAndNumberTheRest) {
    // The last two codes have no text of their own and show the fallback, which carries the
    // number.
    const std::pair<int, const char*> cases[] = {{2, "File not found"},
                                                 {3, "Invalid filename"},
                                                 {4, "Too many open files"},
                                                 {5, "File access denied"},
                                                 {100, "Read beyond end of file"},
                                                 {101, "Disk full"},
                                                 {106, "Invalid numeric input"},
                                                 {183, "I/O error 183"},
                                                 {32, "I/O error 32"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(fileErrorText(code), text) << code;
}

TEST(ErrorBox, AddsAFullStopUnlessTheTextEndsInOneOrBelowIt) {
    // The code of the last character decides: '/' is 47, one above '.' at 46, so it gets a full
    // stop, while the quote at 39 and the space at 32 get none. An empty text has no last
    // character and becomes a lone full stop.
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."},
        {"Done.", "Done."},
        {"Path /tmp/x/", "Path /tmp/x/."},
        {"Odd -", "Odd -"}, // '-' sorts below '.'
        {"Odd!", "Odd!"},   // so does '!'
        {"Space ", "Space "},
        {"Invalid data type for 'Directory'", "Invalid data type for 'Directory'"},
        {"a3", "a3."},
        {"", "."}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(errorBoxText(text), shown) << text;
}

TEST(TextFile, WritesEachLineWithCrLfAndNothingElse) {
    TempDir dir;
    const auto file = dir / "out.cfg";
    // If the old file were written over without being cut, its tail would follow the new lines.
    writeBytes(file, "old content that is longer than the new one\r\n");
    // The empty string must still give a line break, and the tab and the byte E9, which is not
    // valid UTF-8 by itself, must arrive unchanged.
    writeTextFile(file.string(), {"set a 1", "", "set\tb \xE9"});
    EXPECT_EQ(readBytes(file), "set a 1\r\n\r\nset\tb \xE9\r\n");
}

TEST(TextFile, MissingFolderIsInvalidFilename) {
    TempDir dir;
    // The folder baseq2 is never made: a write must report a missing parent, not create it.
    const auto path = (dir / "baseq2" / "tarnwick.cfg").string();
    EXPECT_EQ(errorOf([&] { writeTextFile(path, {"x"}); }), "Invalid filename");
    EXPECT_EQ(fileErrorCodeOf([&] { writeTextFile(path, {"x"}); }), 3);
}

TEST(TextFile, ReadOnlyFileIsAccessDeniedAndKeepsItsContent) {
    TempDir dir;
    const auto file = dir / "locked.cfg";
    writeBytes(file, "keep");
    makeReadOnly(file);
    EXPECT_EQ(errorOf([&] { writeTextFile(file.string(), {"x"}); }), "File access denied");
    // The refusal has to come before the old content is cut or replaced.
    EXPECT_EQ(readBytes(file), "keep");
}

TEST(TextFile, FolderInPlaceOfTheFileIsAccessDenied) {
    TempDir dir;
    std::filesystem::create_directory(dir / "server.cfg");
    EXPECT_EQ(fileErrorCodeOf([&] { writeTextFile((dir / "server.cfg").string(), {"x"}); }), 5);
}

TEST(TemporaryFiles, OnlyOurPatternForThatFileNamesItsWriter) {
    // A name matches when the file's own name is followed by a dot, the process id, a dash and a
    // number, perhaps a second dash and number, and then .tmp at the very end. The id 99999999999
    // is refused although a 64-bit unsigned long could hold it: it is beyond 32 bits, which end at
    // 4294967295.
    const struct {
        const char* entry;
        std::optional<unsigned long> writer;
    } cases[] = {
        {"tarnwick.cfg.4242-3-918273.tmp", 4242},
        {"tarnwick.cfg.4242-3.tmp", 4242}, // as Windows names them
        {"tarnwick.cfg.4242.tmp", std::nullopt},
        {"tarnwick.cfg.4242-3-.tmp", std::nullopt},
        {"tarnwick.cfg.x242-3-1.tmp", std::nullopt},
        {"tarnwick.cfg.4242-3-1.tmp.bak", std::nullopt},
        {"tarnwick.cfg.4242-3-1-2.tmp", std::nullopt},
        {"tarnwick.cfg.99999999999-3-1.tmp", std::nullopt},
        {"other.cfg.4242-3-1.tmp", std::nullopt},
        {"tarnwick.cfg", std::nullopt},
        {"xtarnwick.cfg.4242-3-1.tmp", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(temporary_files::writerOf(c.entry, "tarnwick.cfg"), c.writer) << c.entry;
}

/** A process id that was used and is now gone. */
unsigned long endedProcess() {
#ifdef _WIN32
    return 0xFFFFFFFCul; // never given to a process
#else
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // Until the parent has waited for it, an ended child stays in the process table and its id
    // still counts as existing.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
#endif
}

// A write killed half way leaves its temporary file; the next write of that file removes it,
// and nothing that a running process or another file owns.
TEST(TemporaryFiles, TheNextWriteRemovesThoseOfEndedProcessesOnly) {
    TempDir dir;
    const std::string ended = std::to_string(endedProcess());
#ifdef _WIN32
    const std::string running = std::to_string(::GetCurrentProcessId());
#else
    // The parent is a process other than the writer itself. Had it ended, the system would have
    // given this process another living parent.
    const std::string running = std::to_string(::getppid());
#endif
    // Both forms of name are tried, with the third number and without it.
    const std::vector<std::string> stale = {"tarnwick.cfg." + ended + "-0-123.tmp",
                                            "tarnwick.cfg." + ended + "-7.tmp"};
    // Each name breaks one condition for removal: its process still runs, it belongs to maps.txt,
    // it lacks the number after the process id, or it is no temporary file at all.
    const std::vector<std::string> kept = {"tarnwick.cfg." + running + "-1-5.tmp",
                                           "maps.txt." + ended + "-0-123.tmp",
                                           "tarnwick.cfg." + ended + ".tmp", "tarnwick.cfg.old"};
    for (const auto& name : stale)
        writeBytes(dir / name, "half");
    for (const auto& name : kept)
        writeBytes(dir / name, "keep");
    writeTextFile((dir / "tarnwick.cfg").string(), {"set a 1"});
    EXPECT_EQ(readBytes(dir / "tarnwick.cfg"), "set a 1\r\n");
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(readBytes(dir / name), "keep") << name;
}

#ifndef _WIN32 // a full disk for one process (RLIMIT_FSIZE), modes, links and FIFOs are POSIX's
/** Files may grow to `bytes` at most while it lives: a full disk, for this process alone. */
class FileSizeLimit {
  public:
    // The order matters: the signal is ignored before the limit is set, because by default SIGXFSZ
    // ends the process at the first write that goes too far. The limit holds for each file's size,
    // not for the sum of all files.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        // Only the soft limit is lowered. The hard one stays as it was, since a process without
        // privileges could not raise it again in the destructor.
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse, so that the limit is never in force while the signal has its old effect.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int);
};

std::vector<std::string> lines(std::size_t count, const std::string& line) {
    return std::vector<std::string>(count, line);
}

/** What the folder holds besides `keep`: a failed write must leave nothing behind. */
std::vector<std::string> leftovers(const std::filesystem::path& dir, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    return names;
}

TEST(TextFile, FullDiskIsDiskFullAndKeepsTheOldFileWhole) {
    TempDir dir;
    const auto cycle = dir / "maps.txt";
    const std::string old(2100, 'o');
    writeBytes(cycle, old);
    {
        FileSizeLimit full(4096);
        // Each line takes 12 bytes with its CR LF, so 1000 lines need 12000 bytes, well past the
        // 4096 allowed.
        EXPECT_EQ(errorOf([&] { writeTextFile(cycle.string(), lines(1000, "q2dm1 long")); }),
                  "Disk full");
        // The copy of 2100 bytes fits under the limit and succeeds, so the code 101 comes from the
        // write after it.
        EXPECT_EQ(fileErrorCodeOf([&] {
                      copyFile(cycle.string(), (dir / "big").string());
                      writeTextFile(cycle.string(), lines(1000, "q2dm1 long"));
                  }),
                  101);
        // A full disk is reported without the file's name, unlike a memo file that cannot be
        // created.
        EXPECT_EQ(errorOf([&] { saveMemoFile(cycle.string(), std::string(14000, 'n')); }),
                  "Disk full");
    }
    EXPECT_EQ(readBytes(cycle), old);
    // This file was made on purpose by the copy above, so it goes before the folder is searched
    // for leftovers.
    std::filesystem::remove(dir / "big");
    EXPECT_EQ(leftovers(dir.path(), "maps.txt"), std::vector<std::string>{});
}

TEST(TextFile, FullDiskLeavesNoNewFile) {
    TempDir dir;
    {
        // With a limit of 0 an empty file can still be created, but its first byte cannot be
        // written, so the failed write may have something to clear away.
        FileSizeLimit full(0);
        EXPECT_EQ(errorOf([&] { writeTextFile((dir / "tarnwick.cfg").string(), {"set a 1"}); }),
                  "Disk full");
    }
    // No entry has an empty name, so whatever the folder holds is counted.
    EXPECT_EQ(leftovers(dir.path(), ""), std::vector<std::string>{});
}

TEST(TextFile, KeepsTheModeAndWritesThroughALink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    writeBytes(dir / "real" / "server.cfg", "old");
    // A new file commonly gets 0644 (umask 022), so a replacement that did not take over the old
    // mode would show.
    std::filesystem::permissions(dir / "real" / "server.cfg", std::filesystem::perms(0640));
    // The link's relative target is resolved from the folder that holds the link, not from the
    // working directory.
    std::filesystem::create_symlink("real/server.cfg", dir / "server.cfg");
    writeTextFile((dir / "server.cfg").string(), {"set a 1"});
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "server.cfg"));
    EXPECT_EQ(readBytes(dir / "real" / "server.cfg"), "set a 1\r\n");
    EXPECT_EQ(std::filesystem::status(dir / "real" / "server.cfg").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(leftovers(dir / "real", "server.cfg"), std::vector<std::string>{});
}

TEST(CopyFile, ReplacingALinkLeavesItsTargetAlone) {
    TempDir dir;
    writeBytes(dir / "source", "program");
    writeBytes(dir / "victim", "keep");
    // One link leads to an existing file and the other to nothing; writing through them would
    // change the first target and create the second.
    std::filesystem::create_symlink(dir / "victim", dir / "planted");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    copyFile((dir / "source").string(), (dir / "planted").string(), Links::Replace);
    copyFile((dir / "source").string(), (dir / "dangling").string(), Links::Replace);
    EXPECT_EQ(readBytes(dir / "victim"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    for (const char* name : {"planted", "dangling"}) {
        // Reading follows links, so the right bytes prove little until the entry is known to be a
        // file of its own.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(readBytes(dir / name), "program") << name;
    }
}

TEST(ReadFile, AFifoOrADeviceIsRefusedWithoutWaiting) {
    TempDir dir;
    // Opening a FIFO to read normally waits for a writer. None ever comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pak0.pak").c_str(), 0644), 0);
    EXPECT_EQ(fileErrorCodeOf([&] { File::openForReading((dir / "pak0.pak").string()); }), 5);
    // This device never reaches an end, so reading it whole would not finish.
    EXPECT_EQ(fileErrorCodeOf([&] { File::openForReading("/dev/zero"); }), 5);
    EXPECT_EQ(errorOf([&] { loadMemoFile((dir / "pak0.pak").string()); }),
              "Cannot open file " + (dir / "pak0.pak").string());
}
#endif

TEST(CreateDirectory, ExistingFolderIsError183AndMissingParentInvalidFilename) {
    TempDir dir;
    EXPECT_EQ(errorOf([&] { createDirectory(dir.str()); }), "I/O error 183");
    // Just the last folder of a path is made. This must run before the next call makes "a", or it
    // would succeed.
    EXPECT_EQ(fileErrorCodeOf([&] { createDirectory((dir / "a" / "b").string()); }), 3);
    createDirectory((dir / "a").string());
    EXPECT_TRUE(directoryExists((dir / "a").string()));
}

TEST(CopyFile, CopiesEveryByteWhateverTheLength) {
    TempDir dir;
    // The lengths lie on both sides of 4096 and of one multiple of it (the last is 12293), where a
    // copy made in blocks could lose or repeat bytes. Length 0 must still give a file.
    for (std::size_t length : {0u, 1u, 4095u, 4096u, 4097u, 3 * 4096u + 5}) {
        std::string bytes;
        // As 7 is odd, the pattern passes through all 256 byte values before it repeats (3, 10, 17
        // and so on), so NUL, CR and LF are among them and a text-mode conversion would be
        // noticed.
        for (std::size_t i = 0; i < length; ++i)
            bytes += static_cast<char>((i * 7 + 3) % 256);
        writeBytes(dir / "source", bytes);
        // These 16 bytes are longer than the first two sources, so a target that is not cut would
        // keep some of them.
        writeBytes(dir / "target", "previous content");
        copyFile((dir / "source").string(), (dir / "target").string());
        EXPECT_EQ(readBytes(dir / "target"), bytes) << length << " bytes";
    }
}

TEST(CopyFile, MissingSourceLeavesTheTargetUntouched) {
    TempDir dir;
    writeBytes(dir / "bots.cfg", "untouched");
    EXPECT_EQ(errorOf([&] { copyFile((dir / "bots.twk").string(), (dir / "bots.cfg").string()); }),
              "File not found");
    // The target may be opened for writing only once the source is known to open; otherwise it
    // would be left empty.
    EXPECT_EQ(readBytes(dir / "bots.cfg"), "untouched");
}

TEST(CopyFile, ReadOnlySourceIsCopiedAndReadOnlyTargetRefused) {
    TempDir dir;
    writeBytes(dir / "source", "bots\n");
    makeReadOnly(dir / "source");
    copyFile((dir / "source").string(), (dir / "copy").string());
    EXPECT_EQ(readBytes(dir / "copy"), "bots\n");
    // The mode is set here outright, so the test does not depend on whether a copy takes over its
    // source's mode.
    makeReadOnly(dir / "copy");
    EXPECT_EQ(
        fileErrorCodeOf([&] { copyFile((dir / "source").string(), (dir / "copy").string()); }), 5);
}

TEST(LineBreaks, LoneCrAndLoneLfBecomeCrLf) {
    // Only CR followed by LF is a pair: "\n\r" is two breaks, and in "a\r\r\nb" the first CR
    // stands alone while the second belongs to the LF.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},      {"a\rb\r", "a\r\nb\r\n"},   {"a\r\nb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},          {"a\r\r\nb", "a\r\n\r\nb"}, {"", ""},
        {"\xE9\xFF\n", "\xE9\xFF\r\n"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeLineBreaks(in), out);
}

TEST(Memo, LoadNormalisesAndSaveKeepsEveryByte) {
    TempDir dir;
    writeBytes(dir / "maps.txt", "q2dm1\nq2dm2\r\xE9");
    EXPECT_EQ(loadMemoFile((dir / "maps.txt").string()), "q2dm1\r\nq2dm2\r\n\xE9");
    // Unlike writeTextFile, saving adds no break after the last line.
    saveMemoFile((dir / "out.txt").string(), "A\r\nB");
    EXPECT_EQ(readBytes(dir / "out.txt"), "A\r\nB");
    // An empty memo must empty the file, not leave "A" and "B" in it.
    saveMemoFile((dir / "out.txt").string(), "");
    EXPECT_EQ(readBytes(dir / "out.txt"), "");
}

TEST(Memo, FailuresNameTheFile) {
    TempDir dir;
    const auto missing = (dir / "maplist.ini").string();
    EXPECT_EQ(errorOf([&] { loadMemoFile(missing); }), "Cannot open file " + missing);
    // The folder "gone" does not exist, so it is the creation that fails.
    const auto nowhere = (dir / "gone" / "maps.txt").string();
    EXPECT_EQ(errorOf([&] { saveMemoFile(nowhere, "x"); }), "Cannot create file " + nowhere);
}

} // namespace

namespace {

TEST(FreeSpace, MeasuresDriveCOnWindowsAndTheFolderFileSystemElsewhere) {
    TempDir dir;
    // Neither folder of this path exists, yet a size is expected: it can be asked for before the
    // folders are made.
    const std::int64_t free = freeDiskSpace((dir / "not-yet" / "made").string());
    EXPECT_GT(free, 0);
#ifdef _WIN32
    // Whatever drive the folder is on, drive C: is measured.
    const std::int64_t elsewhere = freeDiskSpace("Q:\\Games\\Tarnwick");
    EXPECT_LT(std::llabs(elsewhere - free), 64LL << 20);
#else
    // Compared with what an ordinary user may still fill, which can be less than all free blocks.
    // Other programs may write between the two measurements, so 64 MiB (67108864 bytes) of
    // difference is allowed.
    const auto space = std::filesystem::space(dir.path());
    EXPECT_LT(std::llabs(static_cast<long long>(space.available) - free), 64LL << 20);
#endif
}

} // namespace
