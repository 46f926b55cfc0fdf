#pragma once

#include <optional>
#include <string>
#include <string_view>

/**
 * The temporary files that whole-file writes leave beside their target while they write:
 * "<name>.<pid>-<count>[-<salt>].tmp". A process killed while writing leaves one behind; the
 * next write of the same file removes those whose process is gone.
 */
namespace core::temporary_files {

/** The process that made `entry` as a temporary file of `target` (both file names only). */
std::optional<unsigned long> writerOf(std::string_view entry, std::string_view target);

/**
 * Removes the temporary files of `targetPath` that a process now gone left behind: only ours
 * (named by the pattern above, owned by this user), never another program's. Looks at no more
 * than a bounded number of the folder's entries; failures are ignored.
 */
void removeStale(const std::string& targetPath);

/** Whether a temporary file at `path` made by process `pid` is one to remove (platform). */
bool leftByEndedProcess(const std::string& path, unsigned long pid);

} // namespace core::temporary_files
