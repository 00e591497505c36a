// audio/rtp_to_pcm_wav_file.h - Records the G.711 payload of a call's RTP packets as a WAV file (RIFF WAVE,
// 16-bit PCM, mono, 8000 Hz).
//
// The first packet with a payload fixes the payload type: mu-law (0) and A-law (8) open the file and make
// the decoder, any other type leaves the recorder idle without a file. Packets of another type are
// skipped; an empty packet repeats the last recorded block, so that a gap the sender suppressed keeps its
// length. A failure never reaches the caller: it is traced, the file is closed and the recorder stays
// idle. One thread at a time: the caller serialises the packets and the destruction.
#pragma once

#include "audio/g711_codec.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <sndfile.h>

namespace audio {

class CRtpToPcmWavFile {
public:
  /// No packet recorded yet.
  static constexpr unsigned kNoPayloadType = 128;

  /// A recorder for `path`; the file is created by the first recordable packet.
  explicit CRtpToPcmWavFile(std::filesystem::path path);
  /// Closes the file, which completes its header.
  ~CRtpToPcmWavFile();
  CRtpToPcmWavFile(const CRtpToPcmWavFile&) = delete;
  CRtpToPcmWavFile& operator=(const CRtpToPcmWavFile&) = delete;

  /// One RTP packet: its payload type and payload.
  void ReceivedPacket(unsigned payloadType, std::span<const std::uint8_t> payload);

  bool IsOpen() const { return file != nullptr; }
  unsigned GetPayloadType() const { return payloadType; }
  const std::filesystem::path& GetFilePath() const { return path; }

private:
  /// The first packet with a payload: fixes the type, opens the file and makes the decoder. False when the
  /// type is not G.711 or the file does not open.
  bool StartRecording(unsigned type, std::size_t payloadSize);
  /// Decodes the payload into the sample buffer; the samples decoded.
  int decode(std::span<const std::uint8_t> payload);
  bool append(const std::int16_t* samples, int count);
  void fail(const char* what);

  std::filesystem::path path;
  unsigned payloadType = kNoPayloadType;
  int lastPayloadSize = 0;  // samples of the last recorded block; 0 before the first
  std::unique_ptr<CMyMuLawCodec> muLaw;
  std::unique_ptr<CMyALawCodec> aLaw;
  SNDFILE* file = nullptr;
};

}  // namespace audio
