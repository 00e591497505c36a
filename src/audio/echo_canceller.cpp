/*
 * Converts float blocks of microphone and far-end samples to 16 bits, runs them through the
 * speexdsp canceller and writes the result back over the microphone block. The filter state and
 * the three work buffers are built for one block length and live on between calls.
 */
#include "audio/echo_canceller.h"


#include <speex/speex_echo.h>

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr int kSampleRate = 8000;

short toShort(float x) { return static_cast<short>(std::lrint(std::clamp(x, -32768.0f, 32767.0f))); }

}  // namespace

void EchoCanceller::StateDeleter::operator()(SpeexEchoState_* state) const { speex_echo_state_destroy(state); }

EchoCanceller::EchoCanceller() = default;
EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::Reset() {
  if (m_state)
    speex_echo_state_reset(m_state.get());
}

void EchoCanceller::Process(float* microphone, const float* farEnd, int count) {
  if (count <= 0)
    return;
  // m_blockLength starts at 0, so the first block with samples also comes through here and m_state
  // is set before the canceller uses it.
  if (count != m_blockLength) {
    m_state.reset(speex_echo_state_init(count, kFilterTaps));
    int rate = kSampleRate;
    speex_echo_ctl(m_state.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    m_blockLength = count;
    m_microphone.resize(static_cast<size_t>(count));
    m_farEnd.resize(static_cast<size_t>(count));
    m_output.resize(static_cast<size_t>(count));
  }
  std::transform(microphone, microphone + count, m_microphone.begin(), toShort);
  std::transform(farEnd, farEnd + count, m_farEnd.begin(), toShort);
  speex_echo_cancellation(m_state.get(), m_microphone.data(), m_farEnd.data(), m_output.data());
  std::copy(m_output.begin(), m_output.end(), microphone);
}

}  // namespace audio
