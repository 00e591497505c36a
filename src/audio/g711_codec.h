// audio/g711_codec.h - G.711 mu-law and A-law coders of single samples and whole frames, as ITU-T G.711
// defines them.
#pragma once

#include <cstdint>
#include <vector>

namespace audio {

class CMyMuLawCodec {
public:
  /// `frameSize`: samples per frame of the frame decoder.
  explicit CMyMuLawCodec(int frameSize);

  static uint8_t EncodeSample(int16_t sample);
  static int16_t DecodeSample(uint8_t code);
  /// Decodes up to one frame of codes into the sample buffer; returns the samples decoded.
  int DecodeFrame(const uint8_t* codes, int count);
  /// The decoded samples of the last frame.
  const std::vector<int16_t>& GetSampleBuffer() const { return m_samples; }

private:
  std::vector<int16_t> m_samples;
};

class CMyALawCodec {
public:
  explicit CMyALawCodec(int frameSize);

  static uint8_t EncodeSample(int16_t sample);
  static int16_t DecodeSample(uint8_t code);
  int DecodeFrame(const uint8_t* codes, int count);
  const std::vector<int16_t>& GetSampleBuffer() const { return m_samples; }

private:
  std::vector<int16_t> m_samples;
};

}  // namespace audio
