// engine/room_calls.cpp - Conference rooms: opening one, inviting a subscriber, marking the room the next
// call joins, and the main window's buttons the member calls are made from.
#include "engine/room_calls.h"

#include "engine/journal.h"
#include "engine/operator_marks.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/tone_signals.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <utility>

namespace engine {
namespace {

using foundation::fieldText;

/// Journal text: a conference invitation found no room.
constexpr int kJournalNoConference = 192;

}  // namespace

// The references are kept, not copied, so their owners must outlive this object. PlaceCall and
// ReportReleased are later called without a test for an empty function, so both must be set.
CRoomCalls::CRoomCalls(MainWindowPort& mainWindow, foundation::Queue& dialogQueue,
                       const std::unique_ptr<EndPointPort>& endPoint, CToneSignals& toneSignals, OperatorMarks& marks,
                       PlaceCall placeCall, ReportReleased reportReleased, MakeRoom makeRoom)
    : m_MainDialog(mainWindow),
      m_DialogQueue(dialogQueue),
      m_EndPoint(endPoint),
      m_ToneSignals(toneSignals),
      m_Marks(marks),
      m_PlaceCall(std::move(placeCall)),
      m_ReportReleased(std::move(reportReleased)),
      m_MakeRoom(std::move(makeRoom)) {}

// The first name that is not empty wins: the given one, the dial string, the endpoint's default.
// The result can still be empty, for instance with an empty dial string and no endpoint.
std::string CRoomCalls::ConferenceRoomName(const std::string& given) {
  if (!given.empty()) return given;
  std::string room = m_MainDialog.GetDialString();
  if (room.empty() && m_EndPoint) room = m_EndPoint->GetDefaultRoomName();
  return room;
}

void CRoomCalls::Conference_OpenRoom(const foundation::USER_REQUEST_MSG* given) {
  if (given == nullptr) return;
  foundation::USER_REQUEST_MSG request = *given;
  const std::string room = ConferenceRoomName(std::string(fieldText(request.property.address)));
  // Without an endpoint this test is skipped and the request still goes to m_PlaceCall.
  if (m_EndPoint && m_EndPoint->McuIsContainsRoom(room)) {
    CTRACE(2, "LinkThread: conference room {} exists already", room);
    m_ToneSignals.SignalError();
    return;
  }
  foundation::copyText(request.property.address, room);
  // Room and host are written into the copy before the button refresh, so the main window gets the
  // room's address, not the one the caller passed.
  foundation::copyText(request.property.gateway, foundation::GetHostAddressString());
  m_MainDialog.Button_RefreshRequest(request);
  m_PlaceCall(request, {});
}

// A converted number is used alone and the gateway is ignored. Otherwise "205" with gateway "gw"
// gives "205@gw", and without a gateway it stays "205". The result is empty only when both the
// conversion and the address are empty.
std::string CRoomCalls::InviteAddress(const foundation::USER_REQUEST_MSG& request) {
  const std::string number(fieldText(request.property.address));
  std::string invited = foundation::NumberPlan::ConvertNumber2Ip(number);
  if (invited.empty()) {
    invited = number;
    const std::string_view gateway = fieldText(request.property.gateway);
    if (!gateway.empty()) invited.append("@").append(gateway);
  }
  return invited;
}

void CRoomCalls::Connection_InviteToConference(const foundation::USER_REQUEST_MSG& given, const std::string& room) {
  foundation::USER_REQUEST_MSG request = given;
  const std::string invited = InviteAddress(request);
  const std::string name = ConferenceRoomName(room);
  if (!invited.empty() && !name.empty() && m_EndPoint && m_EndPoint->McuIsContainsRoom(name)) {
    // Refreshed before the rewrite below, so the main window gets the subscriber's own address and
    // not the room's.
    m_MainDialog.Button_RefreshRequest(request);
    // A number the number plan does not know is dialled through the room.
    std::string user, host;
    // Only the outcome of the split counts; user and host are not used further. If both tests fail
    // for "205" and the room is "conf1", the request leaves with address "conf1" and gateway
    // "205". Otherwise it keeps its original address and gateway, not the converted text.
    if (!foundation::IsLocalGgsControl(invited) && !foundation::SplitAddress(invited, user, host)) {
      foundation::copyText(request.property.address, name);
      foundation::copyText(request.property.gateway, invited);
    }
    ConnectionBeginOptions options;
    options.conferenceInvite = true;
    m_PlaceCall(request, options);
    return;
  }
  // Reached when any one of the conditions above fails, a missing endpoint included; no call is
  // placed then.
  CTRACE(2, "LinkThread: no conference room \"{}\" to invite {} into", name, invited);
  m_ToneSignals.SignalError();
  m_ReportReleased(invited);
  PostInfoString(m_DialogQueue, kJournalNoConference, foundation::GetCurrentTimeString());
}

// Overwrites an earlier mark, also with an empty name when no room can be found.
void CRoomCalls::Conference_PrepareJoin() {
  m_Marks.joinRoom = ConferenceRoomName({});
}

// Button id 0 means not found, and the caption is tried only after the address has failed. Without
// a button the caller's request stays untouched; if reading the property fails, it has already
// been cleared.
bool CRoomCalls::MemberRequest(const std::string& member, bool byCaption, foundation::USER_REQUEST_MSG& request) {
  std::uint32_t button = m_MainDialog.Button_FindByAddress(member);
  if (button == 0 && byCaption) button = m_MainDialog.Button_FindByCaption(member);
  if (button == 0) return false;
  request = {};
  if (!m_MainDialog.Button_GetProperty(button, request.property)) return false;
  foundation::GetTimeStamp(&request.stamp);
  return true;
}

}  // namespace engine
