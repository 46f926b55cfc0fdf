#pragma once

#ifndef _WIN32

#include "core/files/file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

/**
 * Makes a folder one that this process cannot create files in, for as long as it lives: its
 * write bits go, and where that does not stop us (root) it is made immutable. works() is
 * false when neither could be done here; the caller skips then.
 */
class UnwritableFolder {
  public:
    explicit UnwritableFolder(const std::filesystem::path& folder) : folder_(folder.string()) {
        ::chmod(folder_.c_str(), 0555);
        if (core::folderWritable(folder_) && ::geteuid() == 0)
            immutable_ = std::system(("chattr +i '" + folder_ + "' 2>/dev/null").c_str()) == 0;
    }
    ~UnwritableFolder() {
        if (immutable_) [[maybe_unused]]
            const int ignored = std::system(("chattr -i '" + folder_ + "'").c_str());
        ::chmod(folder_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool works() const { return !core::folderWritable(folder_); }

  private:
    std::string folder_;
    bool immutable_ = false;
};

} // namespace testing_support

#endif
