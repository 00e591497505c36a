/*
 * Opens the WAV file on construction and appends each block's whole samples to it. A null file is
 * the one mark of the idle state: a refused format, a failed open and a failed write all end
 * there, and later blocks are then ignored.
 */
#include "audio/pcm_to_wav_file.h"

#include "audio/sound_file.h"
#include "platform/trace.h"

namespace audio {

CPcmToWavFile::CPcmToWavFile(const std::filesystem::path& filePath, unsigned wavFormat)
    : receiveHandler([this](FilterInfo& info, int extra) { ReceivedPacket(info, extra); }),
      format(wavFormat),
      path(filePath) {
  if (format != kPcmFormat) {
    CTRACE(5, "Pcm2Wav\tCould not set WAV file format: {}", format);
    return;
  }
  std::string error;
  file = CreateWavRecording(path, error);
  if (file == nullptr) {
    CTRACE(5, "Pcm2Wav\tCould not open WAV file: {}", error);
    return;
  }
  CTRACE(5, "Pcm2Wav\tStarted recording payload type {} to {}", format, path.string());
}

CPcmToWavFile::~CPcmToWavFile() { close(); }

void CPcmToWavFile::close() {
  if (file != nullptr)
    sf_close(file);
  // Lets the destructor run this again after a failed write without closing the handle twice.
  file = nullptr;
}

bool CPcmToWavFile::StartRecording() {
  CTRACE(5, "Pcm2Wav\tStarted recording payload type {} to {}", format, path.string());
  return true;
}

void CPcmToWavFile::ReceivedPacket(FilterInfo& info, int) {
  if (firstPacket) {
    StartRecording();
    firstPacket = false;
  }
  // Clears the low bit to drop a trailing odd byte: 321 bytes become 320, or 160 samples.
  const int bytes = info.blockBytes() & ~1;
  if (bytes == 0 || file == nullptr)
    return;
  const sf_count_t samples = bytes / 2;
  if (sf_write_short(file, info.buffer, samples) == samples)
    return;
  // The error text is taken from the open handle, so the trace comes before close().
  CTRACE(5, "Pcm2Wav\tError writing to WAV file: {}", sf_strerror(file));
  close();
}

}  // namespace audio
