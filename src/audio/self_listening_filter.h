// audio/self_listening_filter.h - Side tone: adds the operator's own voice, scaled by the device's
// self-listening level, to what the device plays.
//
// The received handler runs on the sound thread's reading path and the transmit handler on its playing path;
// the microphone ring, with its own lock, is all they share.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/packet_filter.h"

#include <vector>

namespace audio {

class CSelfListeningFilter final : public PacketFilter {
public:
  CSelfListeningFilter();

  /// Keeps the microphone block (the ring holds the last four blocks); the block passes unchanged.
  void ReceivedPacket(FilterInfo& info, int) override;
  /// While self-listening is on, adds the kept microphone audio times the level into the played block,
  /// saturating.
  void TransmitPacket(FilterInfo& info, int) override;

private:
  AudioBuffer microphoneRing;
  std::vector<int16_t> transmitScratch;  // the playing path's working block
};

}  // namespace audio
