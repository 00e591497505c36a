// audio/echo_canceller.h - Removes the echo of the far-end signal from blocks of microphone samples with a
// 1280-tap adaptive filter (160 ms at 8000 Hz); the adaptation and double-talk handling are the speexdsp
// canceller's. Samples are real numbers on the 16-bit scale. One thread; no lock.
#pragma once

#include <memory>
#include <vector>

struct SpeexEchoState_;

namespace audio {

class EchoCanceller {
public:
  static constexpr int kFilterTaps = 1280;

  EchoCanceller();
  ~EchoCanceller();
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  /// Forgets what the filter has learnt.
  void Reset();
  /// Cancels the echo of `farEnd` in `count` samples of `microphone`, in place. The block length is fixed by
  /// the first call; a call with another length starts the filter over.
  void Process(float* microphone, const float* farEnd, int count);

private:
  struct StateDeleter {
    void operator()(SpeexEchoState_* state) const;
  };

  std::unique_ptr<SpeexEchoState_, StateDeleter> m_state;
  int m_blockLength = 0;
  std::vector<short> m_microphone;
  std::vector<short> m_farEnd;
  std::vector<short> m_output;
};

}  // namespace audio
