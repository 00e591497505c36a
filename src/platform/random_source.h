// platform/random_source.h - Random numbers behind an interface, so that what draws them (the test
// generators' address choice and call times) can be given a fixed sequence in tests.
#pragma once

#include <cstdint>

namespace platform {

class RandomSource {
public:
  virtual ~RandomSource() = default;
  /// A uniformly distributed 32-bit number. Any thread.
  virtual std::uint32_t Number() = 0;
};

/// The process's shared generator, seeded once from the system's entropy source.
RandomSource& sharedRandom();

/// `low` + (a number modulo (`high` - `low` + 1)): a uniform integer from `low` to `high`, both included;
/// `low` when `high` is not above it.
int RandomBetween(RandomSource& random, int low, int high);

}  // namespace platform
