#include "platform/random_source.h"

#include <mutex>
#include <random>

namespace platform {

namespace {

class SharedRandom final : public RandomSource {
public:
  SharedRandom() : m_engine(std::random_device{}()) {}
  std::uint32_t Number() override {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint32_t>(m_engine());
  }

private:
  std::mutex m_mutex;
  std::mt19937 m_engine;
};

}  // namespace

RandomSource& sharedRandom() {
  static SharedRandom random;
  return random;
}

int RandomBetween(RandomSource& random, int low, int high) {
  // A number is drawn whatever the range, so that the sequence a caller sees does not depend on it.
  const std::uint32_t number = random.Number();
  if (high <= low) return low;
  // Wide enough for the whole range of int.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  return static_cast<int>(low + static_cast<std::int64_t>(number % span));
}

}  // namespace platform
