// audio/my_sound.h - A sound loaded from a WAV file for playing on a device: 16-bit PCM, mono, 8000 Hz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace audio {

class CMySound {
public:
  /// Longest sound loaded, in samples (300 s); a longer file is cut there.
  static constexpr int64_t kMaxSamples = 300 * 8000;

  /// Loads the file when it is a 16-bit PCM, mono, 8000 Hz WAV file; any other file, or none, leaves the
  /// sound empty (traced). A missing file is never created.
  explicit CMySound(const std::filesystem::path& path);

  const std::vector<int16_t>& GetSamples() const { return samples; }
  bool IsEmpty() const { return samples.empty(); }

private:
  std::vector<int16_t> samples;
};

}  // namespace audio
