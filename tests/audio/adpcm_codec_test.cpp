/*
 * Checks that resetting an ADPCM state replaces whatever it held, and that a newly built codec
 * starts out equal to such a state.
 */
#include "audio/adpcm_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

bool all(const int16_t* begin, const int16_t* end, int16_t value) {
  return std::all_of(begin, end, [value](int16_t v) { return v == value; });
}

TEST(CAdpcmCodec, InitStateSetsTheResetValues) {
  audio::CAdpcmState state;
  // The 0x5A fill makes a field that InitState misses fail its check, even one whose reset value
  // is 0.
  std::memset(&state, 0x5A, sizeof state);
  audio::CAdpcmCodec::InitState(state);
  // The two step values agree: yl is yu scaled by 64, 544 * 64 = 34816.
  EXPECT_EQ(state.yl, 34816);
  EXPECT_EQ(state.yu, 544);
  EXPECT_EQ(state.dms, 0);
  EXPECT_EQ(state.dml, 0);
  EXPECT_EQ(state.ap, 0);
  EXPECT_TRUE(all(std::begin(state.a), std::end(state.a), 0));
  EXPECT_TRUE(all(std::begin(state.b), std::end(state.b), 0));
  EXPECT_TRUE(all(std::begin(state.pk), std::end(state.pk), 0));
  EXPECT_TRUE(all(std::begin(state.dq), std::end(state.dq), 32));
  EXPECT_TRUE(all(std::begin(state.sr), std::end(state.sr), 32));
  EXPECT_EQ(state.td, 0);

  audio::CAdpcmCodec codec;
  EXPECT_EQ(codec.GetState(), state);
}

}  // namespace
