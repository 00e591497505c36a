// engine/group_numbers.cpp - Group and circular numbers: the "NumberPlan" entries that list the
// subscribers one button reaches, and the calls that bring every member into the number's conference
// room once the operator's own call to that room is established.
#include "engine/journal.h"
#include "engine/link_settings.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/main_window_port.h"
#include "engine/room_calls.h"
#include "engine/tone_signals.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <optional>

namespace engine {
namespace {

using namespace foundation::config_text;

constexpr const char* kNumberPlanSection = "NumberPlan";
constexpr const char* kGroupMarker = "grp";
constexpr const char* kCircularMarker = "cir";

/// Journal text: a member's invitation found no address to call.
constexpr int kJournalNoConference = 192;

/// The members of the number's "NumberPlan" entry when the entry carries `marker`; nothing for another
/// entry, no entry, or a number that is not a dial string. The caller holds ConfigMutex.
std::optional<std::vector<std::string>> MarkedEntry(const std::string& number, std::string_view marker) {
  if (!foundation::IsDialString(number)) return std::nullopt;
  std::vector<std::string> pieces = SplitDropEmpty(platform::settingsStore().getString(kNumberPlanSection, number), ';');
  if (pieces.empty() || ToLowerAscii(pieces.front()) != marker) return std::nullopt;
  pieces.erase(pieces.begin());
  return pieces;
}

}  // namespace

bool CLinkSettings::IsGroupNumber(const std::string& number) {
  return Guarded(
      false, [&] { return MarkedEntry(number, kGroupMarker).has_value(); },
      [&] { return "Exception:IsGroupNumber()\tNumber:" + number; });
}

bool CLinkSettings::IsCircularNumber(const std::string& number) {
  return Guarded(
      false, [&] { return MarkedEntry(number, kCircularMarker).has_value(); },
      [&] { return "Exception:IsCircularNumber()\tNumber:" + number; });
}

std::vector<std::string> CLinkSettings::GetGroupNumberTokens(const std::string& number) {
  return Guarded(
      std::vector<std::string>(),
      [&] {
        std::vector<std::string> members = MarkedEntry(number, kGroupMarker).value_or(std::vector<std::string>());
        for (std::size_t i = 0; i < members.size(); ++i)
          CTRACE(0, "CLinkThread::GetGroupNumberTokens()\tNumber [{}] {{{}}}={}", number, i, members[i]);
        return members;
      },
      [&] { return "Exception:GetGroupNumberTokens()\tNumber:" + number; });
}

std::vector<std::string> CLinkSettings::GetCircularNumberTokens(const std::string& number) {
  return Guarded(
      std::vector<std::string>(),
      [&] { return MarkedEntry(number, kCircularMarker).value_or(std::vector<std::string>()); },
      [&] { return "Exception:GetCircularNumberTokens()\tNumber:" + number; });
}

void CRoomCalls::GroupNumber_CallMembers(const foundation::USER_REQUEST_MSG&, const std::string& number) {
  if (number.empty() || !m_EndPoint || !m_EndPoint->McuIsContainsRoom(number)) return;
  for (const std::string& member : CLinkSettings::GetGroupNumberTokens(number)) {
    foundation::USER_REQUEST_MSG request{};
    if (!member.empty() && MemberRequest(member, false, request)) GroupNumber_CallMember(request, number);
  }
}

void CRoomCalls::CircularNumber_CallMembers(const foundation::USER_REQUEST_MSG&, const std::string& number) {
  if (number.empty() || !m_EndPoint || !m_EndPoint->McuIsContainsRoom(number)) return;
  const std::vector<std::string> members = CLinkSettings::GetCircularNumberTokens(number);
  if (members.empty()) return;
  m_MakeRoom(m_EndPoint->GetTerminalHungoffMode() == 1);

  // The members' calls ask for the room by the endpoint's default room name while they are placed.
  const std::string previousRoom = m_EndPoint->GetDefaultRoomName();
  m_EndPoint->SetDefaultRoomName(number);
  for (const std::string& member : members) {
    foundation::USER_REQUEST_MSG request{};
    if (!member.empty() && MemberRequest(member, true, request)) CircularNumber_CallMember(request, number);
  }
  m_EndPoint->SetDefaultRoomName(previousRoom);
}

void CRoomCalls::GroupNumber_CallMember(const foundation::USER_REQUEST_MSG& request, const std::string& number) {
  ConnectionBeginOptions options;
  options.groupMember = true;
  CallRoomMember(request, number, options);
}

void CRoomCalls::CircularNumber_CallMember(const foundation::USER_REQUEST_MSG& request, const std::string& number) {
  ConnectionBeginOptions options;
  options.circularMember = true;
  CallRoomMember(request, number, options);
}

void CRoomCalls::CallRoomMember(const foundation::USER_REQUEST_MSG& given, const std::string& number,
                                ConnectionBeginOptions options) {
  foundation::USER_REQUEST_MSG request = given;
  const std::string address = InviteAddress(request);
  if (address.empty()) {
    CTRACE(2, "LinkThread: a member of {} has no address to call", number);
    m_ToneSignals.SignalError();
    m_ReportReleased({});
    PostInfoString(m_DialogQueue, kJournalNoConference, foundation::GetCurrentTimeString());
    return;
  }
  m_MainDialog.Button_RefreshRequest(request);
  // A member on a plain host is asked for the room itself: the room number as the address, the host as
  // the gateway. A member reached through a gateway, or a local loudspeaker line, keeps its address.
  if (!foundation::IsLocalGgsControl(address) && address.find('@') == std::string::npos) {
    foundation::copyText(request.property.address, number);
    foundation::copyText(request.property.gateway, address);
  }
  options.conferenceRoom = number;
  m_PlaceCall(request, options);
}

}  // namespace engine
