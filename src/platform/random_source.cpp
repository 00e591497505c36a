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
  const auto span = static_cast<std::uint32_t>(high - low) + 1;
  return low + static_cast<int>(random.Number() % span);
}

}  // namespace platform
