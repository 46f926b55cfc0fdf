#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace core {

/**
 * One open file of the platform. Every step is checked at once and a failure throws
 * FileError with the system's code; nothing is buffered, so a failed write is seen at once.
 */
class File final {
  public:
    /** Opens an existing file for reading. */
    static File openForReading(const std::string& path);
    /** Creates the file, or empties it when present; other programs may read it meanwhile. */
    static File createForWriting(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    /** Reads up to `size` bytes; returns how many were read, 0 at the end. */
    std::size_t read(char* buffer, std::size_t size);
    /** Writes all `size` bytes; fewer taken is "Disk full". */
    void write(const char* data, std::size_t size);
    void close();

  private:
    File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::string path_;
};

bool fileExists(const std::string& path);      ///< a file, not a directory
bool directoryExists(const std::string& path); ///< a directory
/** Creates one directory level; its parent must exist. */
void createDirectory(const std::string& path);
/** The process's current directory as the system gives it. */
std::string currentDirectory();
/** Whether the two paths name the same existing file. */
bool sameFile(const std::string& a, const std::string& b);
/**
 * Free bytes for an installation into `directory`: drive C: on Windows, elsewhere the file
 * system that holds the directory or its nearest existing parent; -1 when unknown.
 */
std::int64_t freeDiskSpace(const std::string& directory);
/** Removes a directory when it is empty; false when it is not removed. */
bool removeEmptyDirectory(const std::string& path);
/** Lets an installed program run (POSIX permission bits; nothing to do on Windows). */
void makeExecutable(const std::string& path);

} // namespace core
