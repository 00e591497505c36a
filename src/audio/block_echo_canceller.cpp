/*
 * Collects single samples into blocks, because speexdsp works on whole blocks of 16-bit samples,
 * and hands back the previous block's result one sample at a time. Init must succeed before
 * anything is cancelled. Process then fills the two input rings, and each full block goes through
 * cancelBlock, which refills the output ring.
 */
#include "audio/block_echo_canceller.h"

#include "audio/pcm_sample.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr int kSampleRate = 8000;

}  // namespace

void BlockEchoCanceller::EchoDeleter::operator()(SpeexEchoState_* state) const { speex_echo_state_destroy(state); }

void BlockEchoCanceller::PreprocessDeleter::operator()(SpeexPreprocessState_* state) const {
  speex_preprocess_state_destroy(state);
}

BlockEchoCanceller::BlockEchoCanceller() = default;
BlockEchoCanceller::~BlockEchoCanceller() = default;

bool BlockEchoCanceller::Init(int taps, int blockLength, double suppressionDb) {
  // The preprocessor is released first because it holds a pointer to the echo state.
  m_preprocess.reset();
  m_echo.reset();
  // A length of 0 makes Process return the near end unchanged, and it stays 0 when the arguments
  // are refused below.
  m_blockLength = 0;
  m_pending = 0;
  if (taps <= 0 || blockLength <= 0)
    return false;

  m_echo.reset(speex_echo_state_init(blockLength, taps));
  int rate = kSampleRate;
  speex_echo_ctl(m_echo.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  m_preprocess.reset(speex_preprocess_state_init(blockLength, kSampleRate));
  int off = 0;
  speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_DENOISE, &off);
  // Links the preprocessor to the canceller so that it can estimate the echo left over; this link
  // is why the echo state must live longer.
  speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, m_echo.get());
  // The library takes whole decibels, so -39.6 becomes -40, and a positive value is cut to 0,
  // which means no suppression.
  int suppress = static_cast<int>(std::lround(std::min(suppressionDb, 0.0)));
  speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &suppress);
  // The same limit applies while the near end is speaking, for which the library keeps a separate
  // setting.
  speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &suppress);

  m_blockLength = blockLength;
  m_farEnd.Allocate(blockLength);
  m_nearEnd.Allocate(blockLength);
  m_error.Allocate(blockLength);
  m_farBlock.assign(static_cast<size_t>(blockLength), 0);
  m_nearBlock.assign(static_cast<size_t>(blockLength), 0);
  m_outBlock.assign(static_cast<size_t>(blockLength), 0);
  return true;
}

double BlockEchoCanceller::Process(double farEnd, double nearEnd) {
  if (m_blockLength == 0)
    return nearEnd;
  m_farEnd.Push(static_cast<float>(farEnd));
  m_nearEnd.Push(static_cast<float>(nearEnd));
  // The error ring holds the last cancelled block; its oldest sample leaves as this sample's output.
  const double output = m_error.At(m_pending + 1 - m_blockLength);
  // For blocks of 160, the reads above run from offset -159 to offset 0, so the last old output
  // has left before cancelBlock pushes 160 new ones.
  if (++m_pending == m_blockLength) {
    cancelBlock();
    m_pending = 0;
  }
  return output;
}

void BlockEchoCanceller::cancelBlock() {
  for (int i = 0; i < m_blockLength; ++i) {
    const int offset = i + 1 - m_blockLength;  // oldest first
    m_farBlock[static_cast<size_t>(i)] = static_cast<short>(ToPcmSample(m_farEnd.At(offset)));
    m_nearBlock[static_cast<size_t>(i)] = static_cast<short>(ToPcmSample(m_nearEnd.At(offset)));
  }
  speex_echo_cancellation(m_echo.get(), m_nearBlock.data(), m_farBlock.data(), m_outBlock.data());
  // Works in place on the cancelled block and must follow the cancellation, whose updated echo
  // state it reads.
  speex_preprocess_run(m_preprocess.get(), m_outBlock.data());
  for (const short sample : m_outBlock)
    m_error.Push(static_cast<float>(sample / 32767.0));
}

}  // namespace audio
