#pragma once

#include <stdexcept>
#include <string>

namespace core {

/** An error that ends the running handler; its text is what the error box shows. */
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** A failed file step, carrying the system's error code (Win32 codes; errno mapped on POSIX). */
class FileError : public Error {
  public:
    explicit FileError(int code);
    int code() const noexcept { return code_; }

  private:
    int code_;
};

/** The user-facing text of a file error code: 2 "File not found", ..., else "I/O error N". */
std::string fileErrorText(int code);

/** The error box adds "." unless the text already ends in "." or a character below it. */
std::string errorBoxText(const std::string& text);

/** The code of the last failed system file call on `path` (GetLastError, or errno mapped). */
int lastFileErrorCode(const std::string& path);

[[noreturn]] void throwLastFileError(const std::string& path);

} // namespace core
