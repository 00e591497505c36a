#include "usb/channel_playback.h"

#include "audio/audio_process.h"
#include "audio/pcm_sample.h"
#include "foundation/globals.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace usb {

namespace {

constexpr int kBytesPerMillisecond = 16;  // 8000 Hz, 16-bit mono
constexpr std::uint32_t kSampleRate = 8000;

// Bytes of `milliseconds` of audio, kept within an int: a negative time (-1) and any time longer than an int
// counts play for about 37 hours, that is until the player is stopped.
int PhaseBytes(int milliseconds) {
  if (milliseconds < 0) return INT32_MAX;
  return static_cast<int>(std::min<long long>(static_cast<long long>(kBytesPerMillisecond) * milliseconds, INT32_MAX));
}

bool IsAborted(const PlaybackControl& control) {
  return control.aborted && control.aborted->load();
}

void Scale(std::int16_t* samples, int bytes, double factor) {
  for (int i = 0; i < bytes / 2; ++i)
    samples[i] = audio::ScaleSample(samples[i], factor);
}

void WriteScaled(PlaybackSink& sink, const std::int16_t* samples, int bytes, double factor) {
  std::vector<std::int16_t> work(samples, samples + bytes / 2);
  Scale(work.data(), bytes, factor);
  sink.WriteSamples(work.data(), bytes);
}

void WriteLeadSilence(PlaybackSink& sink, const PlaybackControl& control, int block) {
  if (!sink.HasPlayBuffer())
    return;
  const std::vector<std::int16_t> silence(static_cast<std::size_t>(block / 2), 0);
  for (int i = 0; i < foundation::g_PcmPacketBufferCount.load(); ++i) {
    sink.WriteSamples(silence.data(), block);
    control.pace(block);
  }
}

// One tone or pause phase of `bytes`: whole blocks while not aborted, then the tail. `next` fills the generator's
// block for the next piece and tells whether it is scaled.
template <typename Fill>
void PlayPhase(PlaybackSink& sink, const PlaybackControl& control, audio::CAudioProcess& generator, int bytes,
               Fill next) {
  const int block = foundation::g_PcmPacketBytes.load();
  const int whole = bytes - bytes % block;
  const auto write = [&](int length) {
    if (next())
      Scale(generator.GetPointer(), length, control.volumeFactor);
    sink.WriteSamples(generator.GetPointer(), length);
  };
  if (whole == 0) {
    if (sink.HasPlayBuffer())
      write(bytes);
    control.pace(bytes);
    return;
  }
  for (int offset = 0; offset < whole && !IsAborted(control) && sink.HasPlayBuffer(); offset += block) {
    write(block);
    control.pace(block);
  }
  if (const int tail = bytes - whole; tail > 0 && !IsAborted(control) && sink.HasPlayBuffer()) {
    write(tail);
    control.pace(tail);
  }
}

}  // namespace

void PlayWaveSamples(PlaybackSink& sink, std::span<const std::int16_t> samples, const PlaybackControl& control) {
  if (!sink.IsOpen())
    return;
  const int block = foundation::g_PcmPacketBytes.load();
  WriteLeadSilence(sink, control, block);
  const auto length = static_cast<int>(std::min(samples.size_bytes(), kMaxPlayedBytes));
  const int whole = length - length % block;
  if (length > 0 && whole == 0) {
    if (sink.HasPlayBuffer())
      WriteScaled(sink, samples.data(), length, control.volumeFactor);
    control.pace(block);
  }
  for (int offset = 0; offset < whole && !IsAborted(control); offset += block) {
    if (!sink.HasPlayBuffer())
      continue;
    WriteScaled(sink, samples.data() + offset / 2, block, control.volumeFactor);
    control.pace(block);
  }
  if (const int tail = length - whole; whole > 0 && tail > 0 && sink.HasPlayBuffer()) {
    WriteScaled(sink, samples.data() + whole / 2, tail, control.volumeFactor);
    control.pace(tail);
    control.pace(block);
  }
  WriteLeadSilence(sink, control, block);
}

void PlayToneSequence(PlaybackSink& sink, const ToneSequence& tones, const PlaybackControl& control) {
  if (!sink.IsOpen() || (tones.frequency1 == 0 && tones.frequency2 == 0))
    return;
  const int block = foundation::g_PcmPacketBytes.load();
  audio::CAudioProcess generator(kSampleRate, block / 2);
  const auto f1 = static_cast<std::uint32_t>(std::max(tones.frequency1, 0));
  const auto f2 = static_cast<std::uint32_t>(std::max(tones.frequency2, 0));
  const auto f3 = static_cast<std::uint32_t>(std::max(tones.frequency3, 0));
  int toneCount = 0;
  // The phase counter runs down from twice the pulse count: even phases sound, odd ones pause.
  for (long long phase = 2LL * tones.pulses;; --phase) {
    if (phase % 2 == 0) {
      const int bytes = PhaseBytes(tones.tonePeriodMs);
      if (bytes > 0) {
        // With one block per play buffer the generator's current block goes first (silence before any tone).
        if (block == foundation::g_PcmBufferBytes.load() && sink.HasPlayBuffer()) {
          Scale(generator.GetPointer(), block, control.volumeFactor);
          sink.WriteSamples(generator.GetPointer(), block);
        }
        const bool alternate = toneCount % 2 == 1 && f3 != 0;
        PlayPhase(sink, control, generator, bytes, [&] {
          generator.GenerateTone(alternate ? f3 : f1, f2);
          return true;
        });
        ++toneCount;
      }
    } else if (const int bytes = PhaseBytes(tones.silencePeriodMs); bytes > 0) {
      PlayPhase(sink, control, generator, bytes, [&] {
        generator.Silence();
        return false;
      });
    }
    if (phase == 0 || phase == 1 || IsAborted(control))
      return;
  }
}

}  // namespace usb
