/*
 * Turns a product id into a set of filters and two handler lists, one per audio direction. The set
 * owns the filters, and the lists hold plain pointers obtained from them, in the order of the
 * push_back calls.
 */
#include "audio/device_filters.h"

namespace audio {

namespace {

bool getsMixAndEnhancement(uint16_t productId) {
  switch (productId) {
    case 0x8004:
    case 0x8008:
    case 0x8009:
    case 0x800E:
    case 0x800F:
      return true;
    default:
      return false;
  }
}

bool getsSideTone(uint16_t productId) { return productId == 0x8008 || productId == 0x8009 || productId == 0x800F; }

}  // namespace

DeviceFilterSet::DeviceFilterSet(uint16_t productId, bool documentingDevice) {
  if (documentingDevice)
    return;
  if (getsMixAndEnhancement(productId)) {
    enhancementFilter = std::make_unique<CVoiceDetectAndEnhancementVolumeFilter>();
    playHandlers.push_back(enhancementFilter->GetTransmitHandler());
    mixFilter = std::make_unique<CMixFilter>();
    recordHandlers.push_back(mixFilter->GetReceivedHandler());
    playHandlers.push_back(mixFilter->GetTransmitHandler());
  }
  // These ids all got the mix filter above too, so the side tone runs after it in both directions;
  // 0x8008 plays through enhancement, mix, then side tone.
  if (getsSideTone(productId)) {
    selfListeningFilter = std::make_unique<CSelfListeningFilter>();
    recordHandlers.push_back(selfListeningFilter->GetReceivedHandler());
    playHandlers.push_back(selfListeningFilter->GetTransmitHandler());
  }
}

}  // namespace audio
