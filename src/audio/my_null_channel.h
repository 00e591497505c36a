// audio/my_null_channel.h - A plain channel with no device behind it: it reads silence and discards what is
// written, pacing the caller to real time (16 bytes a millisecond) in each direction on its own.
//
// Threads: Read and Write may run on two threads at once; each direction has its own pacing.
#pragma once

#include "audio/audio_delay.h"
#include "audio/channel_pacing.h"
#include "platform/sound_channel.h"

#include <atomic>

namespace audio {

class CMyNullChannel final : public PSoundChannel {
public:
  /// `time` is where the pacing reads the time and sleeps; null for the steady clock.
  explicit CMyNullChannel(AudioDelay::TimeSource* time = nullptr);
  ~CMyNullChannel() override;

  /// Fills the buffer with silence; true also once closed, as silence can always be read.
  bool Read(void* buffer, std::size_t length) override;
  /// Discards the audio; true also once closed.
  bool Write(const void* buffer, std::size_t length) override;
  bool Close() override;
  bool IsOpen() const override { return m_open.load(); }

private:
  ChannelPacing m_writePacing;
  ChannelPacing m_readPacing;
  std::atomic<bool> m_open{true};
};

}  // namespace audio
