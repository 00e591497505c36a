// h323stack/media/h323_codec.h - Audio codecs of a call: the sound channel they are paced by, their filter
// chain and silence detection, and the two G.711 codecs.
//
// The encoding codec reads PCM from its sound channel (the channel's Read paces it) and produces payload; the
// decoding codec turns payload into PCM and writes it to its channel (paced by Write). Every frame of PCM
// passes the filter chain in place first. The channel may be attached, swapped or closed from other threads
// while the codec runs: such a change waits for the frame in hand, and the next frame waits for the change.
#pragma once

#include "platform/sound_channel.h"

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace h323 {

class H323Codec {
public:
  enum Direction { Encoder, Decoder };
  enum SilenceDetectionMode { NoSilenceDetection, FixedSilenceDetection, AdaptiveSilenceDetection };

  /// One frame of PCM handed to a filter; the filter may change it in place.
  class FilterInfo {
  public:
    FilterInfo(const void* producer, void* data, unsigned size, unsigned length)
        : codec(producer), buffer(data), bufferSize(size), bufferLength(length) {}
    const void* codec;  // the codec (or other producer) that calls the filter
    void* buffer;
    unsigned bufferSize;
    unsigned bufferLength;
  };

  /// A filter handler. The notifier object is its own identity: RemoveFilter takes the same object that
  /// AddFilter was given, which must outlive its registration.
  class FilterNotifier {
  public:
    using Handler = std::function<void(FilterInfo&, std::intptr_t)>;
    explicit FilterNotifier(Handler handler) : m_handler(std::move(handler)) {}
    void operator()(FilterInfo& info, std::intptr_t extra) const { m_handler(info, extra); }

  private:
    Handler m_handler;
  };

  H323Codec(std::string formatName, Direction direction, unsigned samplesPerFrame, unsigned bytesPerFrame);
  virtual ~H323Codec();
  H323Codec(const H323Codec&) = delete;
  H323Codec& operator=(const H323Codec&) = delete;

  const std::string& GetFormatName() const { return m_formatName; }
  Direction GetDirection() const { return m_direction; }
  /// Samples in one codec frame (8 for G.711: frames are 1 ms).
  unsigned GetFrameRate() const { return m_samplesPerFrame; }
  unsigned GetBytesPerFrame() const { return m_bytesPerFrame; }

  /// Attaches `channel`; with autoDelete the codec owns it, otherwise the caller keeps it alive until it is
  /// detached or swapped out. A previous channel is closed (and deleted when owned).
  bool AttachChannel(PSoundChannel* channel, bool autoDelete = true);
  /// Puts `channel` in place and hands the previous one back, neither closed nor deleted.
  PSoundChannel* SwapChannel(PSoundChannel* channel, bool autoDelete = true);
  PSoundChannel* GetRawDataChannel() const;
  bool CloseRawDataChannel();

  void AddFilter(const FilterNotifier& notifier);
  bool RemoveFilter(const FilterNotifier& notifier);

  /// Thresholds and dead bands in samples; the threshold on the scale of the mu-law magnitude (0..127).
  void SetSilenceDetectionMode(SilenceDetectionMode mode, unsigned threshold = 0, unsigned signalDeadband = 80,
                               unsigned silenceDeadband = 3200, unsigned adaptivePeriod = 4800);
  SilenceDetectionMode GetSilenceDetectionMode() const;

  /// Encoder: reads `frames` frames from the channel, filters them, and encodes them into `payload`.
  /// `silent` tells that silence detection suppressed the packet. False when the channel failed or is absent.
  bool ReadAndEncode(unsigned frames, std::vector<std::uint8_t>& payload, bool& silent);
  /// Decoder: decodes `payload` (empty: `silenceSamples` of silence), filters it and writes it to the channel.
  bool DecodeAndWrite(const std::uint8_t* payload, std::size_t length, unsigned silenceSamples);

  /// Whether `payload` decodes to silence: no sample louder than kQuietPeak (-48 dB of full scale).
  bool IsQuietPayload(const std::uint8_t* payload, std::size_t length) const;
  static constexpr int kQuietPeak = 128;

  /// One frame of samples to payload and back; the G.711 codecs code sample by sample.
  virtual void EncodeFrame(const std::int16_t* samples, std::size_t count, std::uint8_t* out) const = 0;
  virtual void DecodeFrame(const std::uint8_t* in, std::size_t count, std::int16_t* samples) const = 0;

protected:
  bool detectSilence(const std::int16_t* samples, std::size_t count);
  void runFilters(std::int16_t* samples, std::size_t bytes, std::size_t capacity);

private:
  class FrameInHand;
  /// Holds the channel lock once no frame is in hand; changes that wait take precedence over new frames.
  std::unique_lock<std::mutex> lockForChange();

  const std::string m_formatName;
  const Direction m_direction;
  const unsigned m_samplesPerFrame;
  const unsigned m_bytesPerFrame;

  // The lock is not held across a frame's paced read or write: a media thread at raised priority would take it
  // back at once and starve a change. A frame marks itself in hand instead, and a change waits for it to end.
  mutable std::mutex m_channelMutex;
  std::condition_variable m_channelIdle;
  PSoundChannel* m_channel = nullptr;
  bool m_autoDelete = false;
  bool m_frameInHand = false;
  unsigned m_changesWaiting = 0;

  mutable std::mutex m_filterMutex;
  std::vector<std::pair<const FilterNotifier*, FilterNotifier>> m_filters;

  // Silence detection state (encoder thread, settings under m_filterMutex).
  SilenceDetectionMode m_silenceMode = NoSilenceDetection;
  unsigned m_levelThreshold = 0;
  unsigned m_signalDeadband = 80;
  unsigned m_silenceDeadband = 3200;
  unsigned m_adaptivePeriod = 4800;
  bool m_inTalkBurst = false;
  unsigned m_deadbandCount = 0;
  unsigned m_adaptiveCount = 0;
  unsigned m_signalMinimum = 127;
  unsigned m_silenceMaximum = 0;

  std::vector<std::int16_t> m_pcm;
};

/// G.711 codecs coding one sample at a time (ITU-T G.711). `frameSize` is the decoder's sample buffer length.
class H323_G711Codec : public H323Codec {
public:
  enum Law { ALaw, MuLaw };
  H323_G711Codec(Law law, Direction direction, bool at8k, unsigned frameSize);

  Law GetLaw() const { return m_law; }
  int EncodeSample(short sample) const;
  short DecodeSample(int sample) const;
  /// Decodes a whole payload into the sample buffer (replacing its contents up to the payload's length);
  /// an empty payload leaves the buffer as it was.
  bool DecodeFrame(const std::uint8_t* buffer, unsigned length, unsigned& written, unsigned& samplesOutput);

  void EncodeFrame(const std::int16_t* samples, std::size_t count, std::uint8_t* out) const override;
  void DecodeFrame(const std::uint8_t* in, std::size_t count, std::int16_t* samples) const override;

protected:
  std::vector<short> sampleBuffer;

private:
  Law m_law;
};

class H323_ALawCodec : public H323_G711Codec {
public:
  H323_ALawCodec(Direction direction, bool at8k, unsigned frameSize) : H323_G711Codec(ALaw, direction, at8k, frameSize) {}
};

class H323_muLawCodec : public H323_G711Codec {
public:
  H323_muLawCodec(Direction direction, bool at8k, unsigned frameSize) : H323_G711Codec(MuLaw, direction, at8k, frameSize) {}
};

}  // namespace h323
