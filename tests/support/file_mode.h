#pragma once

#ifndef _WIN32

#include <sys/stat.h>

#include <filesystem>

namespace testing_support {

/** A file's permission bits; -1 when it cannot be looked at. */
inline int permissions(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return -1;
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace testing_support

#endif
