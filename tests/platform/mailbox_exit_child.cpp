// A worker thread closes its mailbox while the process exits, after the static objects are destroyed, as
// a worker abandoned by a stop may do. The exit handler lets the worker go only then; the two threads
// share nothing else (relaxed flags), so the thread sanitizer sees any use of destroyed state. Exits
// with 0 when the close is safe.
#include "platform/mailbox.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {
std::atomic<bool> g_exiting{false};
std::atomic<bool> g_closed{false};
}  // namespace

int main() {
  // Registered before the first mailbox exists, so it runs after everything that mailbox set up is gone.
  std::atexit([] {
    g_exiting.store(true, std::memory_order_relaxed);
    while (!g_closed.load(std::memory_order_relaxed)) std::this_thread::yield();
  });
  auto box = std::make_unique<platform::Mailbox>(platform::detail::allocateThreadId());
  if (!box->isOpen()) return 1;
  std::thread([box = std::move(box)]() mutable {
    while (!g_exiting.load(std::memory_order_relaxed)) std::this_thread::yield();
    box.reset();
    g_closed.store(true, std::memory_order_relaxed);
  }).detach();
  return 0;
}
