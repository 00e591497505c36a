// usb/channel_playback.h - Plays a sound or a tone sequence into a play channel block by block in real time:
// a lead-in and lead-out of silence, samples scaled by the volume factor (saturating), each block paced.
#pragma once

#include "usb/usb_play_sound_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace usb {

/// Where a playback writes: the channel's play buffer and the copies the channel keeps.
class PlaybackSink {
public:
  virtual ~PlaybackSink() = default;
  virtual bool IsOpen() const = 0;
  /// Without a play buffer nothing is written and whole blocks are not paced.
  virtual bool HasPlayBuffer() const = 0;
  virtual void WriteSamples(const std::int16_t* samples, int bytes) = 0;
};

/// Waits until the playing time of `bytes` of audio has passed since the previous call.
using PlaybackPacer = std::function<void(int bytes)>;

struct PlaybackControl {
  double volumeFactor = 1.0;
  /// Set by another thread to stop after the current block.
  const std::atomic<bool>* aborted = nullptr;
  PlaybackPacer pace;
};

/// Longest stretch of a sound that is played.
constexpr std::size_t kMaxPlayedBytes = 300 * 8000 * 2;

/// Plays at most the first 300 s of `samples`. An aborted playback still writes its tail and lead-out.
void PlayWaveSamples(PlaybackSink& sink, std::span<const std::int16_t> samples, const PlaybackControl& control);
/// Plays the tones: pulses 0 is one tone, k > 0 is k tone-and-pause pairs, a negative count repeats until
/// aborted; with frequency3 set every second tone takes it in place of frequency1. Nothing is played when
/// frequency1 and frequency2 are both 0.
void PlayToneSequence(PlaybackSink& sink, const ToneSequence& tones, const PlaybackControl& control);

}  // namespace usb
