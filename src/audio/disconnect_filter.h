// audio/disconnect_filter.h - Voice detector on a call's far-end and local audio together: the call is cleared
// once neither side has spoken for the silence time-out.
//
// Threads: the received handler runs on the call's decoding media thread, the transmit handler (and with it the
// detector) on the encoding one; they share the far-end ring (locked by itself) and the timer state (under the
// filter's timer lock). The time-out runs on the timer service's thread.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/voice_detect_filter.h"
#include "platform/timer_service.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

class CVoiceDetectAndDisconnectFilter : public CVoiceDetectFilter {
public:
  struct Links {
    platform::TimerService& timers;
    /// The silence time-out, read at construction and again at every detected talk; 0 never clears.
    std::function<std::chrono::seconds()> silenceTimeout;
    /// Clears the call; runs on the timer thread.
    std::function<void()> clearCall;
  };

  explicit CVoiceDetectAndDisconnectFilter(Links links);
  ~CVoiceDetectAndDisconnectFilter() override;

  const char* GetClass() const override { return "CVoiceDetectAndDisconnectFilter"; }

  /// Keeps the far end's block for the next transmitted one; the first block of either side starts the timer.
  void ReceivedPacket(FilterInfo& info, int) override;
  /// Runs the detector on the far end's and the local block mixed; detected talk restarts the timer.
  void TransmitPacket(FilterInfo& info, int) override;
  /// The silence lasted the whole time-out: clears the call.
  void OnSilenceTimeout();

  /// The call ends: the timer stops and no block starts it again.
  void Stop();
  bool IsTimerRunning() const;

private:
  void startOnFirstBlock();

  Links m_links;
  AudioBuffer m_receivedRing;
  std::vector<int16_t> m_transmitScratch;  // the playing path's working block
  std::atomic<bool> m_timerStarted{false};
  mutable std::mutex m_timerLock;  // the interval and the stopped flag; never held while the call is cleared
  std::chrono::seconds m_interval{0};
  bool m_stopped = false;
  std::unique_ptr<platform::Timer> m_silenceTimer;
};

}  // namespace audio
