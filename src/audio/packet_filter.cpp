/*
 * Ties each handler to a virtual method of its own object and traces each direction once. The
 * lambdas capture this, so a copied handler would still call the original object.
 */
#include "audio/packet_filter.h"

#include "platform/trace.h"

namespace audio {

PacketFilter::PacketFilter(const char* name)
    : traceName(name),
      receivedHandler([this](FilterInfo& info, int extra) { ReceivedPacket(info, extra); }),
      transmitHandler([this](FilterInfo& info, int extra) { TransmitPacket(info, extra); }) {
  if (traceName != nullptr)
    CTRACE(5, "{}\tHandler created", traceName);
}

void PacketFilter::TraceFirstReceived() {
  if (firstReceived && traceName != nullptr)
    CTRACE(5, "{}\tStarted received process payload type {}", traceName, 1);
  // Cleared even for a filter without a name, so the test fails from the second call on.
  firstReceived = false;
}

void PacketFilter::TraceFirstTransmit() {
  if (firstTransmit && traceName != nullptr)
    CTRACE(5, "{}\tStarted transmit process payload type {}", traceName, 1);
  firstTransmit = false;
}

}  // namespace audio
