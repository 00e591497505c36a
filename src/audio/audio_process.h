// audio/audio_process.h - Tone generator: fills its sample buffer with one sine tone or the sum of two from a
// 2048-entry table, keeping the phases between fills so that consecutive buffers continue the same wave.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace audio {

class CAudioProcess {
public:
  CAudioProcess(uint32_t sampleRate, int sampleCount);

  int GetSize() const { return static_cast<int>(m_samples.size()); }
  /// Resizes the sample buffer; new samples are 0.
  void SetSize(int sampleCount);
  const int16_t* GetPointer() const { return m_samples.data(); }
  int16_t* GetPointer() { return m_samples.data(); }

  /// Fills the whole buffer with the tone of `frequency1` hertz, or with the sum of the tones of both
  /// frequencies when `frequency2` is not 0. False, buffer untouched, for a sample rate of 0.
  bool GenerateTone(uint32_t frequency1, uint32_t frequency2);
  /// Sets every sample to 0; the phases are kept.
  void Silence();
  /// Adds `src` into `dst` as MixPcmSamples does (the count is in bytes), saturating at both ends.
  static void MixSamples(int16_t* dst, const int16_t* src, int byteCount);

private:
  static constexpr uint32_t kTableSize = 2048;
  static constexpr uint32_t kPhaseCycle = kTableSize * 256;  // phases count 1/256 of a table entry

  uint32_t phaseStep(uint32_t frequency) const;
  int16_t tableSample(uint32_t phase) const { return static_cast<int16_t>(m_table[phase / 256] - 4095); }

  std::vector<int16_t> m_samples;
  uint32_t m_sampleRate;
  std::array<int16_t, kTableSize> m_table;  // 4095 * sin + 4095: 0 .. 8190
  uint32_t m_phase1 = 0;
  uint32_t m_phase2 = 0;
};

}  // namespace audio
