// call/my_endpoint.cpp - The endpoint object: construction, listeners, connections, the call-request
// registry and the engine's connection lookups.
#include "call/my_endpoint.h"

#include "call/listener_entries.h"
#include "call/my_connection.h"
#include "engine/journal.h"
#include "foundation/product_info.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <cerrno>
#include <chrono>
#include <fmt/format.h>

namespace call {

using foundation::USER_REQUEST_MSG;

namespace {
constexpr const char* kParameterSection = "EndPointParameters";
constexpr unsigned kTerminalTypeWithMc = 70;
// Filled by tellListenerNotOpened: the first placeholder takes the current time, the second the
// address that failed.
constexpr const char* kListenerNotOpenedText =
    "{}\nНе открыт адрес приёма вызовов:\n{}\nВходящие вызовы по нему не принимаются\n\n";
}  // namespace

// Members are initialised in the order the class declares them, so m_ownRooms has its value before
// m_rooms reads it; swapping the two declarations would make m_rooms take an unset pointer. When
// the context brings rooms, m_ownRooms stays null and those rooms remain the owner's.
CMyEndPoint::CMyEndPoint(EndPointContext context)
    : m_linkQueue(context.linkQueue),
      m_config(context.config),
      m_timers(context.timers),
      m_ownRooms(context.rooms ? nullptr : std::make_unique<McuRooms>(*this, context.linkQueue)),
      m_rooms(context.rooms ? context.rooms : m_ownRooms.get()),
      m_dialogQueue(context.dialogQueue),
      m_notify(context.notify),
      m_usbMonitor(context.usbMonitor),
      m_buttons(context.buttons),
      m_soundDevices(context.soundDevices) {
  SetTerminalType(kTerminalTypeWithMc);
  // The terminal has no assigned T.35 maker code, so those stay 0; the product and version name it.
  SetVendor({.productId = foundation::kProductName, .versionId = foundation::ProductVersion()});
  SetRoundTripDelayRate(std::chrono::seconds(40));
  // The registration at start-up comes before the first settings load, which sets this too: without it
  // there the gatekeeper would not know that it may send call-credit notices.
  SetCanDisplayAmountString(true);
}

// Calls are cleared here, in the body, because the registry, the rooms and the settings that their
// clean-up may reach through the endpoint are destroyed as soon as the body ends.
CMyEndPoint::~CMyEndPoint() {
  ClearAllCalls(h323::EndedByNoEndPoint, true);
  ShutDown();
}

// One address that fails does not stop the rest: with two entries of which the second cannot be
// opened, the operator is told about the second and the result is still 1, unless the gatekeeper
// decides it.
int CMyEndPoint::InitEndPoint() {
  const std::vector<std::string> entries = StoredListenerEntries(m_config);
  bool started = false;
  if (!entries.empty()) {
    for (const std::string& address : entries) {
      if (StartListener(address)) {
        started = true;
      } else {
        // errno is read before the operator is told, since the calls made for that message may
        // change it.
        CTRACE(0, "InitEndPoint:Could not start listener interface: Error: {} {}", address, errno);
        tellListenerNotOpened(address);
      }
    }
  } else if (StartListener("*")) {
    started = true;
  } else {
    CTRACE(0, "InitEndPoint:Could not start listener. Error: {}", errno);
    tellListenerNotOpened("*");
  }
  // Registration is tried even when no listener started, and its result then hides that failure:
  // the method can return 1 with no open listener.
  if (platform::Config(m_config, kParameterSection).getBoolean("UseGatekeeper", false))
    return RegisterWithGatekeeper() ? 1 : 0;
  return started ? 1 : 0;
}

void CMyEndPoint::tellListenerNotOpened(const std::string& address) {
  // Without a dialog queue the failure shows up in the trace alone.
  if (m_dialogQueue)
    engine::PostInfoText(*m_dialogQueue,
                         fmt::format(kListenerNotOpenedText, foundation::GetCurrentTimeString(), address));
}

std::shared_ptr<h323::H323Connection> CMyEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<CMyConnection>(*this, callReference, m_linkQueue);
}

// ----- Registry.

void CMyEndPoint::RegisterCallRequest(const std::string& token, const USER_REQUEST_MSG& request) {
  m_registry.RegisterCallRequest(token, request);
}

bool CMyEndPoint::FindCallByButton(std::uint32_t buttonId, std::string& token, USER_REQUEST_MSG* request) const {
  return m_registry.FindCallByButton(buttonId, token, request);
}

bool CMyEndPoint::GetCallRequest(const std::string& token, foundation::BUTTON_PROPERTY_MSG* button) const {
  return m_registry.GetCallRequest(token, button);
}

bool CMyEndPoint::UpdateButtonReference(const std::string& token, const USER_REQUEST_MSG& request) {
  return m_registry.UpdateButtonReference(token, request);
}

bool CMyEndPoint::UnregisterCallRequest(const std::string& token, USER_REQUEST_MSG* request) {
  return m_registry.UnregisterCallRequest(token, request);
}

// Returns 0 when the call is gone or cannot be locked, and the registry is then left untouched.
// The connection stays locked while both the registry entry and its own button reference change.
int CMyEndPoint::AttachButtonReference(const std::string& token, const USER_REQUEST_MSG& request) {
  if (!H323EndPoint::HasConnection(token)) return 0;
  engine::ConnectionLock connection(findMyConnection(token));
  if (!connection) return 0;
  // An update that returns false means the token had no entry to change, so the request is
  // registered as a new one.
  if (!m_registry.UpdateButtonReference(token, request)) m_registry.RegisterCallRequest(token, request);
  connection->SetButtonReference(request);
  return 1;
}

// An empty token stands for an empty registry and gives false. The entry is not removed here; that
// happens when the cleared call is reported through OnConnectionCleared.
bool CMyEndPoint::ClearOldestRegisteredCall() {
  const std::string token = m_registry.GetOldestRegisteredToken();
  return !token.empty() && H323EndPoint::ClearCall(token, h323::EndedByLocalUser);
}

// ----- Connections for the engine.

CMyConnection* CMyEndPoint::findMyConnection(const std::string& token) {
  // The shared pointer ends with this method and the caller gets a raw pointer, so it must rely on
  // the lock taken by LockForPort and release it when done. Null covers three cases: no such call,
  // a connection of another class, or a refused lock.
  auto connection = std::dynamic_pointer_cast<CMyConnection>(FindConnectionWithoutLocks(token));
  if (!connection || !connection->LockForPort()) return nullptr;
  return connection.get();
}

bool CMyEndPoint::ClearCall(const std::string& token, int reason) {
  // The engine passes a plain int, so the range is checked before the cast to the enum. Both -1
  // and NumCallEndReasons fall outside it; such a call is still cleared, as EndedByLocalUser.
  if (reason < 0 || reason >= h323::NumCallEndReasons) {
    CTRACE(2, "CMyEndPoint::ClearCall {}: end reason {} unknown, cleared as by the local user", token, reason);
    reason = h323::EndedByLocalUser;
  }
  return H323EndPoint::ClearCall(token, static_cast<h323::CallEndReason>(reason));
}

// ----- Conference rooms.

std::string CMyEndPoint::GetDefaultRoomName() { return GetSettings().defaultRoomName; }

void CMyEndPoint::SetDefaultRoomName(const std::string& room) {
  // Changing the one field in place leaves the other settings as they are, where writing back an
  // earlier copy could undo another thread's change.
  UpdateSettings([&](EndPointSettings& s) { s.defaultRoomName = room; });
}

bool CMyEndPoint::OnConferenceInvite(bool, h323::H323Connection& connection, const h323::H323SignalPDU&) {
  // A connection of another class casts to null and counts as no invite.
  const auto* call = dynamic_cast<const CMyConnection*>(&connection);
  return call && call->IsConferenceInviteCall();
}

// Takes no port lock, unlike findMyConnection. The returned shared pointer keeps the buffers alive
// by itself, even if the call is cleared while the caller uses them.
std::shared_ptr<McuMemberBuffers> CMyEndPoint::FindConferenceMember(const std::string& token) {
  auto connection = std::dynamic_pointer_cast<CMyConnection>(FindConnectionWithoutLocks(token));
  return connection ? connection->GetMcuMemberBuffers() : nullptr;
}

void CMyEndPoint::RetrieveAndClearCall(const std::string& token) {
  // The lock object lives until the end of this if statement, so the connection is unlocked before
  // ClearCall runs. Clearing is requested even when the connection could not be locked.
  if (engine::ConnectionLock connection{findMyConnection(token)}) connection->RetrieveCall();
  H323EndPoint::ClearCall(token, h323::EndedByLocalUser);
}

// ----- The copy of the engine's radio-station state table.

void CMyEndPoint::SetRadiostationState(const engine::RadiostationStates& states) {
  std::lock_guard lock(m_stationStatesMutex);
  // The whole table is replaced, so a station absent from the new one counts as having no entry
  // from then on.
  m_stationStates = states;
}

int CMyEndPoint::GetRadiostationState(const std::string& station) const {
  std::lock_guard lock(m_stationStatesMutex);
  const auto it = m_stationStates.find(station);
  return it == m_stationStates.end() ? engine::CRadiostationState::kNoEntry : it->second.GetState();
}

// A result of 0 can mean no entry or an entry without flags; GetRadiostationState tells the two
// apart. Each getter locks separately, so a state and flags read one after the other may come from
// different tables.
int CMyEndPoint::GetRadiostationFlags(const std::string& station) const {
  std::lock_guard lock(m_stationStatesMutex);
  const auto it = m_stationStates.find(station);
  return it == m_stationStates.end() ? 0 : it->second.GetFlags();
}

}  // namespace call
