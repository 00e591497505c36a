// audio/signal_buffer.h - Builds the sample buffer of the held-call signal that silent and bridged channels
// repeat while a call is held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace audio {

/// The sound-signal kind of the held-call signal; the only one with a built buffer.
inline constexpr int kHeldCallSignal = 10;
/// Longest sound file accepted as a hold signal, in samples (60 s at 8000 Hz).
inline constexpr int64_t kMaxSignalSamples = 60 * 8000;

/// Fills `sound` (16-bit samples at 8000 Hz) for the signal of kind `signalType`: the sound file when one is
/// configured (`soundFile` not empty) and exists, otherwise 100 ms of a 751 Hz tone; then scales every sample
/// by `volume` / 50, truncating toward zero and saturating. False, `sound` untouched, for any kind but the
/// held-call signal and when an existing file cannot be loaded or is longer than kMaxSignalSamples. A missing
/// file is never created.
bool BuildSignalBuffer(int signalType, const std::filesystem::path& soundFile, int volume, std::vector<int16_t>& sound);

}  // namespace audio
