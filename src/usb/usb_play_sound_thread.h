// usb/usb_play_sound_thread.h - Plays one sound on one device and ends: a WAV file, or a sequence of tone
// periods with pauses. The device monitor keeps the running players and deletes the finished ones.
#pragma once

#include "foundation/my_thread.h"
#include "usb/play_channel.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace usb {

struct ToneSequence {
  int tonePeriodMs = 0;
  int frequency1 = 0;
  int frequency2 = 0;
  int frequency3 = 0;
  int silencePeriodMs = 0;
  int pulses = 0;
};

class CUsbPlaySoundThread final : public foundation::CMyThread {
public:
  /// Plays the WAV file `fileName` on `channel`; starts at once at time-critical priority.
  CUsbPlaySoundThread(std::filesystem::path fileName, std::unique_ptr<PlayChannel> channel);
  /// Plays the tone sequence on `channel`; starts at once at time-critical priority.
  CUsbPlaySoundThread(std::unique_ptr<PlayChannel> channel, ToneSequence tones);
  /// A player with nothing to play: it starts like the others and finishes at once.
  CUsbPlaySoundThread();
  ~CUsbPlaySoundThread() override;

  /// True once the playback ended and the channel was closed.
  bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
  /// The file played; empty for a tone sequence.
  std::filesystem::path GetFileName() const { return m_fileName; }
  /// Aborts the playback, waits for the thread to end and closes the channel. Any thread but the player's.
  void StopPlaying();
  /// Aborts and closes the channel without waiting for the thread, which then finishes by itself.
  void AbortPlaying();

protected:
  int Main() override;

private:
  void PlayFile();
  void PlayTones();

  const std::filesystem::path m_fileName;
  const ToneSequence m_tones;
  const bool m_toneMode;
  const std::unique_ptr<PlayChannel> m_channel;
  const std::string m_deviceName;
  std::atomic<bool> m_finished{false};
};

}  // namespace usb
