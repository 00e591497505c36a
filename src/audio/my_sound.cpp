/*
 * Opens a sound file through libsndfile, checks its format and copies its samples into memory;
 * each refusal is traced and returns with the vector still empty.
 */
#include "audio/my_sound.h"

#include "audio/sound_file.h"
#include "platform/trace.h"

#include <memory>

namespace audio {

CMySound::CMySound(const std::filesystem::path& path) {
  SF_INFO info{};
  std::string error;
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(OpenSoundFile(path, SFM_READ, info, error), &sf_close);
  if (!file) {
    CTRACE(3, "Sound\t{} is no WAV file: {}", path.string(), error);
    return;
  }
  // The masks leave out the byte-order bits; a WAVEX file has another type code and is refused.
  const bool pcm16 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                     (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  if (!pcm16 || info.channels != 1 || info.samplerate != 8000) {
    CTRACE(3, "Sound\t{} refused: format 0x{:X}, {} channels, {} Hz; 16-bit PCM mono 8000 Hz expected",
           path.string(), info.format, info.channels, info.samplerate);
    return;
  }
  sf_count_t frames = info.frames;
  if (frames > kMaxSamples) {
    CTRACE(3, "Sound\t{} holds {} samples, {} loaded", path.string(), frames, kMaxSamples);
    frames = kMaxSamples;
  }
  samples.resize(static_cast<size_t>(frames));
  // Mono makes a frame one sample. This second resize drops the zeros left over when fewer samples
  // were read than the file announced.
  samples.resize(static_cast<size_t>(sf_read_short(file.get(), samples.data(), frames)));
}

}  // namespace audio
