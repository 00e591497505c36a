// audio/link_channel.h - One end of a bridge between two calls of the terminal: what one call's decoder writes
// into its end, the other call's encoder reads from the other end, through two cross-linked rings. The held-call
// signal can replace what an end reads. Read and Write pace the caller to real time, 16 bytes a millisecond.
//
// Threads: Read and Write run on the codec threads of the two calls; the rings lock themselves. The hold sound
// and its position change under the channel's hold lock; the timer thread only inverts the playing flag.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/audio_delay.h"
#include "audio/channel_pacing.h"
#include "audio/null_sound_channel.h"
#include "platform/sound_channel.h"
#include "platform/timer_service.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

class CLinkChannel final : public PSoundChannel {
public:
  explicit CLinkChannel(std::string name, ChannelClocks clocks = {});
  ~CLinkChannel() override;

  /// Creates this end's two rings and gives them to `peer` crossed over: this end's output is the peer's input.
  bool Link(CLinkChannel& peer);
  /// Takes the rings from the linking peer.
  void SetRings(std::shared_ptr<AudioBuffer> input, std::shared_ptr<AudioBuffer> output);
  bool IsLinked() const;

  /// Reads what the peer wrote (silence when nothing is there), or the held-call signal while hold is on.
  bool Read(void* buffer, std::size_t length) override;
  /// Appends to what the peer reads; the oldest audio drops out when the ring is full.
  bool Write(const void* buffer, std::size_t length) override;
  bool Close() override;
  bool IsOpen() const override { return m_open.load(); }
  const std::string& GetName() const { return m_name; }

  /// Starts (the held-call signal when enabled and loadable) or stops replacing what Read returns.
  void SetHoldSound(bool on);
  /// The hold timer's tick: the signal falls silent or sounds again.
  void OnHoldSoundPlayAgain();
  bool IsHoldActive() const { return m_holdActive.load(); }

private:
  struct Rings {
    std::shared_ptr<AudioBuffer> input;
    std::shared_ptr<AudioBuffer> output;
  };
  Rings TakeRings() const;
  void ReadHoldSound(void* buffer, std::size_t length);

  const std::string m_name;
  ChannelPacing m_writePacing;
  ChannelPacing m_readPacing;
  std::atomic<bool> m_open{true};

  mutable std::mutex m_ringLock;  // leaf: the ring pointers and the first-use flags
  Rings m_rings;
  bool m_firstRead = true;
  bool m_firstWrite = true;

  std::mutex m_holdLock;  // the hold sound and its position
  std::vector<int16_t> m_holdSound;
  std::size_t m_holdPosition = 0;  // bytes
  std::atomic<bool> m_holdActive{false};
  std::atomic<bool> m_playing{false};
  std::unique_ptr<platform::Timer> m_holdTimer;
};

}  // namespace audio
