// usb/usb_sound_channel.h - The sound channel of calls, players and documenting copies on a USB sound device,
// bound by the device's name to its sound thread: a play channel writes 16-bit PCM into the ring that the
// thread drains, a record channel reads the ring that the thread fills. Read and Write pace the caller to
// real time (16 bytes a millisecond); the channel adds a volume, a mute, a copy of everything to a documenting
// device, the listening mixer's feeds, the held-call sound and a pair of channels on the second operator's
// device: the second operator hears both directions and is heard in both.
//
// Locks: the read lock, then the write lock (both recursive); Open, Close, the writes and Read hold the write
// lock, also while pacing. Buffer pointers handed in by the sound thread and the listening mixer sit under a
// leaf lock, so that those may set them while holding their own locks. The owner closes before destroying;
// the destructor closes as well, so that no list keeps a pointer to a dead channel.
#pragma once

#include "audio/adpcm_codec.h"
#include "audio/audio_buffer.h"
#include "audio/audio_delay.h"
#include "audio/channel_pacing.h"
#include "audio/device_filter_host.h"
#include "platform/sound_channel.h"
#include "platform/timer_service.h"
#include "usb/attached_sound_channel.h"
#include "usb/sound_channel_host.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usb {

/// Where a USB sound channel paces, waits for its device and runs its hold timer.
struct SoundChannelClocks {
  /// Waits until `ring` holds `count` bytes or `timeout` has passed; true when they came.
  using RingWait = std::function<bool(audio::AudioBuffer& ring, int count, std::chrono::microseconds timeout)>;

  /// Where the pacing reads the time and sleeps; null for the steady clock.
  audio::AudioDelay::TimeSource* time = nullptr;
  /// Runs the hold timer; null for the process's own.
  platform::TimerService* timers = nullptr;
  /// How a paced read waits for the device's next block; empty for the ring's own wait on the steady clock.
  RingWait ringWait;
};

class CUsbSoundChannel final : public PSoundChannel, public AttachedSoundChannel, public audio::DeviceAudioChannel {
public:
  /// Largest Read or Write; larger calls are refused.
  static constexpr std::size_t kMaxTransfer = 8192;

  explicit CUsbSoundChannel(SoundChannelHost& host, SoundChannelClocks clocks = {});
  /// Constructs and opens; the owner tests IsOpen.
  CUsbSoundChannel(const std::string& device, const std::string& documentingDevice, Directions direction,
                   SoundChannelHost& host, SoundChannelClocks clocks = {});
  ~CUsbSoundChannel() override;

  /// Binds the channel to the sound thread of `device`; a channel that is open is closed first. The format is
  /// recorded and not checked: the channel always carries 16-bit mono samples at 8000 Hz.
  bool Open(const std::string& device, const std::string& documentingDevice, Directions direction,
            unsigned channels = 1, unsigned sampleRate = 8000, unsigned bitsPerSample = 16);
  bool Close() override;
  bool IsOpen() const override { return m_open.load(); }
  /// Stops a running Write after its current block; later Writes skip their whole blocks.
  bool Abort();
  /// Replaces the channels on the second operator's device. A pair is opened only for a channel that is not
  /// documenting, whose documenting device is another device, and that is not on the second operator's device
  /// itself; without a second operator the channel has none. Read and Write then mix the second operator's
  /// recording in and pass their device's audio on to it; Close closes the pair.
  void OpenSecondDeviceChannels();

  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;
  /// Write and Read without the pacing, for callers paced elsewhere.
  bool WritePlayData(const std::int16_t* samples, int bytes) override;
  bool ReadRecordData(std::int16_t* samples, int bytes) override;
  /// A device's recorded block for a documenting channel: scaled, never muted or paced.
  bool WriteDocumentingData(const std::int16_t* samples, int bytes);
  /// The same without the listening feed.
  bool WriteDocumentingDataNoFeed(const std::int16_t* samples, int bytes);
  /// A reduced read for mixing the recorded audio elsewhere: no volume, no pacing, no hold.
  bool ReadForMix(std::int16_t* samples, int bytes);

  /// The volume factor is percent / 50: 50 leaves samples unchanged.
  void SetVolume(int percent);
  int GetVolume() const;
  void SetMute(bool flag) { m_muted = flag; }
  bool IsMuted() const override { return m_muted.load(); }
  /// Read adds the listening mixer's return into what it records instead of feeding the mixer.
  void SetRecordMixing() { m_recordMixing = true; }
  void ClearRecordMixing() { m_recordMixing = false; }
  void SetListeningFeedOnWrite(bool flag) { m_feedOnWrite = flag; }
  void MarkSecondary() { m_secondary = true; }
  bool IsSecondary() const { return m_secondary.load(); }
  void SetDocumenting(bool flag) { m_documenting = flag; }
  void SetDocumentingMode(int mode) { m_documentingMode = mode; }
  bool IsRadioDocumenting() const override { return m_radioDocumenting.load(); }
  Directions GetDirection() const { return m_direction.load(); }
  std::string GetName() const { return GetDeviceName(); }

  /// Starts (true) or stops the held-call sound, which then replaces what Read records.
  bool PlayHoldSound(bool start);
  /// The hold timer's tick: the hold sound falls silent or sounds again.
  void OnHoldSoundPlayAgain();
  bool IsHoldActive() const { return m_holdActive.load(); }

  // AttachedSoundChannel
  bool IsPlayer() const override { return GetDirection() == Player; }
  std::string GetDeviceName() const override;
  void SetPlayBuffer(std::shared_ptr<audio::AudioBuffer> buffer) override;
  std::shared_ptr<audio::AudioBuffer> GetPlayBuffer() const override;
  void SetRecordBuffer(std::shared_ptr<audio::AudioBuffer> buffer) override;
  std::shared_ptr<audio::AudioBuffer> GetRecordBuffer() const override;
  void SetFirstListeningBuffer(std::shared_ptr<audio::AudioBuffer> buffer) override;
  void SetSecondListeningBuffer(std::shared_ptr<audio::AudioBuffer> buffer) override;
  std::shared_ptr<audio::AudioBuffer> GetFirstListeningBuffer() const override;
  std::shared_ptr<audio::AudioBuffer> GetSecondListeningBuffer() const override;

  /// Write-family calls since construction.
  int GetWriteCount() const { return m_writeCount.load(); }

private:
  struct Buffers {
    std::shared_ptr<audio::AudioBuffer> play;
    std::shared_ptr<audio::AudioBuffer> record;
    std::shared_ptr<audio::AudioBuffer> listeningFeed;
    std::shared_ptr<audio::AudioBuffer> listeningReturn;
  };

  bool WriteBlocks(std::int16_t* samples, std::size_t length);
  bool WriteDocumenting(const std::int16_t* samples, int bytes, bool feed);
  bool ReadRecorded(void* buffer, std::size_t length, bool paced);
  /// Keeps the record ring at most a read ahead of the reads of `length`: at the first read, and in quiet.
  void DropBacklog(audio::AudioBuffer& record, std::size_t length);
  void ReadWithSecondDevice(std::int16_t* samples, std::size_t length, audio::AudioBuffer& record);
  void PassOn(std::int16_t* samples, std::size_t length, const Buffers& buffers);
  void CopyHoldSound(std::int16_t* samples, std::size_t length);
  void OpenDocumentingCopy();
  std::unique_ptr<CUsbSoundChannel> OpenSecondDeviceChannel(const std::string& secondDevice, Directions direction);
  void CloseSecondDeviceChannels();
  void ApplyVolume(std::int16_t* samples, std::size_t bytes) const;
  Buffers TakeBuffers() const;

  SoundChannelHost& m_host;
  const SoundChannelClocks m_clocks;
  audio::ChannelPacing m_writePacing;
  audio::ChannelPacing m_readPacing;
  platform::TimerService& m_timers;

  mutable std::recursive_mutex m_readLock;
  mutable std::recursive_mutex m_writeLock;

  mutable std::mutex m_bufferLock;  // leaf: guards m_buffers only
  Buffers m_buffers;

  mutable std::mutex m_nameLock;  // leaf: guards the two names
  std::string m_deviceName;
  std::string m_documentingDevice;

  std::atomic<bool> m_open{false};
  std::atomic<Directions> m_direction{Player};
  std::atomic<double> m_volume{1.0};
  std::atomic<bool> m_muted{false};
  std::atomic<bool> m_documenting{false};
  std::atomic<int> m_documentingMode{1};
  std::atomic<bool> m_radioDocumenting{false};
  std::atomic<bool> m_feedOnWrite{true};
  std::atomic<bool> m_recordMixing{false};
  std::atomic<bool> m_secondary{false};
  std::atomic<bool> m_aborted{false};
  std::atomic<int> m_writeCount{0};
  bool m_dropBacklog = true;  // under the read lock
  // The record ring's drain, under the read lock: the fewest bytes stored before a read in the current
  // window, the bytes read in it, and the surplus still to drop at a quiet stretch.
  int m_lowestStored = std::numeric_limits<int>::max();
  std::size_t m_windowRead = 0;
  int m_surplus = 0;

  std::unique_ptr<CUsbSoundChannel> m_documentingCopy;  // under the write lock
  std::unique_ptr<CUsbSoundChannel> m_secondPlay;       // under the write lock
  std::unique_ptr<CUsbSoundChannel> m_secondRecord;     // under the write lock

  // Held-call sound: the samples and position under the read lock, the flags read by Read without it.
  std::vector<std::int16_t> m_holdSound;
  std::size_t m_holdPosition = 0;  // bytes
  std::atomic<bool> m_holdActive{false};
  std::atomic<bool> m_holdSounding{false};
  std::unique_ptr<platform::Timer> m_holdTimer;
  audio::CAdpcmCodec m_adpcm;  // coder state kept with the channel; its speech is G.711
};

}  // namespace usb
