/*
 * Decodes G.711 packets to 16-bit samples and appends them to a WAV file that the first packet
 * with a payload opens. That packet settles the payload type for the recorder's life, and a null
 * file afterwards means that nothing more is written. The decoder's sample buffer doubles as the
 * memory of the last block, which empty packets write again.
 */
#include "audio/rtp_to_pcm_wav_file.h"

#include "audio/sound_file.h"
#include "platform/trace.h"

namespace audio {

namespace {
constexpr unsigned kPcmuPayloadType = 0;
constexpr unsigned kPcmaPayloadType = 8;
}  // namespace

CRtpToPcmWavFile::CRtpToPcmWavFile(std::filesystem::path filePath) : path(std::move(filePath)) {}

CRtpToPcmWavFile::~CRtpToPcmWavFile() {
  if (file != nullptr) sf_close(file);
}

bool CRtpToPcmWavFile::StartRecording(unsigned type, std::size_t payloadSize) {
  // Stored before the checks, so after an unsupported type or a failed open the next packets find
  // the type fixed and do not try again.
  payloadType = type;
  if (type != kPcmuPayloadType && type != kPcmaPayloadType) {
    CTRACE(5, "rtp2PcmWav\tPayload type {} is not recorded: no file for {}", type, path.string());
    return false;
  }
  std::string error;
  file = CreateWavRecording(path, error);
  if (file == nullptr) {
    CTRACE(5, "rtp2PcmWav\tCould not open WAV file {}: {}", path.string(), error);
    return false;
  }
  // G.711 carries one byte per sample: the first payload gives the frame of the decoder.
  const int frameSize = static_cast<int>(payloadSize);
  // Just one of the two decoders is made; the other pointer stays null, and that is how decoding
  // and writing choose between them.
  if (type == kPcmuPayloadType)
    muLaw = std::make_unique<CMyMuLawCodec>(frameSize);
  else
    aLaw = std::make_unique<CMyALawCodec>(frameSize);
  CTRACE(5, "rtp2PcmWav\tStarted recording payload type {} to {}", type, path.string());
  return true;
}

void CRtpToPcmWavFile::ReceivedPacket(unsigned type, std::span<const std::uint8_t> payload) {
  if (payloadType == kNoPayloadType) {
    // Empty packets ahead of the first payload leave the type open, as there is no size yet to
    // make the decoder with.
    if (payload.empty() || !StartRecording(type, payload.size())) return;
  }
  if (type != payloadType || file == nullptr) return;
  if (!payload.empty()) {
    const int samples = decode(payload);
    if (samples <= 0) return fail("decoding");
    if (!append(muLaw ? muLaw->GetSampleBuffer().data() : aLaw->GetSampleBuffer().data(), samples))
      return fail("writing");
    // Counted in samples, not bytes: after a block of 160, an empty packet writes the same 160
    // again.
    lastPayloadSize = samples;
    return;
  }
  // An empty packet: the last block again, which the decoder's buffer still holds.
  if (lastPayloadSize == 0) return;
  if (!append(muLaw ? muLaw->GetSampleBuffer().data() : aLaw->GetSampleBuffer().data(), lastPayloadSize))
    fail("writing");
}

int CRtpToPcmWavFile::decode(std::span<const std::uint8_t> payload) {
  const int count = static_cast<int>(payload.size());
  return muLaw ? muLaw->DecodeFrame(payload.data(), count) : aLaw->DecodeFrame(payload.data(), count);
}

bool CRtpToPcmWavFile::append(const std::int16_t* samples, int count) {
  return sf_write_short(file, samples, count) == count;
}

void CRtpToPcmWavFile::fail(const char* what) {
  // Reads the error from the handle, so it has to run before the close.
  CTRACE(5, "rtp2PcmWav\tError {} to WAV file {}: {}", what, path.string(), sf_strerror(file));
  sf_close(file);
  file = nullptr;
}

}  // namespace audio
