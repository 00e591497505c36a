// foundation/dispatch_thread.h - CDispatchThread, the "UserReq" thread between the operator panel and the
// rest of the terminal: it turns call-button and page-menu events (0x24xx) into requests for the link
// thread (0x54xx) and notices for the main window (0x44xx), and keeps the operator's pending function modes.
#pragma once

#include "foundation/message_thread.h"
#include "foundation/queue.h"
#include "platform/thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace foundation {

struct USER_REQUEST_MSG;

/// Set by function key 22: the next button click selects that button's station. Read and cleared by
/// the call buttons on the user-interface thread.
extern std::atomic<int> g_bNextClickPriority;
/// Set by function key 23: the next button click opens the frequency change of that button's station.
extern std::atomic<int> g_bNextClickFrequency;

class CDispatchThread : public CMessageThread {
public:
  /// The function modes that a function key leaves pending for the next address key.
  static constexpr std::array<int, 9> kModes = {5, 6, 8, 9, 19, 21, 24, 26, 27};

  /// `eventQueue` is this thread's own (0x24xx), `windowQueue` the main window's, `linkQueue` the link
  /// thread's; all outlive the thread.
  CDispatchThread(Queue& eventQueue, Queue& windowQueue, Queue& linkQueue);
  /// Stops a running thread first and waits for it.
  ~CDispatchThread();
  CDispatchThread(const CDispatchThread&) = delete;
  CDispatchThread& operator=(const CDispatchThread&) = delete;

  /// Creates the thread suspended; the owner binds the event queue to ThreadId() with
  /// QUEUE_WAKE_DISPATCH, sets the priority and resumes it.
  void CreateThread();

  /// Whether function mode `mode` is pending. Dispatch thread only (tests read it once it has stopped).
  bool IsModePending(int mode) const;

private:
  void Run();
  bool InitInstance();
  int ExitInstance();
  bool PreTranslateMessage(const platform::ThreadMessage& msg);
  void DispatchEvents();
  void HandleEvent(std::uint32_t code, std::uint32_t size, const void* data);
  void OnButtonDown(std::uint32_t code, std::uint32_t size, const void* data);
  void OnButtonUp(std::uint32_t code, std::uint32_t size, const void* data);
  void OnGgsButtonDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data);
  void OnFunctionKeyDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data);
  void OnFunctionKeyUp(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data);
  void OnAddressKeyDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data);
  void PostClickSound();

  bool& Pending(int mode);
  /// Clears `mode` and says whether it was pending.
  bool TakeMode(int mode);

  Queue& m_EventQueue;
  Queue& m_WindowQueue;
  Queue& m_LinkQueue;
  std::uint32_t m_PropertyEditButton = 0;
  std::uint32_t m_SwallowedRelease = 0;
  std::array<bool, kModes.size()> m_PendingModes{};
};

}  // namespace foundation
