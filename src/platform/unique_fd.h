// platform/unique_fd.h - Owns one file descriptor and closes it exactly once; counts the descriptors owned.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <utility>

namespace platform {

class UniqueFd {
public:
  explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {
    if (m_fd >= 0) ++s_owned;
  }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      m_fd = std::exchange(other.m_fd, -1);  // the count moves with it
    }
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const noexcept { return m_fd; }
  bool valid() const noexcept { return m_fd >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  int release() noexcept {
    if (m_fd >= 0) --s_owned;
    return std::exchange(m_fd, -1);
  }
  void reset(int fd = -1) noexcept {
    if (m_fd >= 0) {
      ::close(m_fd);
      --s_owned;
    }
    if (fd >= 0) ++s_owned;
    m_fd = fd;
  }

  /// Descriptors owned by UniqueFd objects of the process now (any thread).
  static size_t owned() noexcept { return s_owned.load(std::memory_order_relaxed); }

private:
  static inline std::atomic<size_t> s_owned{0};
  int m_fd;
};

}  // namespace platform
