// call/my_endpoint_calls.cpp - Placing, answering and clearing calls for a call button.
//
// Every placing operation turns the button's request into a remote party, asks the stack to place the
// call, binds the request to the new connection, marks the call kind the Setup will announce and
// registers the token. A button that already has a registered call places no second one.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "engine/link_settings.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

namespace call {

using foundation::USER_REQUEST_MSG;

namespace {
// For calls that need no kind mark. place() invokes its mark unconditionally, and an empty
// std::function would throw there.
void noMark(CMyConnection&) {}
}  // namespace

// An empty address field gives an empty party, which place() turns into a refusal before the stack
// is asked for anything.
std::string CMyEndPoint::remoteParty(const USER_REQUEST_MSG& request) {
  if (foundation::fieldText(request.property.address).empty()) return {};
  // address "@" gateway, else the number plan's address, else the address as typed.
  return engine::CLinkSettings::FormCallAddress(request);
}

// Only the fact of a registration counts here; the token found is dropped.
bool CMyEndPoint::buttonHasCall(const USER_REQUEST_MSG& request) const {
  std::string token;
  return m_registry.FindCallByButton(request.property.buttonId, token, nullptr);
}

// The common path of all placing operations. On success the connection comes back with the port's
// lock held, and the caller has to release it. On failure the result is null, no lock is passed on
// and the caller's token is left untouched. The mark runs on the locked connection before the
// token is registered, so whoever finds the call through the registry finds a token whose button
// and kind are already set.
CMyConnection* CMyEndPoint::place(const char* operation, const std::string& party, const USER_REQUEST_MSG& request,
                                  std::string& token, bool registerToken,
                                  const std::function<void(CMyConnection&)>& mark, bool lockAfterwards) {
  if (party.empty()) {
    CTRACE(3, "CMyEndPoint::{}: no remote party for button {}", operation, request.property.buttonId);
    return nullptr;
  }
  // Checked before the stack is called, so a terminal without codecs never starts a call that it
  // would then have to clear.
  if (GetAudioCapabilities().empty()) {
    CTRACE(2, "CMyEndPoint::{}: no audio codec is enabled; the call to {} is not placed", operation, party);
    return nullptr;
  }
  std::string newToken;
  std::shared_ptr<CMyConnection> connection;
  // Here the stack places the call unlocked and the lock is taken as a second step, so the call
  // can change or end in between. If LockForPort then fails, the pointer is dropped and the
  // operation reports that the call was not placed.
  if (lockAfterwards) {
    connection = std::dynamic_pointer_cast<CMyConnection>(H323EndPoint::MakeCall(party, newToken));
    if (connection && !connection->LockForPort()) connection.reset();
  } else {
    // The handle lives to the end of this block, so the port's lock is taken while the stack's is
    // still held. There is no moment at which the new connection is unlocked.
    h323::LockedConnection locked = H323EndPoint::MakeCallLocked(party, newToken);
    connection = std::dynamic_pointer_cast<CMyConnection>(locked.shared());
    // Hand the stack's lock over to the port's: take it once more for the caller, then let the handle go.
    if (connection && !connection->LockForPort()) connection.reset();
  }
  if (!connection) {
    CTRACE(3, "CMyEndPoint::{}: the call to {} could not be placed", operation, party);
    return nullptr;
  }
  // The reference is set before the mark, so a mark function can already rely on the button being
  // bound.
  connection->SetButtonReference(request);
  mark(*connection);
  token = newToken;
  if (registerToken) m_registry.RegisterCallRequest(token, request);
  // The local shared pointer ends with this return; the caller's raw pointer does not keep the
  // connection alive by itself.
  return connection.get();
}

// Refuses a button with a registered call before the party is even formed, then hands over to
// place() with the default locking. Callers differ only in the mark and in whether the token is
// registered.
CMyConnection* CMyEndPoint::placeStandard(const char* operation, const USER_REQUEST_MSG& request, std::string& token,
                                          bool registerToken, const std::function<void(CMyConnection&)>& mark) {
  if (buttonHasCall(request)) {
    CTRACE(3, "CMyEndPoint::{}: button {} already has a call", operation, request.property.buttonId);
    return nullptr;
  }
  return place(operation, remoteParty(request), request, token, registerToken, mark);
}

CMyConnection* CMyEndPoint::MakeCallLocked(const USER_REQUEST_MSG& request, std::string& token) {
  std::string registered;
  if (m_registry.FindCallByButton(request.property.buttonId, registered, nullptr)) {
    // A button with a registered call may place another only over a listening call or no live call.
    engine::ConnectionLock existing(findMyConnection(token));
    if (existing && !static_cast<CMyConnection*>(existing.get())->IsListeningCall()) return nullptr;
  }
  // Formed outside the place() call so that the trace can show it. An empty party is still traced,
  // and refused afterwards by place().
  const std::string party = remoteParty(request);
  CTRACE(5, "Start H323EndPoint::MakeCallLocked : {}|audio[play={},record={}]", party,
         foundation::fieldText(request.property.speaker), foundation::fieldText(request.property.microphone));
  CMyConnection* connection = place("MakeCallLocked", party, request, token, true, noMark);
  CTRACE(5, "Stop H323EndPoint::MakeCallLocked");
  return connection;
}

CMyConnection* CMyEndPoint::MakeSimplexCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeSimplexCall", request, token, true, [](CMyConnection& c) { c.SetSimplexCall(); });
}

CMyConnection* CMyEndPoint::MakeDuplexPttCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeDuplexPttCall", request, token, true, [](CMyConnection& c) { c.SetDuplexPttCall(); });
}

CMyConnection* CMyEndPoint::MakeMixListeningCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeMixListeningCall", request, token, true,
                       [](CMyConnection& c) { c.SetMixListeningCall(); });
}

// The token is returned but not registered, unlike for the other kinds. The button therefore does
// not count as having a call on account of this one, and can still place an ordinary call.
CMyConnection* CMyEndPoint::MakeListeningCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeListeningCall", request, token, false, [](CMyConnection& c) { c.SetListeningCall(); });
}

CMyConnection* CMyEndPoint::MakeConferenceInviteCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeConferenceInviteCall", request, token, true,
                       [](CMyConnection& c) { c.SetConferenceInvite(); });
}

// A circular call carries three marks together: code that tests for a conference invite or a
// mix-listening call will match it too.
CMyConnection* CMyEndPoint::MakeCircularCall(const USER_REQUEST_MSG& request, std::string& token) {
  return placeStandard("MakeCircularCall", request, token, true, [](CMyConnection& c) {
    c.SetConferenceInvite();
    c.SetMixListeningCall();
    c.SetCircularCall();
  });
}

// The one operation that locks after placing rather than during it. It needs no kind mark.
CMyConnection* CMyEndPoint::MakeRadiostationCall(const USER_REQUEST_MSG& request, std::string& token) {
  if (buttonHasCall(request)) return nullptr;
  return place("MakeRadiostationCall", remoteParty(request), request, token, true, noMark, true);
}

// Builds its own party instead of using remoteParty, so an empty address field is not refused
// outright. An empty room falls back to the default name, and if that is empty too no call is
// placed.
CMyConnection* CMyEndPoint::MakeConferenceJoinCall(const USER_REQUEST_MSG& request, const std::string& room,
                                                   std::string& token) {
  if (buttonHasCall(request)) return nullptr;
  const std::string name = room.empty() ? GetDefaultRoomName() : room;
  if (name.empty()) return nullptr;
  const std::string host = foundation::NumberPlan::ConvertNumber2Ip(std::string(foundation::fieldText(request.property.address)));
  // Room "hall" with an address that converts to "gw" gives "hall@gw". If the address converts to
  // nothing, the room name itself is looked up in the number plan.
  const std::string party = host.empty() ? foundation::NumberPlan::ConvertNumber2Ip(name) : name + "@" + host;
  return place("MakeConferenceJoinCall", party, request, token, true, [](CMyConnection& c) { c.SetConferenceJoin(); });
}

// Serves both the operator, with a request, and OnAnswerCall, with null. It returns 1 only if this
// call did the answering.
int CMyEndPoint::AnswerCall(const std::string& token, const USER_REQUEST_MSG* request) {
  // A token already registered counts as answered, so a second answer for the same call returns 0
  // and leaves the first one's button in place.
  if (m_registry.GetCallRequest(token, nullptr)) return 0;
  if (!H323EndPoint::HasConnection(token)) return 0;
  engine::ConnectionLock locked(findMyConnection(token));
  if (!locked) return 0;
  auto* connection = static_cast<CMyConnection*>(locked.get());
  if (request) {
    connection->SetButtonReference(*request);
    m_registry.RegisterCallRequest(token, *request);
  } else {
    // With no request, the reference bound to the connection earlier is registered, so the
    // registry has an entry for automatic answers too.
    USER_REQUEST_MSG own{};
    connection->GetButtonReference(own);
    m_registry.RegisterCallRequest(token, own);
  }
  // The operator's answer ends the wait for one: the call is no longer forwarded on no answer.
  connection->StopForwardNoAnswerTimer();
  // Comes last, so the button and the registration are in place before the stack goes on with the
  // call.
  connection->AnsweringCall(h323::H323Connection::AnswerCallNow);
  return 1;
}

// The lookup only chooses the trace text; the result is that of ClearCallSynchronous, called in
// either case.
int CMyEndPoint::UserClearCall(const USER_REQUEST_MSG& request) {
  std::string token;
  if (m_registry.FindCallByButton(request.property.buttonId, token, nullptr))
    CTRACE(5, "UserClearCall - connection finded : {}", token);
  else
    CTRACE(5, "UserClearCall - connection NOT finded : {}", token);
  return ClearCallSynchronous(token, h323::EndedByLocalUser) ? 1 : 0;
}

}  // namespace call
