// engine/repeated_tones.cpp - The ring-in, ring-back and held signals repeated on the link thread's
// timers; the signals themselves are CToneSignals'.
#include "engine/link_thread.h"

#include "platform/trace.h"

namespace engine {

namespace {

void TraceTimerHandler(const char* edge, const char* name) { CTRACE(5, "{} - {}", edge, name); }

}  // namespace

// The held signal sounds at once and the timer covers only the repeats. A call while the timer
// already runs returns early, so it neither plays an extra signal nor starts the period anew.
void CLinkThread::StartRemoteHoldSound() {
  const LinkSoundSettings settings = GetSoundSettings();
  if (settings.EnableHeldSoundFile == 0 || IsRemoteHoldSoundRunning()) return;
  PlayHeldSound();
  CToneSignals::StartRepeatedSignal(m_RemoteHoldSoundTimer, settings.HeldSoundPeriod, "HeldSoundPeriod");
}

// An empty timer slot counts as not running, so it is tested before the timer is used.
bool CLinkThread::IsRemoteHoldSoundRunning() const { return m_RemoteHoldSoundTimer && m_RemoteHoldSoundTimer->isRunning(); }

void CLinkThread::OnRingInSoundAgain() {
  TraceTimerHandler("Enter", "OnRingInSoundAgain");
  PlayRingInSound();
  TraceTimerHandler("Exit", "OnRingInSoundAgain");
}

void CLinkThread::OnRingOutSoundAgain() {
  TraceTimerHandler("Enter", "OnRingOutSoundAgain");
  PlayRingOutSound();
  TraceTimerHandler("Exit", "OnRingOutSoundAgain");
}

// This handler neither rearms the timer nor looks at EnableHeldSoundFile itself; that setting is
// tested in StartRemoteHoldSound, before the repeats begin.
void CLinkThread::OnRemoteHoldSoundAgain() {
  TraceTimerHandler("Enter", "OnRemoteHoldSoundAgain");
  PlayHeldSound();
  TraceTimerHandler("Exit", "OnRemoteHoldSoundAgain");
}

}  // namespace engine
