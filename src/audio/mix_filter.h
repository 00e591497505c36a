// audio/mix_filter.h - Mixes what the operator says with what the operator hears, for the listening mixer
// that records all devices.
//
// The received handler runs on the sound thread's reading path, the transmit handler on its playing path and
// ReadMixed on the listening mixer's tick; the rings, each with its own lock, are all they share.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/packet_filter.h"

#include <vector>

namespace audio {

class CMixFilter final : public PacketFilter {
public:
  CMixFilter();

  /// Takes `count` bytes of the mix into `dst` and returns `count` when that many are stored; otherwise
  /// returns 0 and takes nothing.
  int ReadMixed(int16_t* dst, int count);
  int GetMixedSize() const { return mixRing.GetSize(); }

  /// Microphone block: the block plus the next played bytes goes to the mix; the block passes unchanged.
  void ReceivedPacket(FilterInfo& info, int) override;
  /// Played block: kept for mixing with the next microphone block, or, while the device is absent (no
  /// microphone blocks come), put straight into the mix. The block passes unchanged.
  void TransmitPacket(FilterInfo& info, int) override;

private:
  AudioBuffer localRing;
  AudioBuffer mixRing;
  std::vector<int16_t> receivedScratch;  // the reading path's working block
};

}  // namespace audio
