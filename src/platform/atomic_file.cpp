/*
 * Replaces a file through a temporary neighbour: the new contents are written, synced and closed
 * under a temporary name, and only then renamed over the target. An error before the rename or in
 * it removes the temporary file and reports the reason. The cleanup routine finds leftovers by the
 * same name pattern the writer uses, so the two must change together.
 */
#include "platform/atomic_file.h"

#include "platform/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kUniqueSuffix = 6;  // mkstemp's "XXXXXX"

// For "a.ini" this gives ".a.ini.", to which the writer adds six characters that mkstemp fills in.
std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

std::string errnoText(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// A single write may take only part of the data, so the loop drops what was accepted and offers
// the rest.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, std::string& error,
                         mode_t mode) {
  // The temporary file must share the target's directory, because rename cannot cross file
  // systems.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string tmpl = (dir / (temporaryPrefix(path) + std::string(kUniqueSuffix, 'X'))).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error = errnoText("cannot create a temporary file for", path);
    return false;
  }
  const std::filesystem::path tmp(tmpl);
  (void)::fchmod(fd, mode);  // a refused mode change still leaves mkstemp's private 0600
  bool ok = writeAll(fd, contents);
  if (!ok) error = errnoText("cannot write", tmp);
  // Syncing before the rename keeps a crash from leaving the new name on unwritten data.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errnoText("cannot sync", tmp);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errnoText("cannot close", tmp);
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errnoText("cannot rename onto", path);
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Sync the directory so the rename itself survives a power loss.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void removeStaleTemporaryFiles(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string prefix = temporaryPrefix(path);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // The length check spares other files' leftovers: for "a", the prefix ".a." also starts
    // ".a.b.XXXXXX", which is two characters too long.
    if (name.size() != prefix.size() + kUniqueSuffix || !name.starts_with(prefix)) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && std::filesystem::remove(entry.path(), ignored))
      CTRACE(3, "Configuration: removed {}, left by a write that was cut short", entry.path().string());
  }
}

}  // namespace platform
