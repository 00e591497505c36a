/*
 * Keeps samples in a circular array where m_index marks the newest. Pushing moves the index before
 * storing, so the first sample after Allocate lands in slot 1, or in slot 0 of a ring of one.
 */
#include "audio/float_ring.h"

#include <algorithm>

namespace audio {

void FloatRing::Allocate(int size) {
  if (size < 1) {
    Reset();
    return;
  }
  m_samples = std::make_unique<float[]>(static_cast<size_t>(size));
  m_size = size;
  m_index = 0;
}

void FloatRing::Reset() {
  m_samples.reset();
  m_size = 0;
  m_index = -1;
}

int FloatRing::Push(float x) { return PushRef(x) ? m_index : -1; }

float* FloatRing::PushRef(float x) {
  if (m_size == 0)
    return nullptr;
  m_index = (m_index + 1) % m_size;
  m_samples[static_cast<size_t>(m_index)] = x;
  return &m_samples[static_cast<size_t>(m_index)];
}

float FloatRing::At(int offset) const {
  if (m_size == 0)
    return 0.0f;
  // With size 4 and index 1, offset -3 gives -2, then slot 2; the clamp makes one correction
  // enough.
  int position = m_index + std::clamp(offset, -m_size, m_size);
  if (position < 0)
    position += m_size;
  else if (position >= m_size)
    position -= m_size;
  return m_samples[static_cast<size_t>(position)];
}

}  // namespace audio
