/*
 * Carries out the file steps with POSIX system calls, keeping the descriptor in a File where -1
 * means closed or moved from. The two open functions hand a descriptor to a File, which reads and
 * writes through it and closes it at the latest in its destructor. Failed steps go through
 * throwLastFileError, which reads errno, so errno must still belong to the failed call. The
 * yes-or-no queries return false instead of throwing.
 */
#include "errors.h"
#include "file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace core {

namespace {

bool parentExists(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part; it lies in the current directory, which counts as
    // existing.
    if (parent.empty()) return true;
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// errno mapped to the codes the Windows build reports, so both show the same texts.
int lastFileErrorCode(const std::string& path) {
    const int err = errno;
    switch (err) {
    case ENOENT:
        // ENOENT does not tell which part is missing: for "/a/b.txt" the result is 2 when the
        // folder /a exists and 3 when it does not.
        return parentExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case ENOSPC:
    case EDQUOT:
        return 101;
    case EEXIST:
        return 183;
    case EIO:
        return 1117; // ERROR_IO_DEVICE; errno 5 would read as "File access denied"
    default:
        return err;
    }
}

File File::openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwLastFileError(path);
    struct stat st {};
    // Opening a directory read-only succeeds on POSIX, so it is refused here rather than at the
    // first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself; EISDIR becomes code 5.
        errno = EISDIR;
        throwLastFileError(path);
    }
    return File(fd, path);
}

File File::createForWriting(const std::string& path) {
    // A file without any write permission is read-only for every user, as the read-only
    // attribute is on Windows; root would otherwise write it anyway.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        throwLastFileError(path);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwLastFileError(path);
    return File(fd, path);
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // Without this mark both objects would close the same descriptor.
    other.handle_ = -1;
}

File::~File() {
    // A close error is lost here; a writer that must know of it calls close() first.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t File::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throwLastFileError(path_);
    }
}

void File::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwLastFileError(path_);
        }
        if (n == 0) throw FileError(101);
        // The system may take only part: of 10 bytes with 4 taken, the next turn writes 6 from 4
        // bytes further on.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::close() {
    const int fd = static_cast<int>(handle_);
    // Cleared before the close, so the destructor does not close the number again when this
    // throws.
    handle_ = -1;
    if (::close(fd) != 0) throwLastFileError(path_);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) throwLastFileError(path);
}

std::string currentDirectory() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    return ec ? std::string() : dir.string();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Inode numbers are unique only within one device, so both must match; two hard links to one
    // file count as the same.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::int64_t freeDiskSpace(const std::string& directory) {
    std::error_code ec;
    std::filesystem::path probe = std::filesystem::absolute(directory, ec);
    if (ec) return -1;
    // Climbs to the nearest existing folder: "/opt/a/b" with only /opt present measures /opt. The
    // root is its own parent, hence the last test.
    while (!probe.empty() && !std::filesystem::exists(probe, ec) && probe != probe.root_path())
        probe = probe.parent_path();
    struct statvfs fs {};
    if (::statvfs(probe.c_str(), &fs) != 0) return -1;
    // Blocks open to ordinary users times the block unit: 1000 blocks of 4096 give 4096000 bytes.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

bool removeEmptyDirectory(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

void makeExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throwLastFileError(path);
    // Adds the three execute bits and keeps the rest: 0644 becomes 0755.
    if (::chmod(path.c_str(), st.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) != 0)
        throwLastFileError(path);
}

} // namespace core
