/*
 * Watches both sides of a call for speech and clears the call when a one-shot timer runs out.
 * Far-end blocks wait in a ring until a transmitted block is mixed with them for the detector, and
 * detected talk starts the timer anew. Stop ends this for good, as its flag is never reset.
 */
#include "audio/disconnect_filter.h"

#include "audio/filter_block.h"
#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "platform/trace.h"

namespace audio {

// The interval reads m_links, not the moved-from parameter, which works because m_links is
// declared first.
CVoiceDetectAndDisconnectFilter::CVoiceDetectAndDisconnectFilter(Links links)
    : m_links(std::move(links)), m_interval(m_links.silenceTimeout ? m_links.silenceTimeout() : std::chrono::seconds{0}) {
  // Adaptive detection on one-block frames: 10 ms to enter talk, 400 ms to leave it, a 600 ms window.
  SetSilenceDetectionMode(AdaptiveThreshold, static_cast<uint32_t>(foundation::g_PcmPacketLen.load()), 0, 80, 3200,
                          4800);
  m_silenceTimer = std::make_unique<platform::Timer>(m_links.timers, [this](platform::Timer&) { OnSilenceTimeout(); });
}

// The timer goes first, while the links and the lock that its callback uses still exist.
CVoiceDetectAndDisconnectFilter::~CVoiceDetectAndDisconnectFilter() { m_silenceTimer.reset(); }

void CVoiceDetectAndDisconnectFilter::startOnFirstBlock() {
  // Both media threads may get here together; the exchange lets just one of them start the timer.
  if (m_timerStarted.exchange(true)) return;
  std::lock_guard guard(m_timerLock);
  // A time-out of 0 leaves the timer idle: such a call is never cleared for silence.
  if (!m_stopped && m_interval.count() > 0) m_silenceTimer->startOnce(m_interval);
}

void CVoiceDetectAndDisconnectFilter::ReceivedPacket(FilterInfo& info, int) {
  TraceFirstReceived();
  startOnFirstBlock();
  if (!IsFilterBlock(info)) return;
  m_receivedRing.Write(info.buffer, info.blockBytes());
}

void CVoiceDetectAndDisconnectFilter::TransmitPacket(FilterInfo& info, int) {
  TraceFirstTransmit();
  startOnFirstBlock();
  if (!IsFilterBlock(info)) return;
  const int bytes = info.blockBytes();
  int16_t* mix = ScratchBlock(m_transmitScratch, bytes);
  // The ring pads with zeros, so when the far end has sent nothing the detector hears the local
  // side alone.
  m_receivedRing.Read(mix, bytes);
  MixPcmSamples(mix, info.buffer, bytes);
  // The detector gets the mix in a scratch block, which leaves the outgoing audio in info.buffer
  // unmixed.
  FilterInfo scratch{info.codec, mix, bytes, bytes};
  const bool talk = !IsSilent(scratch);
  SetVoiceDetected(talk);
  if (!talk) return;
  // Asked for before the lock is taken, so the callback never runs under the timer lock.
  const std::chrono::seconds timeout = m_links.silenceTimeout ? m_links.silenceTimeout() : std::chrono::seconds{0};
  std::lock_guard guard(m_timerLock);
  m_interval = timeout;
  if (m_stopped) return;
  // With a time-out of 60 s, talk at second 50 moves the clearing to second 110; a time-out
  // changed to 0 cancels the pending one.
  if (timeout.count() > 0)
    m_silenceTimer->startOnce(timeout);
  else
    m_silenceTimer->stop();
}

void CVoiceDetectAndDisconnectFilter::OnSilenceTimeout() {
  std::chrono::seconds interval{0};
  {
    std::lock_guard guard(m_timerLock);
    // A time-out that was already under way when Stop took the lock ends here without clearing the
    // call.
    if (m_stopped) return;
    interval = m_interval;
  }
  CTRACE(3, "Voice Detect\tNo speech for {} s: the call is cleared", interval.count());
  // Called with the lock released, so clearing the call may itself call Stop, which takes the same
  // non-recursive lock.
  if (m_links.clearCall) m_links.clearCall();
  m_silenceTimer->stop();
}

void CVoiceDetectAndDisconnectFilter::Stop() {
  std::lock_guard guard(m_timerLock);
  // Set under the lock that guards each start, so a block arriving later cannot start the timer
  // again.
  m_stopped = true;
  m_silenceTimer->stop();
}

bool CVoiceDetectAndDisconnectFilter::IsTimerRunning() const { return m_silenceTimer->isRunning(); }

}  // namespace audio
