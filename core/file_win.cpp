/*
 * Carries out the file steps with the Windows "A" calls, keeping the HANDLE as an integer in File
 * so that the header needs no Windows types. INVALID_HANDLE_VALUE marks a File that is closed or
 * moved from. Failures are thrown with the code of GetLastError, which has to be read before
 * another API call replaces it. The yes-or-no queries return false on failure.
 */
#include "errors.h"
#include "file.h"

#include <windows.h>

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
    // Sharing for writing lets the file be opened while another program still has it open to
    // write.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastFileError(path);
    return File(fromHandle(h), path);
}

File File::createForWriting(const std::string& path) {
    // CREATE_ALWAYS refuses a read-only file; the explicit test keeps that so where the
    // Windows API runs with the rights of a Unix root (Wine), as the POSIX build does.
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    // A directory is left out of this test and is refused by CreateFileA below.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) &&
        !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        throwLastFileError(path);
    }
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastFileError(path);
    return File(fromHandle(h), path);
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // The destructor tests for this value, so only the new owner closes the handle.
    other.handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

File::~File() {
    if (asHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(asHandle(handle_));
}

std::size_t File::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(asHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr))
        throwLastFileError(path_);
    // At the end of the file ReadFile succeeds with a count of 0, which is passed on as the end
    // mark.
    return got;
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
    // Marked closed first, so a throw below does not lead the destructor to close the handle a
    // second time.
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
    if (!::CloseHandle(h)) throwLastFileError(path_);
}

bool fileExists(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    return !path.empty() && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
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
        // Access 0 asks for no reading or writing, which is enough to query the identity. A
        // directory cannot be opened with these flags and so gives false.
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

std::int64_t freeDiskSpace(const std::string&) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExA("C:\\", &available, &total, &free)) return -1;
    // The first figure is what the calling user may still use, which a quota can make smaller than
    // the free space of the drive.
    return static_cast<std::int64_t>(available.QuadPart);
}

bool removeEmptyDirectory(const std::string& path) {
    // The system refuses a directory that still holds something, so no test for emptiness is
    // needed.
    return ::RemoveDirectoryA(path.c_str()) != 0;
}

void makeExecutable(const std::string&) {}

} // namespace core
