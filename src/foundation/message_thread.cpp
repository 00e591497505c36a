/*
 * Owns one platform thread behind a pointer that stays null until StartSuspended. Stopping relies
 * on the body reading its mailbox, since a running thread is asked to quit by message and then
 * waited for.
 */
#include "foundation/message_thread.h"

namespace foundation {

CMessageThread::~CMessageThread() { StopThread(); }

void CMessageThread::StartSuspended(std::string name, std::function<void()> body) {
  m_Thread = std::make_unique<platform::Thread>(std::move(name), std::move(body));
}

void CMessageThread::StopThread() {
  // A suspended thread cannot read its mailbox, so it is cancelled; the quit message is posted
  // when that does not succeed.
  if (m_Thread && !m_Thread->cancelIfSuspended()) PostQuit();
  m_Thread.reset();  // waits for a running thread to end
}

platform::Mailbox& CMessageThread::Mailbox() { return m_Thread->mailbox(); }

platform::ThreadId CMessageThread::ThreadId() const { return m_Thread ? m_Thread->id() : 0; }

bool CMessageThread::SetThreadPriority(platform::ThreadPriority priority) {
  return m_Thread && m_Thread->setPriority(priority);
}

void CMessageThread::ResumeThread() {
  if (m_Thread) m_Thread->resume();
}

void CMessageThread::PostQuit() {
  if (m_Thread) m_Thread->mailbox().post({platform::kQuitMessage, 0, 0});
}

bool CMessageThread::WaitForExit(std::chrono::milliseconds timeout) {
  return !m_Thread || m_Thread->waitForTermination(timeout);
}

}  // namespace foundation
