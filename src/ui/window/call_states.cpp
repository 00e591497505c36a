// Outgoing, established and released calls on the panel: the call button of the party shows the call
// (pressed while calling, green while connected, idle again when released), its page's tab follows, and
// the information window says what happened.
#include "ui/window/main_window.h"

#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/msg_time.h"
#include "foundation/number_plan.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "usb/usb_device_monitor.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

using foundation::RadioChannelGroups;

constexpr std::uint32_t kGeneralAnswerFunction = 3;
constexpr std::uint32_t kReleaseFunction = 4;
/// The engine's own release reports: the button goes back, nothing is written.
constexpr std::uint32_t kSilentEndReason = 255;

constexpr const char* kOutgoingText = "%s\nИсходящий вызов\nАбонент: %s\n\n";
constexpr const char* kEstablishedText = "%s\nСоединение установлено\nАбонент: %s\n\n";
constexpr const char* kListeningText = "%s\nВключен режим прослушивания\nАбонент: %s\n\n";
constexpr const char* kReceiverOnText = "%s\nУправление р/к: %s\nПриемник включен\n\n";
constexpr const char* kTransmitterOnText = "%s\nУправление р/к: %s\nПередатчик включен\n\n";
constexpr const char* kPttOnText = "%s\nУправление р/к: %s\nТангента включена\n\n";
constexpr const char* kReleasedText = "%s\nРазъединение соединения\nАбонент: %s\nПричина: %s\nПродолжительность: %s\n\n";
// The duration comes before the subscriber here, the other way round from kReleasedText. Both are
// %s, so swapped arguments would still compile.
constexpr const char* kListeningOffText = "%s\nВыключен режим прослушивания\nПродолжительность: %s\nАбонент: %s\n\n";
constexpr const char* kReceiverOffText = "%s\nУправление р/к: %s\nПриемник выключен\n\n";
constexpr const char* kTransmitterOffText = "%s\nУправление р/к: %s\nПередатчик выключен\n\n";

// Takes only the 128-byte text fields of the message records and returns a copy of its own, so the
// result does not depend on the record staying alive.
std::string Text(const char (&field)[128]) { return std::string(foundation::fieldText(field)); }

/// The address and gateway of a request joined by "@" (the address alone without a gateway).
std::string FullAddress(const foundation::BUTTON_PROPERTY_MSG& property) {
  std::string address = Text(property.address);
  const std::string gateway = Text(property.gateway);
  if (!gateway.empty()) address += "@" + gateway;
  return address;
}

// True when at least one button of the page is in one of the listed states; an empty list gives
// false.
bool PageHasState(const OperatorPage& page, std::initializer_list<std::uint32_t> states) {
  return std::any_of(states.begin(), states.end(),
                     [&](std::uint32_t state) { return !page.GetButtonsByState(state).empty(); });
}

/// The name of a call's end reason as the release text shows it; none for the engine's own reports.
const char* EndReasonText(std::uint32_t reason) {
  // A null result is the signal for Connection_Released to write nothing. Unlisted numbers such as
  // 0, 9 and 16 take the default text.
  switch (reason) {
    case 1: return "EndedByNoAccept";
    case 2: return "IDS_DECLINED";
    case 3: return "входящее разъединение";
    case 4: return "IDS_REFUSED";
    case 5: return "Нет ответа";
    case 6: return "IDS_REMOTESTOPPED";
    case 7: return "IDS_ABNORMAL";
    case 8: return "IDS_TRANSPORTERROR";
    case 10: return "IDS_NOUSER";
    case 11: return "IDS_NOBANDWIDTH";
    case 12: return "IDS_CAPEXCHFAIL";
    case 13: return "вызов был переадресован";
    case 14: return "Функция недоступна";
    case 15: return "EndedByLocalBusy";
    case 17: return "вызываемый абонент занят";
    case 18: return "IDS_CONGESTION";
    case 19: return "абонент недоступен";
    case 20: return "отсутсвует удаленный терминал";
    case 21: return "аппарат абонента выключен";
    case kSilentEndReason: return nullptr;
    default: return "исходящее разъединение";
  }
}

/// A call's duration in milliseconds as "hh:mm:ss.uu".
std::string DurationText(std::uint32_t ms) {
  const std::uint32_t seconds = ms / 1000;
  // 65,430 ms gives 65 seconds and 430 ms left over, shown as 00:01:05.43.
  return fmt::format("{:02}:{:02}:{:02}.{:02}", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, ms % 1000 / 10);
}

}  // namespace

// Writes the outgoing call text first and then looks for the button, so the text appears even when
// no button on the panel belongs to the party.
void CCorvaneDlg::Connection_Outgoing(const foundation::USER_REQUEST_MSG& request) {
  const std::string address = FullAddress(request.property);
  std::string subscriber = foundation::NumberPlan::ConvertIp2Number(address);
  // Without a number for the full address, the text shows the address field alone, leaving out the
  // gateway.
  if (subscriber.empty()) subscriber = Text(request.property.address);
  engine::PostInfoText(m_DialogQueue, fmt::sprintf(kOutgoingText, foundation::GetCurrentTimeString(), subscriber));

  const std::uint32_t id = request.property.buttonId;
  CallButton* button = nullptr;
  // The two lookups are the same in both branches and only their order differs. A special id is
  // trusted less than the address, an ordinary id more; the second lookup runs only when the first
  // finds nothing.
  if (foundation::IsSpecialButtonId(id)) {
    button = Button_FindByAddress(address, nullptr, nullptr);
    if (button == nullptr) button = Button_FindById(id, nullptr, nullptr);
  } else {
    button = Button_FindById(id, nullptr, nullptr);
    if (button == nullptr) button = Button_FindByAddress(address, nullptr, nullptr);
  }
  if (button == nullptr) return;
  Button_SetBlinkMode(button->buttonId, 1);
  button->SetState(3);
  // The button may already be on when the request arrives, so it is switched on only if it is off.
  if (!button->IsOn()) button->SwitchOn();
}

// Takes the call out of the incoming queue, lets Button_ConnectionEstablished update the panel,
// and then writes one text chosen by the kind of call. The answering side of listening and line
// calls stops after the first step.
void CCorvaneDlg::Connection_Established(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r) {
  CTRACE(5, "Enter - Connection_Established");
  const foundation::CALL_PROPERTY_DATA& data = r.callData;
  // This stands before the early return below, so an answered line call also leaves the incoming
  // queue although it shows nothing. Simplex calls are not taken out here.
  if (!data.bSimplexCall) m_handlers->IncomingQueue_RemoveCall(Text(r.szToken));
  // The listening side and the answered line calls show nothing here.
  if (data.bAnsweringSide && (data.bListeningCall || data.bGgsLineCall || data.bLineCall)) {
    CTRACE(5, "Exit - Connection_Established");
    return;
  }
  // The clock readings around the button update only feed the trace line; steady_clock keeps the
  // measured time unaffected by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  Button_ConnectionEstablished(Text(r.szRemoteName), &r);
  CTRACE(5, "Время Button_ConnectionEstablished:{} (мсек)",
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());

  const std::string time = foundation::GetMsgTime(r);
  const foundation::BUTTON_PROPERTY_MSG& property = r.request.property;
  if (property.isStation) {
    const std::string station = Text(property.stationId);
    const std::string description = station.empty() ? std::string() : foundation::Radiostation_GetDescription(station);
    // A description is looked up only for a non-empty id, so a station request without an id
    // writes no text at all.
    if (!station.empty() || !description.empty()) {
      // The first flag set decides the text: group 1 is the receiver, group 2 the transmitter,
      // then the control channel. A station with none of them gets the ordinary established text.
      if (property.isStationGroup1) {
        engine::PostInfoText(m_DialogQueue, fmt::sprintf(kReceiverOnText, time, description));
      } else if (property.isStationGroup2) {
        engine::PostInfoText(m_DialogQueue, fmt::sprintf(kTransmitterOnText, time, description));
      } else if (property.isStationControl) {
        engine::PostInfoText(m_DialogQueue, fmt::sprintf(kPttOnText, time, description));
        // Reached only for a station's control channel with a station id. The monitor pointer may
        // be null, and the setting counts as off when it is absent from the store.
        if (m_pUsbDeviceMonitor != nullptr && m_env.store.getBoolean("EndPointParameters", "SilenceOnRadioOperation", false))
          m_pUsbDeviceMonitor->SetWriteDisabled(true);
      } else {
        engine::PostInfoText(m_DialogQueue, fmt::sprintf(kEstablishedText, time,
                                                         foundation::NumberPlan::ConvertIp2Name(Text(r.szRemoteName))));
      }
    }
  } else {
    const std::string shown = CallerLabel(Text(r.szRemoteName));
    engine::PostInfoText(m_DialogQueue, fmt::sprintf(data.bListeningCall ? kListeningText : kEstablishedText, time, shown));
  }
  CTRACE(5, "Exit - Connection_Established");
}

// Shows a connection on the party's button and page tab or, when no button has the address,
// records it in m_NoButtonConnections. Both ways end at the release buttons. The record `r` may be
// null; the call is then treated as a plain connection that is not a listening one.
void CCorvaneDlg::Button_ConnectionEstablished(const std::string& address,
                                               const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG* r) {
  CTRACE(5, "Enter - Button_ConnectionEstablished {}", address);
  OperatorPage* page = nullptr;
  bool station = false;
  if (CallButton* button = Button_FindByAddress(address, nullptr, &page)) {
    station = button->IsStation();
    // The lookup can leave the page null, so each use of the page in this method checks it first.
    const auto pageBlink = [&](int mode) {
      if (page != nullptr) Page_SetTabBlink(page->GetPageId(), mode);
    };
    // The look of an ordinary two-way connection, shared by the branches below: switched on, state
    // 2, blink mode 1.
    const auto connected = [&] {
      button->SwitchOn();
      button->SetState(2);
      Button_SetBlinkMode(button->buttonId, 1);
    };
    const auto simplexAnswered = [&] {
      Button_SetBlinkMode(button->buttonId, 8);
      button->SetState(9);
      pageBlink(8);
    };
    // The order of the tests below matters because the flags can be set together: simplex is
    // decided first, then listening, then hold, and what remains is an ordinary connection.
    const foundation::CALL_PROPERTY_DATA* data = r != nullptr ? &r->callData : nullptr;
    if (data == nullptr) {
      connected();
    } else if (data->bSimplexCall && foundation::IsLocalGgsControl(address)) {
      // On a local control address the origin of the simplex call decides, and bAnsweringSide is
      // not looked at. A call from the line gets state 2 without being switched on; the others
      // look answered.
      if (data->bFromGgsLine) {
        button->SetState(2);
        Button_SetBlinkMode(button->buttonId, 1);
        pageBlink(1);
      } else {
        simplexAnswered();
      }
    } else if (data->bSimplexCall && data->bAnsweringSide) {
      simplexAnswered();
    } else if (data->bSimplexCall) {
      connected();
      pageBlink(1);
    } else if (data->bListeningCall) {
      // A listening call leaves the button switched off and is told apart by state 8 alone.
      Button_SetBlinkMode(button->buttonId, 1);
      button->SwitchOff();
      button->SetState(8);
    } else if (data->bOnHold) {
      // Both sides of a held call get state 5; only the answering side's button is switched on.
      Button_SetBlinkMode(button->buttonId, 1);
      if (data->bAnsweringSide)
        button->SwitchOn();
      else
        button->SwitchOff();
      button->SetState(5);
    } else {
      connected();
    }
    // Runs after the button has its new state, because the tab is worked out from the states of
    // the page's buttons. State 4 wins: if this button went to 2 while another on the page is in
    // 4, the tab stays at 4. Otherwise a button in 2 or 5 gives the tab 2, and with none of these
    // it gets 1.
    if (page != nullptr) {
      const std::uint32_t pageId = page->GetPageId();
      if (PageHasState(*page, {4})) {
        Page_SetTabState(pageId, 4);
        Page_SetTabBlink(pageId, 4);
      } else {
        Page_SetTabState(pageId, PageHasState(*page, {2, 5}) ? 2 : 1);
        Page_SetTabBlink(pageId, 1);
      }
    }
  } else {
    if (m_NoButtonCallers.empty())
      for (CallButton* general : Button_GetListByFunction(kGeneralAnswerFunction)) {
        Button_SetBlinkMode(general->buttonId, 1);
        general->SetState(3);
      }
    std::erase(m_NoButtonCallers, address);
    // The address is added only when absent, so repeated reports of one connection leave a single
    // entry.
    if (std::find(m_NoButtonConnections.begin(), m_NoButtonConnections.end(), address) == m_NoButtonConnections.end())
      m_NoButtonConnections.push_back(address);
    // There is no button to ask whether this is a station, so the address itself is tested, first
    // as given and then converted from a number.
    station = RadioChannelGroups::IsLocalRadioControlAddress(address) ||
              RadioChannelGroups::IsLocalRadioControlAddress(foundation::NumberPlan::ConvertNumber2Ip(address));
  }
  // Release buttons go to state 2 only for calls to a party that is not another host, a radio
  // station or a listening connection. The `station` flag was set in either branch above.
  const bool listening = r != nullptr && r->callData.bListeningCall;
  if (!foundation::IsHostAddress(address) && !station && !listening &&
      !RadioChannelGroups::IsRemoteRadioControlAddress(address))
    for (CallButton* release : Button_GetListByFunction(kReleaseFunction)) release->SetState(2);
  CTRACE(5, "Exit - Button_ConnectionEstablished");
}

// Frees the button first and then decides whether a text is due. The tests that follow go from the
// special calls to the ordinary ones, and each special kind returns on its own, so the last text
// is reached only by ordinary calls.
void CCorvaneDlg::Connection_Released(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c) {
  Connection_ButtonRelease(c);
  // The button has already been released at this point, so a silent end reason suppresses the text
  // and nothing else.
  const char* reason = EndReasonText(c.callEndReason);
  if (reason == nullptr) return;
  const std::string time = foundation::GetMsgTime(c);
  const std::string address = Text(c.szAddress);
  const foundation::CALL_PROPERTY_DATA& data = c.callData;
  const std::string duration = DurationText(c.duration);
  // Only the listening side is told that listening has ended; the answering side returns without a
  // text, just as it got none when the call was established.
  if (data.bListeningCall) {
    if (!data.bAnsweringSide) {
      std::string name = foundation::NumberPlan::ConvertIp2Name(address);
      std::string host;
      // The name falls back in two steps: the name part split from the address, and the whole
      // address when it cannot be split.
      if (name.empty() && !foundation::SplitAddress(address, name, host)) name = address;
      engine::PostInfoText(m_DialogQueue, fmt::sprintf(kListeningOffText, time, duration, name));
    }
    return;
  }
  if (data.bAnsweringSide && (data.bGgsLineCall || data.bLineCall)) return;
  const foundation::BUTTON_PROPERTY_MSG& property = c.request.property;
  // The address is tested as well, so a call whose request does not carry the station flag is
  // still handled as a station when it belongs to a remote radio channel.
  const bool station = property.isStation || RadioChannelGroups::IsRemoteRadioControlAddress(address);
  if (station) {
    const std::string id = Text(property.stationId);
    const std::string description = id.empty() ? std::string() : foundation::Radiostation_GetDescription(id);
    // An empty id also means an empty description, so a station recognised by its address alone
    // writes nothing.
    if (id.empty() && description.empty()) return;
    // Each group is recognised by its request flag or by its address. A control channel, flagged
    // or in group 3, matches none of the branches and ends without a text; a station outside the
    // three groups gets the ordinary release text.
    if (property.isStationGroup1 || RadioChannelGroups::IsRemoteGroup1Address(address))
      engine::PostInfoText(m_DialogQueue, fmt::sprintf(kReceiverOffText, time, description));
    else if (property.isStationGroup2 || RadioChannelGroups::IsRemoteGroup2Address(address))
      engine::PostInfoText(m_DialogQueue, fmt::sprintf(kTransmitterOffText, time, description));
    else if (!property.isStationControl && !RadioChannelGroups::IsRemoteGroup3Address(address))
      engine::PostInfoText(m_DialogQueue, fmt::sprintf(kReleasedText, time, foundation::NumberPlan::ConvertIp2Name(address),
                                                       reason, duration));
    return;
  }
  // Calls with either of these flags end without a text, although their button has been released.
  if (data.bSwitchAddress || c.bAudioPaired) return;
  std::string shown = foundation::NumberPlan::ConvertIp2Name(address);
  if (shown.empty()) shown = CallerLabel(address);
  engine::PostInfoText(m_DialogQueue, fmt::sprintf(kReleasedText, time, shown, reason, duration));
}

}  // namespace ui
