// call/button_reference_source.h - The main window's binding of a call to the call button whose address
// matches (or to a request built from the address when no button matches).
#pragma once

#include <string>

namespace call {

class CMyConnection;

class ButtonReferenceSource {
public:
  virtual ~ButtonReferenceSource() = default;
  /// Sets the request of the button for `address` as the connection's button reference. Caller's thread.
  virtual void SetConnectionButtonReference(CMyConnection& connection, const std::string& address) = 0;
};

}  // namespace call
