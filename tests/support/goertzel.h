// tests/support/goertzel.h - Power of one frequency in a stretch of 8000 Hz samples (Goertzel filter).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testsupport {

inline double goertzelPower(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count, double frequency) {
  const double coeff = 2 * std::cos(2 * std::numbers::pi * frequency / 8000.0);
  double q1 = 0, q2 = 0;
  for (std::size_t i = from; i < from + count && i < s.size(); ++i) {
    const double q0 = coeff * q1 - q2 + s[i];
    q2 = q1;
    q1 = q0;
  }
  return q1 * q1 + q2 * q2 - coeff * q1 * q2;
}

/// Whether the last half second of `samples` carries `frequency` a hundred times above `other`; false until a
/// whole second has come together.
inline bool lastHalfSecondCarries(const std::vector<std::int16_t>& samples, double frequency, double other) {
  if (samples.size() < 8000) return false;
  const std::size_t from = samples.size() - 4000;
  return goertzelPower(samples, from, 4000, frequency) > 100 * goertzelPower(samples, from, 4000, other);
}

}  // namespace testsupport
