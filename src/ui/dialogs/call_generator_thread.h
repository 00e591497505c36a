// ui/dialogs/call_generator_thread.h - CCallGeneratorThread, the test generator that places and releases
// calls without an operator: it picks a random entry of its address list, asks the main window to call
// every address of the entry, holds the calls, releases them, pauses and starts again.
//
// An address list is entries separated by ";", an entry addresses joined by ":". The steps run on the timer
// service's thread and leave the generator only as records on the main window's queue
// (GENERATOR_CALL_START and GENERATOR_CALL_STOP, each with an ADDRESS_MSG, and the information texts).
#pragma once

#include "foundation/my_thread.h"
#include "platform/random_source.h"
#include "platform/timer_service.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class CCallGeneratorThread final : public foundation::CMyThread {
public:
  /// With a call time of 0 every call is held for a random time within these bounds.
  static constexpr int kRandomCallMinMs = 2000;
  static constexpr int kRandomCallMaxMs = 20000;
  /// The first call starts `firstCallDelay` after creation. `target` (the main window's queue) must outlive
  /// the generator. A list without an address places no call.
  CCallGeneratorThread(const std::string& addressList, int callTimeMs, int pauseTimeMs,
                       std::chrono::milliseconds firstCallDelay, foundation::Queue* target,
                       platform::TimerService& timers, platform::RandomSource& random = platform::sharedRandom());
  /// Releases the call that is up, so that no generated call outlives the generator.
  ~CCallGeneratorThread() override;

private:
  void OnCallTimer(platform::Timer& timer);
  void postEntry(std::uint32_t code) const;

  const std::chrono::milliseconds m_callTime;
  const std::chrono::milliseconds m_pauseTime;
  const std::string m_addressList;
  foundation::Queue* const m_target;
  platform::RandomSource& m_random;
  const std::vector<std::string> m_entries;
  // The timer's notifier and the destructor (after the timer is gone) are the only users of these.
  bool m_bInCall = false;
  int m_callCount = 0;
  std::size_t m_currentEntry = 0;
  std::unique_ptr<platform::Timer> m_timer;  // last: its notifier uses the members above
};

}  // namespace ui
