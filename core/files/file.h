#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace core {

/** What writing a file does with a symbolic link at its path. */
enum class Links {
    Follow,  ///< write the file the link names, so a linked file stays linked
    Replace, ///< put the file in place of the link; the link's target is never touched
};

/**
 * One open file of the platform. Every step is checked at once and a failure throws
 * FileError with the system's code; nothing is buffered, so a failed write is seen at once.
 */
class File final {
  public:
    /** Opens an existing regular file for reading; a FIFO or device is refused, never waited on. */
    static File openForReading(const std::string& path);
    /**
     * Starts writing the file whole: the bytes go to a new temporary file beside it, created
     * exclusively (never through a link planted under its name), and close() renames it over
     * the old file, keeping the old file's permissions. Until then the old file stays as it
     * was, so a failed write (a full disk) loses nothing; a file never closed is removed. A
     * folder, a read-only file or a file we may not write is refused as "File access denied".
     * With `ownerOnly` (a file holding a password) other users get no access to it on POSIX.
     */
    static File createForWriting(const std::string& path, Links links = Links::Follow,
                                 bool ownerOnly = false);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    /** Reads up to `size` bytes; returns how many were read, 0 at the end. */
    std::size_t read(char* buffer, std::size_t size);
    /** Reads exactly `size` bytes at `offset`; false when they cannot all be read. */
    bool readAt(std::uint64_t offset, char* buffer, std::size_t size);
    /** The open file's size in bytes. */
    std::uint64_t size() const;
    /** Writes all `size` bytes; fewer taken is "Disk full". */
    void write(const char* data, std::size_t size);
    /** Closes the file; a file being written is flushed to disk and renamed into place. */
    void close();

  private:
    File(std::intptr_t handle, std::string path, std::string temporary = {})
        : handle_(handle), path_(std::move(path)), temporary_(std::move(temporary)) {}
    void discardTemporary() noexcept;
    std::intptr_t handle_;
    std::string path_;      ///< the file as named; for a written file, its final place
    std::string temporary_; ///< where a written file's bytes go until close(); else empty
};

/**
 * A path as core speaks it, and back: on Windows the bytes of the ANSI code page, which the
 * system's "A" calls take (std::filesystem's narrow forms there are Latin-1 in and UTF-8 out,
 * so a name such as "Spiele-\xc4" would not survive them); elsewhere the bytes themselves. A
 * character outside the code page becomes "?".
 */
std::filesystem::path toPath(const std::string& text);
std::string pathText(const std::filesystem::path& path);

bool fileExists(const std::string& path);      ///< a file, not a directory
bool directoryExists(const std::string& path); ///< a directory
/**
 * The file that a chain of symbolic links at `path` ends at, which need not exist yet (the
 * path itself on Windows). A loop ends on a link, which an exclusive create then refuses.
 */
std::string followLinks(const std::string& path);
/**
 * Whether this process may create files in the folder: a file is made there and removed,
 * which answers for access lists, read-only file systems and immutable folders alike.
 */
bool folderWritable(const std::string& folder);
/** Creates one directory level; its parent must exist. */
void createDirectory(const std::string& path);
/** Creates a folder and every missing folder above it; a failure throws FileError. */
void makeFolders(const std::string& path);
/** The process's current directory as the system gives it. */
std::string currentDirectory();
/** Whether the two paths name the same existing file. */
bool sameFile(const std::string& a, const std::string& b);
/**
 * Whether two paths name the same folder as the platform compares folder names: made absolute,
 * with "." and ".." and trailing separators gone; on Windows without regard to case, elsewhere
 * with links resolved. Never by file identity, which a hard-linked file shares with another
 * folder's.
 */
bool sameFolderName(const std::string& a, const std::string& b);
/**
 * Free bytes for an installation into `directory`: drive C: on Windows, elsewhere the file
 * system that holds the directory or its nearest existing parent; -1 when unknown.
 */
std::int64_t freeDiskSpace(const std::string& directory);
/** Removes a directory when it is empty; false when it is not removed. */
bool removeEmptyDirectory(const std::string& path);
/**
 * Has the system remove a file, or an empty folder, when it next restarts (Windows, where a
 * running program cannot remove itself); false where that cannot be done or is not needed.
 */
bool removeAtRestart(const std::string& path);
/**
 * Lets a write beyond the file size limit (a quota, a container's limit) fail as a full disk
 * does, instead of ending the program by SIGXFSZ. Called once at start by every program.
 */
void ignoreFileSizeSignal();
/** Lets an installed program run (POSIX permission bits; nothing to do on Windows). */
void makeExecutable(const std::string& path);

} // namespace core
