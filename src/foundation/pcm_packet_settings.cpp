// Reads the audio block sizes from the settings; kept apart from the globals so that code using only the
// globals does not pull in the configuration store.
#include "foundation/globals.h"

#include "platform/config_store.h"

namespace foundation {

void LoadPcmPacketSizes(platform::ConfigStore& store, std::int32_t bufferCountDefault) {
  SetPcmPacketLen(store.getInteger("EndPointParameters", "PcmPacketLen", kDefaultPcmPacketLen));
  SetPcmPacketBufferCount(store.getInteger("EndPointParameters", "PcmPacketBufferCount", bufferCountDefault));
}

}  // namespace foundation
