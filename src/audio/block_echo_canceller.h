// audio/block_echo_canceller.h - Echo canceller fed one far-end and one near-end sample at a time (real
// numbers, full scale 1.0). It gathers blocks of M samples in float rings, cancels each block with an N-tap
// adaptive filter (speexdsp) and suppresses the residual echo, so every output sample comes one block late.
// One thread; no lock.
#pragma once

#include "audio/float_ring.h"

#include <memory>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace audio {

class BlockEchoCanceller {
public:
  BlockEchoCanceller();
  ~BlockEchoCanceller();
  BlockEchoCanceller(const BlockEchoCanceller&) = delete;
  BlockEchoCanceller& operator=(const BlockEchoCanceller&) = delete;

  /// Sets N taps, the block length M and the residual-echo suppression in decibels (negative: how far a
  /// residual echo is pushed down). False, and the canceller passes the near end through, when N or M is not
  /// positive.
  bool Init(int taps, int blockLength, double suppressionDb);
  /// Takes one far-end and one near-end sample; returns the near end with the echo removed, M samples late.
  double Process(double farEnd, double nearEnd);

private:
  struct EchoDeleter {
    void operator()(SpeexEchoState_* state) const;
  };
  struct PreprocessDeleter {
    void operator()(SpeexPreprocessState_* state) const;
  };

  void cancelBlock();

  int m_blockLength = 0;
  int m_pending = 0;  // samples gathered towards the next block
  FloatRing m_farEnd;
  FloatRing m_nearEnd;
  FloatRing m_error;  // the output of the last cancelled block
  std::vector<short> m_farBlock;
  std::vector<short> m_nearBlock;
  std::vector<short> m_outBlock;
  std::unique_ptr<SpeexEchoState_, EchoDeleter> m_echo;
  std::unique_ptr<SpeexPreprocessState_, PreprocessDeleter> m_preprocess;  // uses m_echo: declared after it
};

}  // namespace audio
