// engine/link_timers.h - The engine's timers. A notifier runs on the timer thread and only posts
// LINK_TIMER_EXPIRED to the link queue; the link thread then does the work, so no call state is touched
// off the link thread and a one-shot timer is released by the link thread after its notifier returned.
#pragma once

#include "foundation/call_records.h"
#include "platform/timer_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

/// Which engine operation a timer's expiry runs.
enum class LinkTimerNotifier : std::uint32_t {
  OnStopPlayRecordedFile = 1,
  OnSwitchBlockedSoundAgain,
  OnBusySoundAgain,
  OnRingInSoundAgain,
  OnRingOutSoundAgain,
  OnRemoteHoldSoundAgain,
  OnRefreshBusyState,
  OnTransferTimeout,
  OnStartRadiostationFreqRequest,
  OnExternalLineFreeTimeout,
  OnClearOnlyAbsentConnection,
  OnRetranslationGroupBegin,
  OnGkRequest,
  OnExternalLineSendUserInput,
};

/// Posted by the engine's timers to the link queue; engine-internal, so outside the shared catalogue.
inline constexpr std::uint32_t LINK_TIMER_EXPIRED = 0x54F0;

/// The record of LINK_TIMER_EXPIRED, 16 bytes.
struct LINK_TIMER_MSG {
  std::uint32_t notifier;  // a LinkTimerNotifier
  std::uint32_t run;       // the run of a fixed timer that expired (CLinkTimer); 0 for one-shot timers
  std::uint64_t timerId;   // the one-shot timer's id; 0 for the engine's fixed timers
};
static_assert(sizeof(LINK_TIMER_MSG) == 16);
static_assert(std::is_trivially_copyable_v<LINK_TIMER_MSG>);

/// One of the engine's fixed timers (the repeated tones, the end of a playback). Every start begins a new
/// run and every stop ends the present one; an expiry carries its run, so that the link thread can drop
/// one that was queued before the timer was stopped or started again. Link thread only.
class CLinkTimer {
public:
  /// Posts an expiry of `run` to the link queue; called on the timer thread.
  using PostExpiry = std::function<void(LinkTimerNotifier notifier, std::uint32_t run)>;

  CLinkTimer(platform::TimerService& service, LinkTimerNotifier notifier, PostExpiry post);

  void startOnce(platform::Clock::duration after);
  void startPeriodic(platform::Clock::duration period);
  void stop();
  bool isRunning() const;
  /// True when an expiry of `run` belongs to the present run: it was not stopped or started since.
  bool isCurrent(std::uint32_t run) const { return run == m_run; }

private:
  /// A new platform timer for the next run, whose notifier posts that run.
  platform::Timer& beginRun();

  platform::TimerService& m_service;
  LinkTimerNotifier m_notifier;
  PostExpiry m_post;
  std::uint32_t m_run = 0;
  std::unique_ptr<platform::Timer> m_timer;
};

/// A one-shot timer that carries the name of the line or call it serves and a second text.
class CMyTimer {
public:
  CMyTimer(LinkTimerNotifier notifier, std::string name = {});
  virtual ~CMyTimer() = default;
  CMyTimer(const CMyTimer&) = delete;
  CMyTimer& operator=(const CMyTimer&) = delete;

  LinkTimerNotifier notifier() const { return m_notifier; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const std::string& GetSecondText() const { return m_secondText; }
  void SetSecondText(std::string text) { m_secondText = std::move(text); }

  /// Arms the timer on the service; `onExpiry` runs on the timer thread.
  void Start(platform::TimerService& service, platform::Clock::duration after, platform::Timer::Notifier onExpiry);
  void Stop();

private:
  LinkTimerNotifier m_notifier;
  std::string m_name;
  std::string m_secondText;
  std::unique_ptr<platform::Timer> m_timer;
};

/// The 500 ms wait of a transferred incoming call, with the record that started it.
class CTransferTimeoutTimer final : public CMyTimer {
public:
  explicit CTransferTimeoutTimer(const foundation::INCOMING_CALL_PROPERTY_MSG& record)
      : CMyTimer(LinkTimerNotifier::OnTransferTimeout), m_record(record) {}
  const foundation::INCOMING_CALL_PROPERTY_MSG& record() const { return m_record; }

private:
  foundation::INCOMING_CALL_PROPERTY_MSG m_record;
};

/// The 500 ms wait before a retranslation button's press is handled again, with the button's request.
class CRtrTimer final : public CMyTimer {
public:
  explicit CRtrTimer(const foundation::USER_REQUEST_MSG& request)
      : CMyTimer(LinkTimerNotifier::OnRetranslationGroupBegin), m_request(request) {}
  const foundation::USER_REQUEST_MSG& request() const { return m_request; }

private:
  foundation::USER_REQUEST_MSG m_request;
};

}  // namespace engine
