#include "game_files.h"

#include "file.h"

namespace core::files {

bool holdsQuake2(const std::string& folder) {
#ifdef _WIN32
    return fileExists(inDirectory(folder, "quake2.exe"));
#else
    // On Linux the native game program counts too.
    return fileExists(inDirectory(folder, "quake2.exe")) ||
           fileExists(inDirectory(folder, "quake2"));
#endif
}

} // namespace core::files
