// tests/support/wav_samples.h - Reads back the samples of a WAV file a test or a simulated device recorded.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

/// The samples of a mono 8000 Hz WAV file as 16-bit values; empty when the file cannot be read or is not one.
inline std::vector<std::int16_t> readWavSamples(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples;
  if (info.samplerate == 8000 && info.channels == 1) {
    samples.resize(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), info.frames)));
  }
  sf_close(file);
  return samples;
}

}  // namespace testsupport
