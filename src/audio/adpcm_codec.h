// audio/adpcm_codec.h - The state of an ITU-T G.726 (ADPCM) coder, kept by every USB sound channel and thread
// and reset when a sound thread starts.
#pragma once

#include <cstdint>

namespace audio {

struct CAdpcmState {
  int32_t yl;     // locked (slow) quantizer scale factor
  int16_t yu;     // unlocked (fast) quantizer scale factor
  int16_t dms;    // short-term average of the quantizer output
  int16_t dml;    // long-term average of the quantizer output
  int16_t ap;     // speed control
  int16_t a[2];   // pole predictor coefficients
  int16_t b[6];   // zero predictor coefficients
  int16_t pk[2];  // signs of the last two partial signals
  int16_t dq[6];  // last six quantized differences, in the coder's floating form
  int16_t sr[2];  // last two reconstructed signals, in the coder's floating form
  int8_t td;      // tone detected

  friend bool operator==(const CAdpcmState&, const CAdpcmState&) = default;
};

class CAdpcmCodec {
public:
  /// Starts with its state at the reset values.
  CAdpcmCodec();
  virtual ~CAdpcmCodec() = default;

  /// Sets `state` to the G.726 reset values.
  static void InitState(CAdpcmState& state);

  CAdpcmState& GetState() { return m_state; }
  const CAdpcmState& GetState() const { return m_state; }

private:
  CAdpcmState m_state;
};

}  // namespace audio
