// engine/dialed_property.h - The button properties of a call the engine places to an address that no
// button of the main window has (a hunting group's member, a forwarded call's destination).
//
// Threads: link thread only (it reads the endpoint the link thread owns).
#pragma once

#include <string>

namespace foundation {
struct BUTTON_PROPERTY_MSG;
}

namespace engine {

class EndPointPort;

/// The properties of a call to `address` that no button has: the endpoint's first alias (none without an
/// endpoint), `key` as the caption, the current receive and transmit devices, connected, as a press.
void FillDialedProperty(foundation::BUTTON_PROPERTY_MSG& property, const std::string& address, const char* key,
                        EndPointPort* endPoint);

}  // namespace engine
