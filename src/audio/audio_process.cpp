#include "audio/audio_process.h"

#include "audio/mix_pcm_samples.h"

#include <algorithm>
#include <cmath>

namespace audio {

CAudioProcess::CAudioProcess(uint32_t sampleRate, int sampleCount)
    : m_samples(static_cast<size_t>(std::max(sampleCount, 0))), m_sampleRate(sampleRate) {
  for (uint32_t i = 0; i < kTableSize; ++i)
    m_table[i] = static_cast<int16_t>(4095.0 * std::sin(6.283185307179586 * (i / 2048.0)) + 4095.0);
}

void CAudioProcess::SetSize(int sampleCount) { m_samples.resize(static_cast<size_t>(std::max(sampleCount, 0))); }

uint32_t CAudioProcess::phaseStep(uint32_t frequency) const {
  // Frequencies below 8192 Hz fit the 32-bit product. Reducing the step to one cycle keeps the phase below a
  // cycle after a single subtraction, so a frequency at or above the sample rate cannot index past the table.
  return ((frequency << 19) / m_sampleRate) % kPhaseCycle;
}

bool CAudioProcess::GenerateTone(uint32_t frequency1, uint32_t frequency2) {
  if (m_sampleRate == 0)
    return false;
  const uint32_t step1 = phaseStep(frequency1);
  const uint32_t step2 = phaseStep(frequency2);
  auto advance = [](uint32_t& phase, uint32_t step) {
    phase += step;
    if (phase >= kPhaseCycle)
      phase -= kPhaseCycle;
  };
  for (auto& sample : m_samples) {
    if (frequency2 == 0) {
      sample = tableSample(m_phase1);
      advance(m_phase1, step1);
    } else {
      sample = saturateSample(int32_t{tableSample(m_phase1)} + int32_t{tableSample(m_phase2)});
      advance(m_phase1, step1);
      advance(m_phase2, step2);
    }
  }
  return true;
}

void CAudioProcess::Silence() { std::fill(m_samples.begin(), m_samples.end(), int16_t{0}); }

void CAudioProcess::MixSamples(int16_t* dst, const int16_t* src, int byteCount) { MixPcmSamples(dst, src, byteCount); }

}  // namespace audio
