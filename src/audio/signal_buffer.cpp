/*
 * Gets the raw samples first, from the sound file or a generated tone, and then scales them in
 * place. The caller's vector is replaced only once a load has gone through, so a failed load
 * leaves it as it was.
 */
#include "audio/signal_buffer.h"

#include "audio/audio_process.h"
#include "audio/pcm_sample.h"
#include "audio/sound_file.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace audio {

namespace {

bool loadSoundFile(const std::filesystem::path& file, std::vector<int16_t>& sound) {
  SF_INFO info{};
  std::string error;
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> handle(OpenSoundFile(file, SFM_READ, info, error), &sf_close);
  if (!handle) {
    CTRACE(2, "Sound signal\tcannot load {}: {}", file.string(), error);
    return false;
  }
  // Counts samples over all channels, in 64 bits so the product does not overflow an int: a stereo
  // file reaches the limit of 480000 at 240000 frames.
  const int64_t samples = static_cast<int64_t>(info.frames) * info.channels;
  if (samples < 0 || samples > kMaxSignalSamples) {
    CTRACE(2, "Sound signal\t{} refused: {} samples, at most {}", file.string(), samples, kMaxSignalSamples);
    return false;
  }
  std::vector<int16_t> loaded(static_cast<size_t>(samples));
  // sf_read_short may deliver fewer samples than asked; shrinking drops the unread tail, which
  // would otherwise play as silence.
  loaded.resize(static_cast<size_t>(sf_read_short(handle.get(), loaded.data(), samples)));
  sound = std::move(loaded);
  return true;
}

}  // namespace

bool BuildSignalBuffer(int signalType, const std::filesystem::path& soundFile, int volume, std::vector<int16_t>& sound) {
  if (signalType != kHeldCallSignal)
    return false;
  // With an error_code, exists does not throw; a path that cannot be examined counts as missing
  // and gives the tone.
  std::error_code ignored;
  if (!soundFile.empty() && std::filesystem::exists(soundFile, ignored)) {
    if (!loadSoundFile(soundFile, sound))
      return false;
  } else {
    CAudioProcess generator(8000, 800);
    generator.GenerateTone(751, 0);
    sound.assign(generator.GetPointer(), generator.GetPointer() + generator.GetSize());
  }
  // Volume 50 leaves the samples as they are, 25 halves them and 100 doubles them.
  const double factor = volume / 50.0;
  for (auto& sample : sound)
    sample = ScaleSample(sample, factor);
  return true;
}

}  // namespace audio
