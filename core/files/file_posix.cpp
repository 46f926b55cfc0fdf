/*
 * Carries out the file steps on POSIX, replacing files whole instead of overwriting them.
 * createForWriting opens a temporary file beside the final one, write() fills it, and close()
 * syncs it and renames it into place; a File destroyed before that removes the temporary. An empty
 * temporary_ marks a File opened for reading, or one whose temporary is already dealt with, and a
 * handle of -1 one that is closed or moved from. Errors travel through errno, so each code is
 * taken before cleanup calls can change it. leftByEndedProcess tells whether the process behind a
 * leftover temporary is gone.
 */
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/temporary_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace core {

namespace {

bool parentExists(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part and lies in the current directory, which counts as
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
        // ENOENT alone does not tell which part is missing: for "/a/b.txt" the result is 2 when
        // the folder /a exists and 3 when it does not.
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
    case EFBIG: // the file may not grow: a short write as well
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
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked on the open file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throwLastFileError(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Both values end as code 5. The choice is kept in err because the close below may change
        // errno.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        errno = err;
        throwLastFileError(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd, path);
}

namespace {

// A name beside `target` that nothing holds yet; the exclusive create proves it.
std::string temporaryName(const std::string& target, unsigned attempt) {
    // Shared by all threads, so two writers of the same file in one process get different names.
    static std::atomic<unsigned> counter{0};
    const auto salt =
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // For "save.cfg" in process 812 the first name has the form "save.cfg.812-0-N.tmp", N being
    // below 1000000. The product may wrap, which is harmless for unsigned numbers.
    return target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string((salt ^ (attempt * 2654435761u)) % 1000000u) + ".tmp";
}

} // namespace

std::filesystem::path toPath(const std::string& text) {
    return text;
}

std::string pathText(const std::filesystem::path& path) {
    return path.string();
}

std::string followLinks(const std::string& file) {
    namespace fs = std::filesystem;
    fs::path path = file;
    // The limit of 40 hops ends a loop of links; the result is then still a link.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        // symlink_status looks at the link itself; a path that does not exist is no link and ends
        // the chain as its result.
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: "/etc/a" pointing to "b" leads to
        // "/etc/b".
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

File File::createForWriting(const std::string& path, Links links, bool ownerOnly) {
    // Resolved before the temporary is named, so both lie in the same folder and the rename stays
    // within it.
    const std::string target = links == Links::Follow ? followLinks(path) : path;
    // A file without any write permission is read-only for every user, as the read-only
    // attribute is on Windows; root would otherwise replace it anyway.
    struct stat old {};
    // lstat does not follow a link. With Links::Replace a link here skips the tests below, and the
    // rename in close() puts the new file in its place.
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists && !S_ISLNK(old.st_mode)) {
        // Set in advance, since throwLastFileError reads errno and the mode tests below make no
        // system call.
        errno = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) throwLastFileError(path);
        // A rename needs write access only to the folder, so the right to write the old file
        // itself has to be asked for.
        if (::access(target.c_str(), W_OK) != 0) throwLastFileError(path);
    }
    temporary_files::removeStale(target);
    for (unsigned attempt = 0;; ++attempt) {
        const std::string temporary = temporaryName(target, attempt);
        // O_EXCL fails on a name already taken, by a link as well. With ownerOnly the mode is 0600
        // from the first moment, not narrowed later.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   ownerOnly ? 0600 : 0666);
        if (fd < 0) {
            // Attempts 0 to 99 go on to another name; a clash at attempt 100 is thrown, as is any
            // other error at once.
            if (errno == EEXIST && attempt < 100) continue;
            throwLastFileError(path);
        }
        // The owner is set before the mode because a change of owner can clear the set-user-ID and
        // set-group-ID bits. A refused change of owner is ignored. With ownerOnly an old mode of
        // 0644 becomes 0600.
        if (exists && S_ISREG(old.st_mode)) {
            // The old file's owner (when we may) and permissions carry over to its replacement.
            [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
            ::fchmod(fd, old.st_mode & (ownerOnly ? 07700 : 07777));
        }
        return File(fd, target, temporary);
    }
}

File::File(File&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)) {
    // Both marks are needed: otherwise the old object's destructor would close the descriptor and
    // delete the temporary that the new owner is still writing.
    other.handle_ = -1;
    other.temporary_.clear();
}

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    // Does nothing after a finished close(), which empties temporary_; after an exception it
    // removes the half-written file.
    discardTemporary();
}

void File::discardTemporary() noexcept {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::size_t File::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throwLastFileError(path_);
    }
}

bool File::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
    while (size > 0) {
        // pread leaves the file position alone, so read() goes on where it was.
        const ssize_t n =
            ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // The end of the file before all bytes are read counts as failure; the buffer may then be
        // partly filled.
        if (n <= 0) return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::uint64_t File::size() const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) throwLastFileError(path_);
    return static_cast<std::uint64_t>(st.st_size);
}

void File::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwLastFileError(path_);
        }
        // Without this a write that takes nothing would repeat forever.
        if (n == 0) throw FileError(101);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::close() {
    const int fd = static_cast<int>(handle_);
    // Marked closed first, so the destructor does not close the number again when a step below
    // throws.
    handle_ = -1;
    if (temporary_.empty()) {
        if (::close(fd) != 0) throwLastFileError(path_);
        return;
    }
    // Written whole and on disk before it takes the old file's place.
    const bool written = ::fsync(fd) == 0;
    // Kept because the close may overwrite the errno of a failed fsync.
    const int err = errno;
    // The close stands first in the test so that it runs even when fsync failed.
    if (::close(fd) != 0 || !written) {
        if (!written) errno = err;
        // Taken before discardTemporary, whose unlink may change errno.
        const int code = lastFileErrorCode(path_);
        discardTemporary();
        throw FileError(code);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int code = lastFileErrorCode(path_);
        discardTemporary();
        throw FileError(code);
    }
    // The temporary name is gone after the rename, so the destructor must not try to remove it.
    temporary_.clear();
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to nothing counts as missing.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folderWritable(const std::string& folder) {
    const std::string probe = folder + "/.tarnwick-probe-" + std::to_string(::getpid());
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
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
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool sameFolderName(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    const auto normal = [](const std::string& path) -> std::optional<fs::path> {
        if (path.empty()) return std::nullopt;
        std::error_code ec;
        fs::path full = fs::absolute(path, ec);
        // Resolves links in the part that exists and tidies the rest by its text, so a folder not
        // yet made can be compared too.
        if (!ec) full = fs::weakly_canonical(full, ec);
        if (ec) return std::nullopt;
        // "/opt/game/" ends in an empty name and becomes "/opt/game"; "/" has no relative part and
        // stays.
        while (full.has_relative_path() && !full.has_filename())
            full = full.parent_path();
        return full;
    };
    const auto first = normal(a), second = normal(b);
    return first && second && *first == *second;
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
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

bool temporary_files::leftByEndedProcess(const std::string& path, unsigned long pid) {
    // Only a regular file owned by this user qualifies; a link is not followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const auto id = static_cast<pid_t>(pid);
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it does not,
    // while EPERM means it runs under another user. The cast back rejects a number too large for
    // pid_t, and 0 or less would address process groups.
    return id > 0 && static_cast<unsigned long>(id) == pid && id != ::getpid() &&
           ::kill(id, 0) != 0 && errno == ESRCH;
}

bool removeAtRestart(const std::string&) {
    return false; // a running program's file can be removed at once here
}

bool removeEmptyDirectory(const std::string& path) {
    return ::rmdir(path.c_str()) == 0;
}

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG: "Disk full"
}

void makeExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throwLastFileError(path);
    // Adds the three execute bits and keeps the rest: 0644 becomes 0755.
    if (::chmod(path.c_str(), st.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) != 0)
        throwLastFileError(path);
}

void makeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    // The folder being there decides, not ec. Code 3 stands for a reported failure, 5 for a path
    // that is no folder although none was reported.
    if (!directoryExists(path)) throw FileError(ec ? 3 : 5);
}

} // namespace core
