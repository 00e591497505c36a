// engine/dialed_property.cpp - The properties of a dialled call without a button.
#include "engine/dialed_property.h"

#include "engine/link_settings.h"
#include "engine/ports/endpoint_port.h"

#include "foundation/records.h"

namespace engine {

void FillDialedProperty(foundation::BUTTON_PROPERTY_MSG& property, const std::string& address, const char* key,
                        EndPointPort* endPoint) {
  // Resetting the whole record first leaves no value from an earlier use in the fields not set
  // below; done later, it would wipe the ones that are.
  property = {};
  foundation::copyText(property.address, address);
  foundation::copyText(property.alias, endPoint ? endPoint->GetFirstLocalAliasName() : std::string());
  foundation::copyText(property.caption, key);
  // Both devices are read at this moment, so a later change of settings does not reach a record
  // already filled.
  foundation::copyText(property.speaker, CLinkSettings::GetCurrentReciveDevice());
  foundation::copyText(property.microphone, CLinkSettings::GetCurrentTransmitDevice());
  property.connectSpeaker = 1;
  property.connectMicrophone = 1;
  property.fromButton = 1;
}

}  // namespace engine
