/*
 * Puts a coder state to fixed start values, both for a new codec's own state and for one that a
 * caller passes to the static InitState.
 */
#include "audio/adpcm_codec.h"

#include <algorithm>

namespace audio {

CAdpcmCodec::CAdpcmCodec() { InitState(m_state); }

void CAdpcmCodec::InitState(CAdpcmState& state) {
  state.yl = 34816;
  state.yu = 544;
  state.dms = 0;
  state.dml = 0;
  state.ap = 0;
  std::ranges::fill(state.a, int16_t{0});
  std::ranges::fill(state.b, int16_t{0});
  std::ranges::fill(state.pk, int16_t{0});
  std::ranges::fill(state.dq, int16_t{32});
  std::ranges::fill(state.sr, int16_t{32});
  state.td = 0;
}

}  // namespace audio
