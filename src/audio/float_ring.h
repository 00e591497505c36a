// audio/float_ring.h - A fixed-size ring of single-precision samples addressed relative to the newest one.
#pragma once

#include <memory>

namespace audio {

class FloatRing {
public:
  FloatRing() = default;

  /// Replaces the samples by `size` zeros; the index starts at 0. A size below 1 resets the ring.
  void Allocate(int size);
  /// Empties the ring: index -1, size 0.
  void Reset();
  /// Advances the index with wrap-around and stores `x` there; returns the new index (-1 on an empty ring).
  int Push(float x);
  /// As Push, returning where the value is stored (nullptr on an empty ring).
  float* PushRef(float x);
  /// The sample at index + `offset`, wrapped once in either direction: 0 is the newest, -1 the one before.
  /// Offsets reach at most one ring length either way; 0 on an empty ring.
  float At(int offset) const;
  float Current() const { return At(0); }
  int Size() const { return m_size; }
  int Index() const { return m_index; }

private:
  int m_index = -1;
  int m_size = 0;
  std::unique_ptr<float[]> m_samples;
};

}  // namespace audio
