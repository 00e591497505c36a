// usb/fd_handle.h - Owns one file descriptor and closes it exactly once.
#pragma once

#include <unistd.h>

#include <utility>

namespace usb {

class FdHandle {
public:
  explicit FdHandle(int fd = -1) noexcept : m_fd(fd) {}
  FdHandle(FdHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  FdHandle& operator=(FdHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_fd, -1));
    return *this;
  }
  ~FdHandle() { reset(); }

  int get() const noexcept { return m_fd; }
  explicit operator bool() const noexcept { return m_fd >= 0; }
  // The held descriptor is closed before `fd` is taken over, and the test skips an empty handle.
  // Pass a descriptor other than the one held, or the handle would keep a closed number.
  void reset(int fd = -1) noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

private:
  int m_fd;
};

}  // namespace usb
