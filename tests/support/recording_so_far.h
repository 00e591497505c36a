// tests/support/recording_so_far.h - Reads the samples of a recording that a simulated device is still
// writing: its WAV header does not tell the length yet, so everything after the 44-byte header is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

/// The 16-bit PCM samples written so far; empty when the file is missing or shorter than its header.
inline std::vector<std::int16_t> readRecordingSoFar(const std::filesystem::path& wav) {
  constexpr std::size_t kHeader = 44;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeader) return {};
  std::vector<std::int16_t> samples((bytes.size() - kHeader) / 2);
  std::memcpy(samples.data(), bytes.data() + kHeader, samples.size() * 2);
  return samples;
}

}  // namespace testsupport
