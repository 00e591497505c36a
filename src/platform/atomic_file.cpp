#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string errnoText(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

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
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error = errnoText("cannot create a temporary file for", path);
    return false;
  }
  const std::filesystem::path tmp(tmpl);
  (void)::fchmod(fd, mode);  // a refused mode change still leaves mkstemp's private 0600
  bool ok = writeAll(fd, contents);
  if (!ok) error = errnoText("cannot write", tmp);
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

}  // namespace platform
