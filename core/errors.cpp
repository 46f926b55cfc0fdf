/*
 * Turns numeric file error codes into user texts and raises them as exceptions; throwLastFileError
 * asks the platform's lastFileErrorCode, so no other system call may come between the failure and
 * it.
 */
#include "errors.h"

namespace core {

FileError::FileError(int code) : Error(fileErrorText(code)), code_(code) {}

std::string fileErrorText(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

std::string errorBoxText(const std::string& text) {
    // "Stop!" stays as it is ('!' is 33, '.' is 46); "Why?" ('?' is 63) gains a dot.
    if (!text.empty() && static_cast<unsigned char>(text.back()) <= '.') return text;
    return text + ".";
}

void throwLastFileError(const std::string& path) {
    throw FileError(lastFileErrorCode(path));
}

} // namespace core
