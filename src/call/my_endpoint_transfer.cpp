// call/my_endpoint_transfer.cpp - The endpoint's part in H.450.2 call transfer: starting a consultation
// transfer for the link thread, and setting up the new call when a far end transfers one of ours or when
// a call is transferred to a call button's party.
#include "call/my_endpoint.h"

#include "foundation/record_text.h"

#include "platform/trace.h"

#include <optional>

namespace call {

void CMyEndPoint::ConsultationTransfer(const std::string& primaryToken, const std::string& secondaryToken) {
  engine::ConnectionLock secondary(findMyConnection(secondaryToken));
  if (!secondary) {
    CTRACE(2, "CMyEndPoint::ConsultationTransfer: consultation call {} not found", secondaryToken);
    return;
  }
  static_cast<CMyConnection&>(*secondary).H323Connection::ConsultationTransfer(primaryToken);
}

bool CMyEndPoint::SetupTransfer(const std::string& token, const std::string& callIdentity,
                                const std::string& remoteParty, std::string& newToken) {
  // A transferred line call keeps its line: the new call switches to the old call's remote party.
  std::optional<std::string> lineAddress;
  {
    engine::ConnectionLock old(findMyConnection(token));
    if (!old) {
      CTRACE(2, "CMyEndPoint::SetupTransfer: call {} to transfer not found", token);
      return false;
    }
    const auto& oldCall = static_cast<const CMyConnection&>(*old);
    if (oldCall.IsLineCall() || oldCall.IsGgsLineCall()) lineAddress = oldCall.GetRemoteAddress();
  }
  if (!H323EndPoint::SetupTransfer(token, callIdentity, remoteParty, newToken)) return false;

  foundation::USER_REQUEST_MSG reference{};
  {
    // The transfer runs on the old call's signalling thread: the new call, whose transfer steps lock the old
    // one, is locked with the old call's lock let go (see the lock order in h323stack/connection_lock.h).
    h323::ConnectionLocksReleased released;
    engine::ConnectionLock locked(findMyConnection(newToken));
    if (!locked) {
      CTRACE(2, "CMyEndPoint::SetupTransfer: new call {} ended at once", newToken);
      return false;
    }
    auto& call = static_cast<CMyConnection&>(*locked);
    std::string address = call.GetRemoteAddress();
    if (lineAddress) {
      address = *lineAddress;
      call.SetSwitchAddress(address);
      call.SetUseSecondDevices(true);
    }
    if (m_buttons) m_buttons->SetConnectionButtonReference(call, address);
    call.GetButtonReference(reference);
    // Registered while the call is locked: a call that ends from here on is cleared after this and takes
    // its registration with it.
    RegisterCallRequest(newToken, reference);
  }
  SetLastTransferToken(newToken);
  return true;
}

bool CMyEndPoint::TransferCallForButton(const foundation::USER_REQUEST_MSG& request, const std::string& token,
                                        std::string& newToken, const std::string& callIdentity) {
  const std::string address(foundation::fieldText(request.property.address));
  if (address.empty() || buttonHasCall(request)) {
    CTRACE(3, "CMyEndPoint::TransferCallForButton: button {} has a call or no address", request.property.buttonId);
    return false;
  }
  const std::string alias(foundation::fieldText(request.property.alias));
  const std::string party = alias.empty() ? address : alias + "@" + address;
  std::string placed;
  if (!H323EndPoint::SetupTransfer(token, callIdentity, party, placed)) return false;
  {
    engine::ConnectionLock locked(findMyConnection(placed));
    if (!locked) {
      CTRACE(2, "CMyEndPoint::TransferCallForButton: new call {} ended at once", placed);
      return false;
    }
    static_cast<CMyConnection&>(*locked).SetButtonReference(request);
    RegisterCallRequest(placed, request);
  }
  newToken = placed;
  return true;
}

std::string CMyEndPoint::GetLastTransferToken() const {
  std::lock_guard guard(m_transferTokenMutex);
  return m_lastTransferToken;
}

void CMyEndPoint::SetLastTransferToken(const std::string& token) {
  std::lock_guard guard(m_transferTokenMutex);
  m_lastTransferToken = token;
}

}  // namespace call
