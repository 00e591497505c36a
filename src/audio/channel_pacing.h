// audio/channel_pacing.h - Paces one direction of a sound channel to real time: 8000 samples of 16 bits a
// second, so 16 bytes make a millisecond.
//
// The pace starts at the first call, and every call, the first one too, returns once the audio moved so far
// is due to have played: a caller that moves a packet per call never moves two at once when it starts, which
// would stand one packet more in front of a device for the whole of a call, or send the far end's jitter
// buffer a packet early that all the others then wait behind. Used by one thread at a time; a channel gives
// each direction its own.
#pragma once

#include "audio/audio_delay.h"

#include <cstddef>

namespace audio {

class ChannelPacing {
public:
  /// `time` is where the pacing reads the time and sleeps, and must outlive this object; null for the steady clock.
  explicit ChannelPacing(AudioDelay::TimeSource* time) : m_delay(time ? AudioDelay(*time) : AudioDelay()) {}

  /// Sleeps until the `bytes` of this call and those of the calls before it are due to have played.
  void pace(std::size_t bytes) {
    if (!m_started) m_delay.Delay(AudioDelay::Clock::duration::zero());  // starts the pace now
    m_started = true;
    m_delay.Delay(PcmDuration(bytes));
  }

private:
  AudioDelay m_delay;
  bool m_started = false;
};

}  // namespace audio
