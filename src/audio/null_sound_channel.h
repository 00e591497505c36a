// audio/null_sound_channel.h - The stand-in channel of a call direction that no sound device serves: it
// discards what is written and reads silence, the listening mixer's output (once registered with the mixer)
// or the held-call signal; the signal can instead be played on a sound device. Read and Write pace the caller
// to real time, 16 bytes a millisecond.
//
// Threads: Read and Write run on the call's codec threads, the hold timer's tick on the timer thread; the
// listening mixer hands its buffers in under its own lock. Buffer pointers and the hold sound sit under leaf
// locks; the flags are atomics.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/audio_delay.h"
#include "audio/channel_pacing.h"
#include "audio/sound_listening_mixer.h"
#include "platform/sound_channel.h"
#include "platform/timer_service.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

/// What a null channel reaches of the sound devices: the listening mixer and the players.
class NullChannelHost {
public:
  virtual ~NullChannelHost() = default;
  virtual bool AddToListeningMixer(ListeningChannel& channel) = 0;
  virtual bool RemoveFromListeningMixer(ListeningChannel& channel) = 0;
  /// Plays a WAV file on `device` at `volume` percent (50 is unity).
  virtual bool PlaySoundFile(int volume, const std::string& device, const std::string& documentingDevice,
                             const std::filesystem::path& file) = 0;
  /// Plays a tone sequence on `device`.
  virtual bool PlaySine(int volume, const std::string& device, const std::string& documentingDevice, int tonePeriodMs,
                        int frequency1, int frequency2, int frequency3, int silencePeriodMs, int pulses) = 0;
};

/// Where a channel paces and runs its hold timer.
struct ChannelClocks {
  /// Where the pacing reads the time and sleeps; null for the steady clock.
  AudioDelay::TimeSource* time = nullptr;
  /// Runs the hold timer; null for the process's own.
  platform::TimerService* timers = nullptr;
};

class CNullSoundChannel final : public PSoundChannel, public ListeningChannel {
public:
  /// `host` may be null: the channel then never registers and plays nothing on a device.
  CNullSoundChannel(const std::string& deviceName, const std::string& documentingDevice, NullChannelHost* host,
                    ChannelClocks clocks = {});
  ~CNullSoundChannel() override;

  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;
  /// Stops the held-call signal and closes; Read and Write then answer false (still paced).
  bool Close() override;
  bool IsOpen() const override { return m_open.load(); }
  const std::string& GetName() const { return m_name; }
  const std::string& GetDocumentingDevice() const { return m_documentingDevice; }

  /// Registers with the listening mixer, whose mix Read returns from then on.
  void AttachToMixer();
  bool IsListener() const { return m_listener.load(); }

  /// Starts the held-call signal: on `holdDevice` when one is named, otherwise into what Read returns. Nothing
  /// happens when the signal is disabled or cannot be built.
  void StartRemoteHoldSound(const std::string& holdDevice);
  /// The hold timer's tick: the signal in the channel falls silent or sounds again; a hold device plays it once.
  void OnRemoteHoldSoundAgain();
  bool IsHoldTimerRunning() const { return m_holdTimer->isRunning(); }

  // ListeningChannel
  void SetFirstListeningBuffer(std::shared_ptr<AudioBuffer> buffer) override;
  void SetSecondListeningBuffer(std::shared_ptr<AudioBuffer> buffer) override;
  std::shared_ptr<AudioBuffer> GetFirstListeningBuffer() const override;
  std::shared_ptr<AudioBuffer> GetSecondListeningBuffer() const override;

private:
  void ReadListening(void* buffer, std::size_t length);
  void ReadHoldSound(void* buffer, std::size_t length);
  void StopHoldSound();

  const std::string m_name;
  const std::string m_documentingDevice;
  NullChannelHost* const m_host;
  ChannelPacing m_writePacing;
  ChannelPacing m_readPacing;

  std::atomic<bool> m_open{true};
  std::atomic<bool> m_listener{false};
  bool m_firstRead = true;  // the reading codec thread's

  mutable std::mutex m_bufferLock;  // leaf: the two listening buffers
  std::shared_ptr<AudioBuffer> m_firstListening;
  std::shared_ptr<AudioBuffer> m_secondListening;

  mutable std::mutex m_holdLock;  // leaf: the hold sound, its position and device
  std::vector<int16_t> m_holdSound;
  std::size_t m_holdPosition = 0;  // bytes
  std::string m_holdDevice;
  std::atomic<bool> m_playing{false};
  std::unique_ptr<platform::Timer> m_holdTimer;
};

}  // namespace audio
