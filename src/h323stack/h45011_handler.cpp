#include "h323stack/h45011_handler.h"

#include "h323stack/h323_connection.h"
#include "h323stack/h323_endpoint.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "platform/trace.h"

namespace h323 {

H45011Handler::H45011Handler(H323Connection& connection, H450Dispatcher& dispatcher)
    : H450Handler(dispatcher), m_connection(connection) {
  dispatcher.AddOpCode(h45011::kCallIntrusionGetCIPL, *this);
}

bool H45011Handler::OnReceivedInvoke(const RosComponent& invoke) {
  if (invoke.code != h45011::kCallIntrusionGetCIPL) return false;
  if (invoke.contents) {
    AsnValue argument;
    std::string error;
    if (!perDecode(h450::CIGetCIPLOptArg, *invoke.contents, argument, &error)) {
      CTRACE(2, "H45011\tMalformed GetCIPL argument on {}: {}", m_connection.GetCallToken(), error);
      return false;
    }
  }
  OnReceivedCallIntrusionGetCIPL(invoke.invokeId, m_connection.GetEndPoint().GetCallIntrusionProtectionLevel());
  return true;
}

void H45011Handler::OnReceivedCallIntrusionGetCIPL(int64_t invokeId, unsigned level) {
  CTRACE(3, "H45011\tGetCIPL {} on {} answered with level {}", invokeId, m_connection.GetCallToken(), level);
  AsnValue result(h450::CIGetCIPLRes);
  result.field("ciProtectionLevel").setInteger(level);
  m_dispatcher.Send({RosComponent::result(invokeId, h45011::kCallIntrusionGetCIPL, encodeContents(result))});
}

}  // namespace h323
