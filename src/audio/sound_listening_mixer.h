// audio/sound_listening_mixer.h - Adds together, block by block, the audio of every sound device, keeps the
// last second of that mix, hands each mixed block to the silent channels registered as its listeners, and
// records the mix to WAV files of at most 300 seconds while the operator holds the recording key.
//
// Threads: a periodic ticker (absolute deadlines) mixes one block every block period (OnTimer); the
// mixer's own thread writes the recording, twice a second when the flush timer asks, so file writing never
// delays the mixing; the channels' owners add and remove listeners; the device monitor starts and closes
// recordings. The listener lock guards the listener maps and is held while the mix is handed to them; the
// record lock guards the file and is held for a whole flush, start or close. No lock is held while another
// of them is taken; the rings have their own locks.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/pcm_to_wav_file.h"
#include "foundation/my_thread.h"
#include "platform/periodic_ticker.h"
#include "platform/timer_service.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

/// A sound device as the mixer reads it: its sound thread.
class MixSource {
public:
  virtual ~MixSource() = default;
  /// False once the device's thread reads a raw stream; the mixer then runs its play cycle for it.
  virtual bool IsFramedMode() const = 0;
  /// One play cycle of the device.
  virtual void OnUsbPlaying() = 0;
  /// Copies `bytes` of the device's mix into `buffer`; not 0 when it delivered.
  virtual int ReadMixedAudio(int16_t* buffer, int bytes) = 0;
};

/// A sound channel that the mixer gives two listening buffers while it is registered. The mixer calls
/// IsOpen under its listener lock: it must not call back into the mixer. A channel removes itself before it
/// is destroyed.
class ListeningChannel {
public:
  virtual ~ListeningChannel() = default;
  virtual void SetFirstListeningBuffer(std::shared_ptr<AudioBuffer> buffer) = 0;
  virtual void SetSecondListeningBuffer(std::shared_ptr<AudioBuffer> buffer) = 0;
  virtual std::shared_ptr<AudioBuffer> GetFirstListeningBuffer() const = 0;
  virtual std::shared_ptr<AudioBuffer> GetSecondListeningBuffer() const = 0;
  virtual bool IsOpen() const = 0;
};

/// USB sound channels only register; silent (null) channels also receive every mixed block.
enum class ListenerKind { Usb, Null };

using MixSourceList = std::vector<std::shared_ptr<MixSource>>;

struct ListeningMixerLinks {
  /// The sound devices to mix, asked for every block: a list that its owner replaces when devices come and
  /// go, so that a block costs neither an allocation nor the owner's lock. Without it nothing is mixed or
  /// recorded; a null list mixes nothing.
  std::function<std::shared_ptr<const MixSourceList>()> sources;
  /// Receives LISTENING_MIXER_EVENT with the cookie of a recording that ended by itself; may be null.
  foundation::Queue* linkQueue = nullptr;
  /// Runs the flush timer; null for the process's own.
  platform::TimerService* timers = nullptr;
  /// Where recordings are written; empty for the working directory.
  std::filesystem::path recordDirectory;
  /// Names the recordings; null for the system clock.
  std::function<std::chrono::system_clock::time_point()> wallClock;
  /// False when the caller drives OnTimer itself (tests) instead of the ticker.
  bool runTicker = true;
};

class CSoundListeningMixer : public foundation::CMyThread {
public:
  /// Bytes of mix kept: one second.
  static constexpr int kMixRingBytes = 16000;
  /// A recording ends at the first flush after more than this many seconds were written.
  static constexpr int kMaxRecordSeconds = 300;
  static constexpr std::chrono::milliseconds kFlushPeriod{500};

  explicit CSoundListeningMixer(ListeningMixerLinks links);
  ~CSoundListeningMixer() override;

  /// Gives the channel two fresh listening buffers and keeps them under it.
  bool AddListener(ListeningChannel& channel, ListenerKind kind);
  /// Takes the channel's buffers back (clearing the channel's pointers to them) and forgets the channel.
  bool RemoveListener(ListeningChannel& channel, ListenerKind kind);

  /// Starts a recording for the key whose data is `cookie`, closing one that runs. A file that cannot be
  /// opened ends the recording at once with LISTENING_MIXER_EVENT carrying `cookie`.
  void StartRecordFile(uint32_t cookie);
  /// Writes what the ring holds into the recording and closes it.
  void CloseRecordFile();

  /// The ticker's period for blocks of `blockBytes`: their playing time in whole milliseconds (8 ms for the
  /// default 128-byte block), at least one.
  static std::chrono::milliseconds BlockPeriod(int blockBytes);
  /// Mixes one block of every device into the ring and the silent listeners: the ticker's work.
  void OnTimer();
  /// The mixer thread's flush: ends a recording past its limit, otherwise writes what the ring holds.
  void WriteMixedBuffer();

  bool IsRecording() const;
  std::filesystem::path GetRecordFileName() const;
  uint32_t GetRecordingCookie() const;
  /// Bytes of mix in the ring.
  int GetMixedSize() const { return m_mixRing.GetSize(); }

protected:
  int Main() override;
  bool InitInstance() override;
  int ExitInstance() override;

private:
  struct Listeners {
    std::map<ListeningChannel*, std::shared_ptr<AudioBuffer>> first;
    std::map<ListeningChannel*, std::shared_ptr<AudioBuffer>> second;
  };

  void ProcessMessages();
  void FlushRing();
  std::filesystem::path MakeRecordFileName() const;
  void PostEnded(uint32_t cookie);
  Listeners& ListenersOf(ListenerKind kind) { return kind == ListenerKind::Usb ? m_usbListeners : m_nullListeners; }

  ListeningMixerLinks m_links;
  platform::TimerService& m_timers;

  // The producer named in the records handed to the recording.
  struct RecordProducer final : FilterProducer {};
  RecordProducer m_recordProducer;

  mutable std::recursive_mutex m_recordLock;
  std::unique_ptr<CPcmToWavFile> m_recordFile;
  std::filesystem::path m_recordFileName;
  int64_t m_samplesWritten = 0;
  uint32_t m_recordingCookie = 0;
  std::unique_ptr<platform::Timer> m_flushTimer;

  AudioBuffer m_mixRing{kMixRingBytes};

  std::mutex m_listenerLock;
  Listeners m_usbListeners;
  Listeners m_nullListeners;

  // Tick side (the ticker's thread, or the caller of OnTimer).
  bool m_statisticsStarted = false;
  platform::Clock::time_point m_statisticsStart{};
  int64_t m_mixedBytes = 0;
  std::vector<int16_t> m_accumulation;  // the block's sum of the sources
  std::vector<int16_t> m_sourceBlock;   // one source's block

  bool m_running = false;
  std::unique_ptr<platform::PeriodicTicker> m_ticker;
};

}  // namespace audio
