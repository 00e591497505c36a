// audio/second_operator_filter.h - Joins a second operator's device to the dispatcher's headset.
//
// Mode 0: the second operator hears what the first hears (and the first operator's voice while the first
// operator's push-to-talk key is pressed) and is mixed into the first operator's outgoing audio unless that key
// is pressed. Any other mode: the second operator takes the first operator's place on the call and the first
// operator hears the second.
//
// The received handler runs on the headset's reading path and the transmit handler on its playing path; they
// share the two rings (each with its own lock) and the mode. The second device's channels are served by that
// device's own sound thread.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/device_filter_host.h"
#include "audio/packet_filter.h"

#include <atomic>
#include <memory>
#include <vector>

namespace audio {

class CSecondOperatorFilter final : public PacketFilter {
public:
  /// Opens a play and a record channel on the opener's second-operator device; a channel that cannot be
  /// opened stays absent (nothing is played to it, and it is heard as silence).
  explicit CSecondOperatorFilter(DeviceChannelOpener& monitor);

  /// 0: the second operator joins; any other value: the second operator replaces the first.
  void SetMode(int newMode) { mode.store(newMode, std::memory_order_relaxed); }
  int GetMode() const { return mode.load(std::memory_order_relaxed); }

  /// The first operator's microphone block: plays to the second operator and mixes or replaces the block.
  void ReceivedPacket(FilterInfo& info, int) override;
  /// The block about to be played to the first operator: kept for the second operator; in the replacing mode
  /// the second operator's voice is added to it.
  void TransmitPacket(FilterInfo& info, int) override;

private:
  std::unique_ptr<DeviceAudioChannel> playerChannel;
  std::unique_ptr<DeviceAudioChannel> recorderChannel;
  AudioBuffer microphoneRing;
  AudioBuffer playbackRing;
  std::atomic<int> mode{0};
  // The working blocks of the reading and the playing path.
  std::vector<int16_t> receivedScratch;
  std::vector<int16_t> transmitScratch;
};

}  // namespace audio
