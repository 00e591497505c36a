/*
 * Runs a function on a POSIX thread with a chosen stack size and hands it a stop token. The
 * constructor passes a heap-allocated Start to run(), which frees it when the body ends.
 * m_joinable tells whether a thread is still to be waited for, and the destructor and move
 * assignment use it to stop and join that thread before its handle is lost.
 */
#include "platform/stoppable_thread.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace platform {

namespace {

struct Start {
  std::function<void(std::stop_token)> body;
  std::stop_token stop;
};

// An exception that leaves the body ends the process through std::terminate, because of noexcept.
void* run(void* argument) noexcept {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  start->body(std::move(start->stop));
  return nullptr;
}

}  // namespace

// m_stop() creates a real stop state, replacing the member's empty default, so that requestStop()
// reaches the token.
StoppableThread::StoppableThread(std::size_t stackBytes, std::function<void(std::stop_token)> body) : m_stop() {
  auto start = std::make_unique<Start>(Start{std::move(body), m_stop.get_token()});
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes)) throw std::system_error(error, std::generic_category());
  int error = pthread_attr_setstacksize(&attributes, stackBytes);
  if (error == 0) error = pthread_create(&m_thread, &attributes, run, start.get());
  pthread_attr_destroy(&attributes);
  // No thread took the pointer in this case, so the unique_ptr still frees the Start.
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  start.release();  // the thread owns it now
  m_joinable = true;
}

StoppableThread::StoppableThread(std::size_t stackBytes, std::function<void()> body)
    : StoppableThread(stackBytes, [body = std::move(body)](std::stop_token) { body(); }) {}

StoppableThread::~StoppableThread() {
  if (!m_joinable) return;
  requestStop();
  join();
}

// The source is left not joinable, so only one object joins the thread.
StoppableThread::StoppableThread(StoppableThread&& other) noexcept
    : m_thread(other.m_thread), m_joinable(std::exchange(other.m_joinable, false)), m_stop(std::move(other.m_stop)) {}

StoppableThread& StoppableThread::operator=(StoppableThread&& other) noexcept {
  if (this != &other) {
    if (m_joinable) {
      requestStop();
      join();
    }
    m_thread = other.m_thread;
    m_joinable = std::exchange(other.m_joinable, false);
    m_stop = std::move(other.m_stop);
  }
  return *this;
}

void StoppableThread::join() {
  if (!m_joinable) throw std::system_error(EINVAL, std::generic_category(), "join of a thread not joinable");
  // A thread waiting for itself would never finish, so this is reported as an error instead.
  if (pthread_equal(m_thread, pthread_self()))
    throw std::system_error(EDEADLK, std::generic_category(), "join of the calling thread");
  pthread_join(m_thread, nullptr);
  m_joinable = false;
}

}  // namespace platform
