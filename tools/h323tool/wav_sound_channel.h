// h323tool/wav_sound_channel.h - A sound channel that writes what a call receives to a WAV file (16-bit
// PCM, mono, 8000 Hz), paced in real time like a sound device.
#pragma once

#include "audio/filter_info.h"
#include "audio/pcm_to_wav_file.h"
#include "h323stack/media/paced_sound_channels.h"

#include <filesystem>

class WavSoundChannel final : public h323::PacedSoundChannel, private audio::FilterProducer {
public:
  explicit WavSoundChannel(const std::filesystem::path& path) : m_file(path, audio::CPcmToWavFile::kPcmFormat) {}
  bool IsRecording() const { return m_file.IsOpen(); }
  /// Plays nothing: silence.
  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;

private:
  audio::CPcmToWavFile m_file;
};
