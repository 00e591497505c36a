// audio/packet_filter.h - Base of the device filters: the received and transmit handlers bound to the filter's
// own ReceivedPacket and TransmitPacket, and the trace each handler writes on its first call.
#pragma once

#include "audio/filter_info.h"

namespace audio {

class PacketFilter {
public:
  virtual ~PacketFilter() = default;
  PacketFilter(const PacketFilter&) = delete;
  PacketFilter& operator=(const PacketFilter&) = delete;

  const PacketNotifier* GetReceivedHandler() const { return &receivedHandler; }
  const PacketNotifier* GetTransmitHandler() const { return &transmitHandler; }

  virtual void ReceivedPacket(FilterInfo& info, int) = 0;
  virtual void TransmitPacket(FilterInfo& info, int) = 0;

protected:
  /// `traceName` opens the filter's trace lines; null for a filter that writes none.
  explicit PacketFilter(const char* traceName);
  void TraceFirstReceived();
  void TraceFirstTransmit();

private:
  const char* traceName;
  PacketNotifier receivedHandler;
  PacketNotifier transmitHandler;
  bool firstReceived = true;
  bool firstTransmit = true;
};

}  // namespace audio
