// platform/stoppable_thread.h - A joinable thread with a stop token, as std::jthread is, whose stack size the
// caller chooses.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stop_token>

namespace platform {

/// The C library keeps the stacks of ended threads for new ones only up to a fixed total, which five stacks of
/// the default 8 MiB fill. Threads that start and end by the hundred (a call's signalling and media threads)
/// take a stack sized to what they run, so that each reuses an ended thread's stack instead of mapping,
/// faulting in and unmapping a fresh one, with the page-table flush on every processor that unmapping costs.
class StoppableThread {
public:
  StoppableThread() = default;
  /// Runs `body` on a new thread with a stack of `stackBytes`; throws std::system_error, as std::thread does,
  /// when the system refuses the thread.
  StoppableThread(std::size_t stackBytes, std::function<void(std::stop_token)> body);
  StoppableThread(std::size_t stackBytes, std::function<void()> body);
  /// Asks a running thread to stop and waits for it.
  ~StoppableThread();
  StoppableThread(StoppableThread&& other) noexcept;
  StoppableThread& operator=(StoppableThread&& other) noexcept;

  bool joinable() const { return m_joinable; }
  void requestStop() { m_stop.request_stop(); }
  void join();

private:
  pthread_t m_thread{};
  bool m_joinable = false;
  std::stop_source m_stop{std::nostopstate};  // a stop state only for a thread that was started
};

}  // namespace platform
