// audio/channel_pacing.h - Paces one direction of a sound channel to real time: 8000 samples of 16 bits a
// second, so 16 bytes make a millisecond.
//
// Used by one thread at a time; a channel gives each direction its own.
#pragma once

#include "audio/audio_delay.h"

#include <cstddef>

namespace audio {

class ChannelPacing {
public:
  /// `time` is where the pacing reads the time and sleeps, and must outlive this object; null for the steady clock.
  explicit ChannelPacing(AudioDelay::TimeSource* time) : m_delay(time ? AudioDelay(*time) : AudioDelay()) {}

  /// Sleeps so that successive calls follow each other at the pace of the `bytes` each one moves.
  void pace(std::size_t bytes) { m_delay.Delay(PcmDuration(bytes)); }

private:
  AudioDelay m_delay;
};

}  // namespace audio
