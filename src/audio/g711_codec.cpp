/*
 * Wraps spandsp's mu-law and A-law conversions, one class for each law. Single samples go straight
 * through static calls; frames go through the shared decodeFrame into a buffer sized once by the
 * constructor, which the next frame overwrites.
 */
#include "audio/g711_codec.h"

#include <spandsp.h>

#include <algorithm>

namespace audio {

namespace {

template <class Decode>
int decodeFrame(std::vector<int16_t>& samples, const uint8_t* codes, int count, Decode decode) {
  // A count above the frame size is cut and a negative one decodes nothing; after a short frame
  // the samples past n are still those from before.
  const int n = std::clamp(count, 0, static_cast<int>(samples.size()));
  for (int i = 0; i < n; ++i)
    samples[static_cast<size_t>(i)] = decode(codes[i]);
  return n;
}

}  // namespace

CMyMuLawCodec::CMyMuLawCodec(int frameSize) : m_samples(static_cast<size_t>(std::max(frameSize, 0))) {}

uint8_t CMyMuLawCodec::EncodeSample(int16_t sample) { return linear_to_ulaw(sample); }

int16_t CMyMuLawCodec::DecodeSample(uint8_t code) { return ulaw_to_linear(code); }

int CMyMuLawCodec::DecodeFrame(const uint8_t* codes, int count) {
  return decodeFrame(m_samples, codes, count, &ulaw_to_linear);
}

CMyALawCodec::CMyALawCodec(int frameSize) : m_samples(static_cast<size_t>(std::max(frameSize, 0))) {}

uint8_t CMyALawCodec::EncodeSample(int16_t sample) { return linear_to_alaw(sample); }

int16_t CMyALawCodec::DecodeSample(uint8_t code) { return alaw_to_linear(code); }

int CMyALawCodec::DecodeFrame(const uint8_t* codes, int count) {
  return decodeFrame(m_samples, codes, count, &alaw_to_linear);
}

}  // namespace audio
