// A number from a range: the drawn number folded into the range, both ends included, whatever the range.
#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <climits>

namespace platform {
namespace {

class FixedRandom final : public RandomSource {
public:
  explicit FixedRandom(std::uint32_t number) : m_number(number) {}
  std::uint32_t Number() override { return m_number; }

private:
  std::uint32_t m_number;
};

TEST(RandomBetween, FoldsTheDrawnNumberIntoTheRange) {
  struct Case {
    std::uint32_t drawn;
    int low, high, expected;
  };
  for (const Case& c : {Case{7, 100, 250, 107}, Case{151, 100, 250, 100}, Case{150, 100, 250, 250},
                        Case{5, -3, 3, 2}, Case{9, 4, 4, 4}, Case{9, 10, 4, 10},
                        Case{0xFFFFFFFFu, INT_MIN, INT_MAX, INT_MAX}, Case{0, INT_MIN, INT_MAX, INT_MIN}}) {
    FixedRandom random(c.drawn);
    EXPECT_EQ(RandomBetween(random, c.low, c.high), c.expected) << c.drawn << " in " << c.low << ".." << c.high;
  }
}

}  // namespace
}  // namespace platform
