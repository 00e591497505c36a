// engine/radio_call_lookups.cpp - Lookups over the radio-station calls, and the arbitration when another
// terminal reports a radio station taken: the terminal with the weaker claim gives the station up.
#include "engine/link_thread.h"
#include "engine/radiostation_arbitration.h"

#include "foundation/host_address.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/station_list.h"
#include "platform/trace.h"

#include <algorithm>

namespace engine {

// Decides a contest for a station: the higher priority number keeps it, and on a tie the lowest
// address does. With own and remote both 3 and mine 20, users {20, 35} give false, since the
// strict comparison ignores our own entry, while {12, 20} give true.
bool GivesWayForRadiostation(int own, std::uint8_t remote, const std::vector<std::uint32_t>& users,
                             std::uint32_t mine) {
  if (remote > own) return true;
  if (remote < own) return false;
  return std::any_of(users.begin(), users.end(), [mine](std::uint32_t user) { return user < mine; });
}

// Scans the radio calls and stops at the first with the control on. Each connection's lock is
// dropped before the next is looked up.
bool CLinkThread::IsAnyGroup3ControlOn() {
  std::vector<std::string> tokens;
  if (!m_EndPoint || !m_CallSets.Radio().GetAllToken(tokens)) return false;
  for (const std::string& token : tokens) {
    if (token.empty()) continue;
    const ConnectionLock call = m_EndPoint->FindConnection(token);
    // The token list is a copy, so a call may be gone by now; its empty handle is skipped.
    if (call && call->IsGroup3ControlOn()) return true;
  }
  return false;
}

// Releases the station only if this terminal loses the arbitration, has a documenting route or
// call for it, and has a button from which to build the release request.
void CLinkThread::OnRadiostationDown(const foundation::NAME_STATE_MSG& record) {
  const std::string station(foundation::fieldText(record.szName));
  if (station.empty()) return;
  const int own = foundation::Radiostation_GetPriority(station);
  // Only the low byte carries the priority, so 0x0105 reads as 5.
  const auto remote = static_cast<std::uint8_t>(record.value & 0xFFu);
  // An unknown own address becomes 0; no unsigned user address is below that, so a tie then never
  // gives way.
  const std::uint32_t mine = foundation::hostAddress().value_or(0);
  // The users matter only in a tie, so the notify thread is queried only then.
  const std::vector<std::uint32_t> users =
      remote == own ? m_Ports.notify.GetRadiostationUsers(station) : std::vector<std::uint32_t>{};
  if (!GivesWayForRadiostation(own, remote, users, mine)) return;

  const std::string address = foundation::RadioChannelGroups::GetControlFullAddress(station);
  const bool routed = !m_Routes.RouteOf(RouteSet::TransmitDocumenting, address).empty();
  const bool hasCall = static_cast<bool>(m_StationPtt.FindRadiostationConnection(station));
  if (!routed && !hasCall) return;

  const std::uint32_t button = m_Ports.mainWindow.Button_FindByAddress(address);
  foundation::USER_REQUEST_MSG request{};
  if (button == 0 || !m_Ports.mainWindow.Button_GetProperty(button, request.property)) return;
  foundation::GetTimeStamp(&request.stamp);
  CTRACE(2, "Radio station {} taken by another terminal (priority {} against {}): released", station,
         static_cast<int>(remote), own);
  Connection_End(request);
  Connection_NotifyReleased(address, &request, 0, 1, 0);
  m_ToneSignals.StartSwitchBlockedSound();
}

void CLinkThread::OnClearOnlyAbsentConnection(CMyTimer&) {
  CTRACE(5, "Enter - OnClearOnlyAbsentConnection");
  CTRACE(5, "Exit - OnClearOnlyAbsentConnection");
}

}  // namespace engine
