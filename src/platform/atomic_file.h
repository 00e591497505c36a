// platform/atomic_file.h - Replaces a file's contents so that a crash leaves the old or the new file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

/// Writes `contents` to a temporary file beside `path`, syncs it, renames it over `path` and syncs the
/// directory. On failure the old file is untouched, the temporary file is removed, and the reason is
/// returned in `error`. The new file gets `mode` (subject to the umask).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error,
                         mode_t mode = 0600);

/// Removes the temporary files that writes of `path` cut short by a crash left beside it. Only for a
/// moment when nothing else writes `path` (the owner's start).
void removeStaleTemporaryFiles(const std::filesystem::path& path);

}  // namespace platform
