// audio/self_listening_filter.h - Side tone: adds the operator's own voice, scaled by the device's
// self-listening level, to what the device plays.
//
// The received handler runs on the sound thread's reading path and the transmit handler on its playing path;
// the microphone ring, with its own lock, is all they share.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/filter_info.h"

namespace audio {

class CSelfListeningFilter {
public:
  CSelfListeningFilter();
  CSelfListeningFilter(const CSelfListeningFilter&) = delete;
  CSelfListeningFilter& operator=(const CSelfListeningFilter&) = delete;

  const PacketNotifier* GetReceivedHandler() const { return &receivedHandler; }
  const PacketNotifier* GetTransmitHandler() const { return &transmitHandler; }

  /// Keeps the microphone block (the ring holds the last four blocks); the block passes unchanged.
  void ReceivedPacket(FilterInfo& info, int);
  /// While self-listening is on, adds the kept microphone audio times the level into the played block,
  /// saturating.
  void TransmitPacket(FilterInfo& info, int);

private:
  PacketNotifier receivedHandler;
  PacketNotifier transmitHandler;
  bool firstReceived = true;
  bool firstTransmit = true;
  AudioBuffer microphoneRing;
};

}  // namespace audio
