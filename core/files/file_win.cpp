/*
 * Carries out the file steps on Windows, replacing files whole instead of overwriting them.
 * createForWriting opens a temporary file beside the final one, write() fills it, and close()
 * flushes it and moves it over the old file; a File destroyed before that deletes the temporary.
 * An empty temporary_ marks a File opened for reading, or one whose temporary is already dealt
 * with, and INVALID_HANDLE_VALUE one that is closed or moved from. Failure codes come from
 * GetLastError and are saved before cleanup calls can replace them. toPath and pathText convert
 * between code page bytes and the wide paths of std::filesystem.
 */
#include "core/errors.h"
#include "core/files/file.h"
#include "core/files/temporary_files.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace core {

int lastFileErrorCode(const std::string&) {
    return static_cast<int>(::GetLastError());
}

namespace {
HANDLE asHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
std::intptr_t fromHandle(HANDLE h) {
    return reinterpret_cast<std::intptr_t>(h);
}
} // namespace

File File::openForReading(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastFileError(path);
    // The error is set after CloseHandle, which could replace it, and shows as "File access
    // denied".
    if (::GetFileType(h) != FILE_TYPE_DISK) { // a pipe or a device is no file to read
        ::CloseHandle(h);
        ::SetLastError(ERROR_ACCESS_DENIED);
        throwLastFileError(path);
    }
    return File(fromHandle(h), path);
}

std::filesystem::path toPath(const std::string& text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures and the second fills. The length is given outright, so no
    // closing zero is counted or written.
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

std::string pathText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    // As in toPath, a length of 0 would be an error for the conversion call.
    if (wide.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    // No best fit: a character the code page lacks must not turn into another (a backslash).
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          text.data(), length, nullptr, nullptr);
    return text;
}

std::string followLinks(const std::string& path) {
    return path; // links are rare on Windows, and the shell resolves its own
}

File File::createForWriting(const std::string& path, Links, bool) {
    // Replacing a file ignores its read-only attribute; the explicit test keeps the refusal,
    // also where the Windows API runs with the rights of a Unix root (Wine).
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    // A folder is refused here too, before a temporary is made beside it; both cases give code 5.
    if (attrs != INVALID_FILE_ATTRIBUTES &&
        (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        throwLastFileError(path);
    }
    temporary_files::removeStale(path);
    // Kept across calls, so the names in one process go on counting: "save.cfg.812-0.tmp", then
    // "save.cfg.812-1.tmp".
    static unsigned counter = 0;
    for (unsigned attempt = 0;; ++attempt) {
        const std::string temporary = path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                                      std::to_string(counter++) + ".tmp";
        // CREATE_NEW fails when the name is taken, so a file already there is not emptied.
        HANDLE h = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return File(fromHandle(h), path, temporary);
        // Only a taken name is worth another number. Attempts 0 to 100 make at most 101 tries; any
        // other error is thrown at once.
        if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100) throwLastFileError(path);
    }
}

File::File(File&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)) {
    // Both marks are needed: otherwise the old object's destructor would close the handle and
    // delete the temporary that the new owner is still writing.
    other.handle_ = fromHandle(INVALID_HANDLE_VALUE);
    other.temporary_.clear();
}

File::~File() {
    // The handle is closed before the delete, because a file opened without delete sharing cannot
    // be deleted while it is open.
    if (asHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(asHandle(handle_));
    discardTemporary();
}

void File::discardTemporary() noexcept {
    if (!temporary_.empty()) ::DeleteFileA(temporary_.c_str());
    temporary_.clear();
}

std::size_t File::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(asHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr))
        throwLastFileError(path_);
    // At the end of the file ReadFile succeeds with a count of 0, which is passed on as the end
    // mark.
    return got;
}

bool File::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
    while (size > 0) {
        // Carries the offset in two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
        // 1. The read also moves the file position, so a later read() goes on behind these bytes.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // A DWORD cannot hold every size, so one call asks for at most 1 GiB; 3 GiB takes at least
        // three turns.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD got = 0;
        // Reaching the end early gives false, whether the system reports an error or a count of 0;
        // the buffer may then be partly filled.
        if (!::ReadFile(asHandle(handle_), buffer, ask, &got, &at) || got == 0) return false;
        buffer += got;
        size -= got;
        offset += got;
    }
    return true;
}

std::uint64_t File::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(asHandle(handle_), &size)) throwLastFileError(path_);
    return static_cast<std::uint64_t>(size.QuadPart);
}

void File::write(const char* data, std::size_t size) {
    DWORD put = 0;
    if (!::WriteFile(asHandle(handle_), data, static_cast<DWORD>(size), &put, nullptr))
        throwLastFileError(path_);
    // A call that succeeds but takes fewer bytes is an error too: 512 asked and 100 taken throws
    // 101.
    if (put != size) throw FileError(101);
}

void File::close() {
    HANDLE h = asHandle(handle_);
    // Marked closed first, so the destructor does not close the handle again when a step below
    // throws.
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
    // A File opened for reading has nothing to flush and counts as written.
    const bool written = temporary_.empty() || ::FlushFileBuffers(h);
    // Kept because CloseHandle may replace the code of a failed flush.
    DWORD error = ::GetLastError();
    // CloseHandle stands first in the test so that it runs even when the flush failed.
    if (!::CloseHandle(h) || !written) {
        // With the flush done, the failure is that of CloseHandle, so its code is taken instead.
        if (written) error = ::GetLastError();
        discardTemporary();
        throw FileError(static_cast<int>(error));
    }
    if (temporary_.empty()) return;
    // Written whole and on disk before it takes the old file's place.
    if (!::MoveFileExA(temporary_.c_str(), path_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before discardTemporary, whose delete may set another code.
        error = ::GetLastError();
        discardTemporary();
        throw FileError(static_cast<int>(error));
    }
    // The temporary name is gone after the move, so the destructor must not try to delete it.
    temporary_.clear();
}

bool fileExists(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    return !path.empty() && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderWritable(const std::string& folder) {
    const std::string probe =
        folder + "\\.tarnwick-probe-" + std::to_string(::GetCurrentProcessId());
    // The system removes the probe when its handle closes, so no separate delete is needed. A name
    // already taken gives false.
    HANDLE h = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

void createDirectory(const std::string& path) {
    if (!::CreateDirectoryA(path.c_str(), nullptr)) throwLastFileError(path);
}

std::string currentDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small the call returns the size it needs, which is not below the
    // buffer's size, so the result is empty rather than cut short.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 is enough to query the identity. A folder cannot be opened with these flags and
        // so gives false.
        HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    // A file index is unique only within its volume, so the serial number has to match as well.
    return identity(a, ia) && identity(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool sameFolderName(const std::string& a, const std::string& b) {
    const auto normal = [](const std::string& path) {
        std::error_code ec;
        // Works on the text alone: "C:\Games\x\.." becomes "C:\Games\", and links are not
        // resolved.
        std::wstring full = std::filesystem::absolute(toPath(path), ec).lexically_normal().native();
        // Drops closing separators, "C:\Games\" becoming "C:\Games"; the limit of 3 keeps the one
        // in "C:\", which names the root.
        while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
            full.pop_back();
        // A failure gives an empty name, which the test below does not count as equal, not even to
        // another failure.
        return ec ? std::wstring() : full;
    };
    const std::wstring first = normal(a), second = normal(b);
    // Folder names compare as the file system compares them: without regard to case.
    return !first.empty() &&
           ::CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                  static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

std::int64_t freeDiskSpace(const std::string&) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExA("C:\\", &available, &total, &free)) return -1;
    // This is what the calling user may still use, which a quota can make smaller than the free
    // space of the drive.
    return static_cast<std::int64_t>(available.QuadPart);
}

bool temporary_files::leftByEndedProcess(const std::string& path, unsigned long pid) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) ||
        pid == ::GetCurrentProcessId())
        return false;
    // Asks for the right to wait on the process, only to see whether it can be opened. A refusal
    // for lack of rights still means that it exists, so just the code for an unknown process
    // number counts as ended.
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process) {
        ::CloseHandle(process);
        return false;
    }
    return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
}

bool removeAtRestart(const std::string& path) {
    // With no new name given, the delayed move is a removal; the system only notes it now, so true
    // does not mean that the file is gone.
    return ::MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool removeEmptyDirectory(const std::string& path) {
    return ::RemoveDirectoryA(path.c_str()) != 0;
}

void makeExecutable(const std::string&) {}

void ignoreFileSizeSignal() {} // Windows has no such signal: the write fails

void makeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    // The folder being there decides, not ec. Code 3 stands for a reported failure, 5 for a path
    // that is no folder although none was reported.
    if (!directoryExists(path)) throw FileError(ec ? 3 : 5);
}

} // namespace core
