// Established calls and conferences on the panel: the party's call button shows how the call came
// through (connected, answered simplex, listening, held), its page's tab and the command keys follow, and
// the information window says who is connected.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/msg_time.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/window/information_texts.h"
#include "usb/usb_device_monitor.h"

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

constexpr std::uint32_t kGeneralAnswerFunction = 3;
constexpr std::uint32_t kReleaseFunction = 4;

std::string Text(const char (&field)[128]) { return std::string(foundation::fieldText(field)); }

bool PageHasState(const OperatorPage& page, std::initializer_list<std::uint32_t> states) {
  return std::any_of(states.begin(), states.end(),
                     [&](std::uint32_t state) { return !page.GetButtonsByState(state).empty(); });
}

/// The text of a conference call that came through: the party joined this terminal's room when this
/// terminal answered, or this terminal joined the party's room.
void PostConferenceText(foundation::Queue& queue, const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r,
                        bool partyJoinsWhenAnswered) {
  // With true passed, the answering side reports that the party joined; with false passed, the
  // answering side reports that this terminal joined, and the calling side the reverse.
  const bool partyJoined = (r.callData.bAnsweringSide != 0) == partyJoinsWhenAnswered;
  foundation::PostInfoString(queue, partyJoined ? texts::kPartyJoinedConference : texts::kJoinedConference,
                             foundation::GetCurrentTimeString(),
                             foundation::NumberPlan::ConvertIp2Name(Text(r.szRemoteName)));
}

}  // namespace

// Takes the call out of the incoming queue, brings the party's button up to date and then posts
// the text. An early return after the button update leaves out only the text.
void CCorvaneDlg::Connection_Established(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  CTRACE(5, "Enter - Connection_Established");
  const foundation::CALL_PROPERTY_DATA& data = r.callData;
  // A simplex call is not taken out of the incoming queue here.
  if (!data.bSimplexCall) m_handlers->IncomingQueue_RemoveCall(Text(r.szToken));
  // The answering side of a listening call and of the line calls shows nothing here.
  if (data.bAnsweringSide && (data.bListeningCall || data.bGgsLineCall || data.bLineCall)) {
    CTRACE(5, "Exit - Connection_Established");
    return;
  }
  const std::string remote = Text(r.szRemoteName);
  const auto start = std::chrono::steady_clock::now();
  // The full record goes along, because its call flags decide which look the button gets; the time
  // taken is traced.
  Button_ConnectionEstablished(remote, &r);
  CTRACE(5, "Время Button_ConnectionEstablished:{} (мсек)",
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());

  const std::string time = foundation::GetMsgTime(r);
  const foundation::BUTTON_PROPERTY_MSG& property = r.request.property;
  if (property.isStation) {
    const std::string station = Text(property.stationId);
    const std::string description = station.empty() ? std::string() : foundation::Radiostation_GetDescription(station);
    // The description is empty whenever the id is, so the missing id decides; the button has
    // already been updated by then.
    if (station.empty() && description.empty()) {
      CTRACE(5, "Exit - Connection_Established");
      return;
    }
    // The flags are tried in this order and the first one set picks the text, so a record with
    // both group flags reports the receiver only.
    if (property.isStationGroup1) {
      foundation::PostInfoString(DialogQueue(), texts::kReceiverOn, time, description);
    } else if (property.isStationGroup2) {
      foundation::PostInfoString(DialogQueue(), texts::kTransmitterOn, time, description);
    } else if (property.isStationControl) {
      foundation::PostInfoString(DialogQueue(), texts::kPttOn, time, description);
      const call::CMyEndPoint* endPoint = GetEndPoint();
      usb::CUsbDeviceMonitor* monitor = m_workers.UsbDeviceMonitor();
      // Both pointers may be null, and then the text is still posted but writing is left as it
      // was.
      if (monitor != nullptr && endPoint != nullptr && endPoint->GetSettings().silenceOnRadioOperation)
        monitor->SetWriteDisabled(true);
    } else {
      foundation::PostInfoString(DialogQueue(), texts::kConnectionEstablished, time,
                                 foundation::NumberPlan::ConvertIp2Name(remote));
    }
  } else {
    foundation::PostInfoString(DialogQueue(), data.bListeningCall ? texts::kListeningOn : texts::kConnectionEstablished,
                               time, CallerLabel(remote));
  }
  CTRACE(5, "Exit - Connection_Established");
}

// Shows a call that came through, on the party's button if there is one, else through the lists of
// parties without a button and the general keys. A null record means no call flags are known, and
// the button is shown as plainly connected.
void CCorvaneDlg::Button_ConnectionEstablished(const std::string& address,
                                               const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG* r) {
  CTRACE(5, "Enter - Button_ConnectionEstablished {}", address);
  const foundation::CALL_PROPERTY_DATA* data = r != nullptr ? &r->callData : nullptr;
  const bool carrier = CarrierDetect_Contains(address);
  // The same mode serves the button and later its page's tab: 4 when the address is in the carrier
  // list, otherwise 1.
  const std::uint32_t steadyOrCarrier = carrier ? 4 : 1;
  OperatorPage* page = nullptr;
  bool station = false;
  if (CallButton* button = Button_FindByAddress(address, nullptr, &page)) {
    station = button->IsStation();
    const std::uint32_t id = button->buttonId;
    const auto pageMark = [&](int mode) {
      if (page != nullptr) Page_SetTabBlink(page->GetPageId(), mode);
    };
    const auto connected = [&](std::uint32_t mark) {
      button->SwitchOn();
      button->SetState(kStateConnected);
      Button_SetBlinkMode(id, mark);
    };
    const auto simplexAnswered = [&] {
      Button_SetBlinkMode(id, kBlink125);
      button->SetState(kStateSimplexAnswered);
      pageMark(8);
      // Of all the outcomes here, only a simplex call that was answered blocks the button.
      button->SetBlocked(true);
    };
    // The first matching case wins, so the order matters: simplex is tested before listening and
    // listening before hold. A record with both the simplex and hold flags is therefore treated as
    // simplex.
    if (data == nullptr) {
      connected(steadyOrCarrier);
    } else if (data->bSimplexCall && foundation::IsLocalGgsControl(address)) {
      // On a loudspeaker line's control channel the line's own release flag says the call is through.
      if (data->bFromGgsLine) {
        button->SetState(kStateConnected);
        Button_SetBlinkMode(id, kBlinkSteady);
        pageMark(1);
      } else {
        simplexAnswered();
      }
    } else if (data->bSimplexCall && data->bAnsweringSide) {
      simplexAnswered();
    } else if (data->bSimplexCall) {
      connected(1);
      pageMark(1);
    } else if (data->bListeningCall) {
      // Listening leaves the button switched off, so its state alone tells it from an idle one.
      Button_SetBlinkMode(id, kBlinkSteady);
      button->SwitchOff();
      button->SetState(kStateListening);
    } else if (data->bOnHold) {
      // Both sides show held, but the button stays switched on only where this terminal answered.
      Button_SetBlinkMode(id, kBlinkSteady);
      if (data->bAnsweringSide)
        button->SwitchOn();
      else
        button->SwitchOff();
      button->SetState(kStateHeld);
    } else {
      connected(steadyOrCarrier);
    }
    if (data != nullptr && data->bExternalLine)
      for (CallButton* other : Button_GetListByExternalLine(Text(data->szLinePrefix))) {
        // The other buttons on the same line prefix become busy elsewhere, except those connected,
        // answered simplex or marked, whose own state must not be lost.
        const std::uint32_t state = other->GetState();
        if (other != button && state != kStateConnected && state != kStateSimplexAnswered && state != kStateMarked)
          other->SetState(kStateBusyElsewhere);
      }
    if (page != nullptr) {
      const std::uint32_t pageId = page->GetPageId();
      // The tab is derived from the states of all the page's buttons, so it must follow the
      // updates above. A call still coming in outranks an established one: with one incoming and
      // one connected button, the tab shows incoming.
      if (PageHasState(*page, {kStateIncoming})) {
        Page_SetTabState(pageId, kStateIncoming);
        Page_SetTabBlink(pageId, kBlink250);
      } else {
        Page_SetTabState(pageId, PageHasState(*page, {kStateConnected, kStateHeld}) ? kStateConnected : kStateReady);
        Page_SetTabBlink(pageId, static_cast<int>(steadyOrCarrier));
      }
    }
  } else {
    if (m_NoButtonCallers.empty())
      for (CallButton* general : Button_GetListByFunction(kGeneralAnswerFunction)) {
        Button_SetBlinkMode(general->buttonId, kBlinkSteady);
        general->SetState(kStateIdle);
      }
    std::erase(m_NoButtonCallers, address);
    // The address moves from the waiting callers to the connections and is entered there once,
    // even if the same party is reported again.
    if (std::find(m_NoButtonConnections.begin(), m_NoButtonConnections.end(), address) == m_NoButtonConnections.end())
      m_NoButtonConnections.push_back(address);
    // With no button to ask, the address itself tells whether this is a station, first as given
    // and then converted from a number.
    station = RadioChannelGroups::IsLocalRadioControlAddress(address) ||
              RadioChannelGroups::IsLocalRadioControlAddress(foundation::NumberPlan::ConvertNumber2Ip(address));
  }
  const bool listening = data != nullptr && data->bListeningCall;
  // The release keys light up only for ordinary calls; host addresses, radio channels and
  // listening leave them as they are. A null record counts as not listening.
  if (!foundation::IsHostAddress(address) && !station && !listening &&
      !RadioChannelGroups::IsRemoteRadioControlAddress(address))
    for (CallButton* release : Button_GetListByFunction(kReleaseFunction)) release->SetState(kStateConnected);
  CTRACE(5, "Exit - Button_ConnectionEstablished");
}

void CCorvaneDlg::Conference_MemberJoined(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  // The conference text is posted before the ordinary connection text, so the information window
  // gets both, in this order.
  PostConferenceText(DialogQueue(), r, true);
  Connection_Established(r);
}

void CCorvaneDlg::Conference_Joined(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  PostConferenceText(DialogQueue(), r, false);
  Connection_Established(r);
}

void CCorvaneDlg::Conference_MemberAdded(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  PostConferenceText(DialogQueue(), r, false);
  Connection_Established(r);
  // This must come after Connection_Established, which sets the same button's blink mode itself
  // and would overwrite this one.
  if (CallButton* button = Button_FindByAddress(Text(r.szRemoteName), nullptr, nullptr))
    Button_SetBlinkMode(button->buttonId, kBlink250);
}

void CCorvaneDlg::Connection_ConferenceCreated(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  CTRACE(5, "Enter - Connection_ConferenceCreated");
  const std::string remote = Text(r.szRemoteName);
  // "conf7@host" gives the room "conf7"; without an '@' the whole name is the room, since substr
  // then runs to the end.
  const std::string room = remote.substr(0, remote.find('@'));
  Button_IncomingAnswered(Text(r.szToken), room);
  // The incoming call is cleared in either case, but the answering side of a listening call gets
  // no change on the connection's button.
  if (!(r.callData.bListeningCall && r.callData.bAnsweringSide)) Button_ConnectionEstablished(remote, &r);
  foundation::PostInfoString(DialogQueue(), texts::kConferenceCreated, foundation::GetMsgTime(r), room);
  CTRACE(5, "Exit - Connection_ConferenceCreated");
}

// The queue entry goes by token whether or not the party has a button. The common-answer keys
// stand for callers without one, so they go idle only when the last of these is answered: with two
// waiting, answering the first leaves the keys as they are.
void CCorvaneDlg::Button_IncomingAnswered(const std::string& token, const std::string& address) {
  m_handlers->IncomingQueue_RemoveCall(token);
  if (Button_FindByAddress(address, nullptr, nullptr) != nullptr) return;
  std::erase(m_NoButtonCallers, address);
  if (!m_NoButtonCallers.empty()) return;
  for (CallButton* general : Button_GetListByFunction(kGeneralAnswerFunction)) general->SetState(kStateIdle);
}

}  // namespace ui
