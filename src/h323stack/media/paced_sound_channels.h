// h323stack/media/paced_sound_channels.h - Sound channels without hardware, paced in real time at 8000
// samples a second: one plays a sine tone into Read, one keeps what Write gives it. Test equipment for
// loopback calls and the command-line call tool.
#pragma once

#include "platform/sound_channel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace h323 {

class PacedSoundChannel : public PSoundChannel {
public:
  /// Closes the channel; a Read or Write waiting for its time returns at once.
  bool Close() override;
  bool IsOpen() const override { return m_open.load(); }
  /// Bytes moved through Read or Write since construction.
  std::uint64_t GetBytesMoved() const { return m_bytesMoved.load(); }

protected:
  /// Sleeps until `bytes` more of audio are due since the first call.
  void pace(std::size_t bytes);

private:
  std::atomic<bool> m_open{true};
  std::atomic<std::uint64_t> m_bytesMoved{0};
  std::mutex m_paceMutex;
  std::condition_variable m_closed;
  bool m_started = false;
  std::chrono::steady_clock::time_point m_start;
  std::uint64_t m_paced = 0;
};

class ToneSoundChannel final : public PacedSoundChannel {
public:
  ToneSoundChannel(double frequency, std::int16_t amplitude);
  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;

private:
  double m_frequency;
  std::int16_t m_amplitude;
  std::uint64_t m_sampleIndex = 0;
};

class RecordingSoundChannel final : public PacedSoundChannel {
public:
  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;
  std::vector<std::int16_t> Samples() const;

private:
  mutable std::mutex m_mutex;
  std::vector<std::int16_t> m_samples;
};

}  // namespace h323
