// The event hub: every record the other threads post to the main window, checked for its size and handed
// to its handler on the user-interface thread.
#include "ui/window/main_window.h"

#include "foundation/button_records.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/record_text.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/contained_work.h"
#include "platform/trace.h"
#include "ui/panel/panel_context.h"
#include "ui/window/information_texts.h"
#include "usb/usb_device_monitor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace ui {

namespace {

using namespace foundation;
using Window = CCorvaneDlg;

/// Size rules of the dispatch table besides an exact size.
constexpr std::uint32_t kAnySize = 0;              // no check
// Both marks share the size column with real sizeof values, so each must be a value no record
// struct has: 0 would be an empty one and 0xFFFFFFFF one of nearly 4 GiB. Unlike kAnySize, this
// mark makes Fits refuse a record without data and apply the entry's minimum.
constexpr std::uint32_t kNeedsData = 0xFFFFFFFFu;  // any size with data

// One row of the dispatch table. FindHubEntry picks it by code, Fits tests the record against size
// and minimum, and only then does ProcessQueuedMessages call handle, so a handler may rely on what
// its row demands and on nothing more. A handler that starts to read further fields needs a larger
// size or minimum in its row too.
struct HubEntry {
  // Search key. The first row with a given code wins, so a second row for the same code would not
  // be reached.
  std::uint32_t code;
  // kAnySize, kNeedsData or an exact byte count. The minimum below matters only beside kNeedsData,
  // which is why rows with an exact size can leave it at 0.
  std::uint32_t size;
  /// The bytes the handler reads (a button id, a record whose size the table does not fix); a shorter
  /// record is dropped instead of being read past its end.
  std::uint32_t minimum;
  // A plain function pointer, so the lambdas in the table cannot capture and get the window and
  // the record as arguments. The record belongs to the loop in ProcessQueuedMessages: a handler
  // that needs its bytes after returning has to copy them.
  void (*handle)(Window& window, const LINK_MSG& msg);
};

// The leading 32 bits of the record in the machine's own byte order: the bytes 08 00 00 00 give 8
// on a little-endian machine. Neither null nor length is tested here, so it belongs only in rows
// that guarantee 4 bytes, by kNeedsData with a minimum of 4 or by an exact size of at least 4.
std::uint32_t FirstWord(const LINK_MSG& m) {
  std::uint32_t word = 0;
  // Copied instead of read through a cast pointer, so the bytes need no particular alignment.
  std::memcpy(&word, m.data.get(), sizeof word);
  return word;
}

// Views the record's bytes as a T without copying them, so the reference lasts only as long as the
// record keeps its data. The row must ask for sizeof(T), as exact size or as minimum, or the
// handler must compare the size itself, as the one for GUI_BUTTON_PROPERTY_CHANGED does.
template <class T>
const T& As(const LINK_MSG& m) {
  return *reinterpret_cast<const T*>(m.data.get());
}

/// The zero-terminated text at the start of the record, never read beyond the record.
std::string TextOf(const LINK_MSG& m) {
  // The rows that read text use kAnySize, so a record may arrive without data. It yields an empty
  // string, and strnlen is not handed a null pointer.
  if (!m.data) return {};
  const char* text = reinterpret_cast<const char*>(m.data.get());
  // The length ends at the first zero or at the record's end, whichever comes first: the five
  // bytes '1' '2' 0 'x' 'y' give "12", and three bytes without a zero give all three. The result
  // is a copy and may outlive the record.
  return std::string(text, strnlen(text, m.size));
}

MainWindowHandlers& H(Window& w) { return w.Handlers(); }

/// "mm:ss.uu" of a duration in milliseconds; an hour or more shows only what lies beyond whole hours.
std::string FormatDuration(std::uint32_t ms) {
  // 3,725,430 ms are 3725 whole seconds; the remainder by 3600 leaves 125, which the next line
  // shows as 02:05.43.
  const std::uint32_t seconds = ms / 1000 % 3600;
  // Hundredths are cut, not rounded: a rest of 999 ms gives 99, so the last field stays at two
  // digits.
  return fmt::format("{:02}:{:02}.{:02}", seconds / 60, seconds % 60, ms % 1000 / 10);
}

/// The record is the one the notify thread posts when this terminal lets go of a station's transmitter.
void OnPttReleased(Window& w, const LINK_MSG& m) {
  const auto& r = As<RADIO_TRANSMIT_TIME_MSG>(m);
  const std::string station(fieldText(r.szStationId));
  // The time shown is that of handling the record, since it is taken here; only the duration comes
  // from the record.
  PostInfoString(w.DialogQueue(), texts::kPttOff, GetCurrentTimeString(), Radiostation_GetDescription(station),
                 FormatDuration(r.duration));
  // With the setting off, or not stored at all, the write state is left as it is. The monitor is
  // tested first because the window may have none.
  if (w.UsbDeviceMonitor() != nullptr && w.Store().getBoolean("EndPointParameters", "SilenceOnRadioOperation", false))
    w.UsbDeviceMonitor()->SetWriteDisabled(false);
  // The station's name is turned into its control address first, because the button is released by
  // address here, with 0 as the first argument.
  w.Button_Release(0, RadioChannelGroups::GetControlFullAddress(station));
}

// The record brings the station's name and a state; the second value the button update takes is
// asked of the notify thread's object at the time of handling, so it can be newer than the record.
void OnRadiostationState(Window& w, const LINK_MSG& m) {
  const auto& r = As<NAME_STATE_MSG>(m);
  const std::string station(fieldText(r.szName));
  // Without a notify thread the value is 7, the same fallback as in OnBsrState, so the button is
  // still updated with the state from the record.
  const int channelState = w.NotifyThread() != nullptr ? w.NotifyThread()->GetBsrChannelState(station) : 7;
  w.Button_RadiostationStateChanged(station, r.state, channelState);
}

// Ends in the same button update as OnRadiostationState, but finds the second value by where the
// station lives: for one at this host's address it comes from the window's own knowledge of the
// lines, for another from the notify thread.
void OnBsrState(Window& w, const LINK_MSG& m) {
  const auto& r = As<NAME_STATE_MSG>(m);
  const std::string station(fieldText(r.szName));
  // Stays in force when neither branch below applies, that is for a station elsewhere while there
  // is no notify thread.
  int state = 7;
  const std::uint32_t own = GetHostIpAddress();
  // An own address of 0 is ruled out first; otherwise a station whose address also came back as 0
  // would pass for a local one.
  if (own != 0 && Radiostation_GetIp(station) == own)
    state = w.Radiostation_LinesGood(station) ? 0 : 7;
  else if (w.NotifyThread() != nullptr)
    state = w.NotifyThread()->GetRadiostationState(station);
  w.Button_RadiostationStateChanged(station, r.state, state);
}

// Brings the window up to date with a sound device whose thread has started. The steps run one
// after another on the user-interface thread and hold up the records behind this one, so each is
// timed separately in the trace.
void OnSoundThreadStarted(Window& w, const LINK_MSG& m) {
  // Copied out of the record once, as the steps below share it by reference.
  const std::string device(fieldText(As<ADDRESS_MSG>(m).szAddress));
  // The step is called in place, before timed returns, so the lambdas handed to it may capture
  // locals by reference. A steady clock keeps the figures right when the system time is set
  // meanwhile.
  const auto timed = [](const char* name, auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    // Whole milliseconds, cut: a step of 0.9 ms is traced as 0.
    CTRACE(5, "{}{}", name,
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  // The buttons are brought up to date before the dialogs are refreshed, the same order as in the
  // rows for USB_SOUND_THREAD_STOPPED and USB_DEVICE_ATTACH.
  timed("Button_Alive TIME:", [&] { w.OnUsbDeviceAlive(device); });
  timed("Button_LoadConnectedState TIME:", [&] { w.Button_LoadConnectedState(device); });
  timed("Device dialogs refresh TIME:", [&] { H(w).RefreshDeviceDialogs(); });
  w.Web().RestartWebPageTimer();
}

// Shared by the rows for busy external channels and busy radio stations; the name only tells them
// apart in the trace. An Enter line without its Exit line means that the button update did not
// return normally.
void OnExternalChannelBusy(Window& w, const LINK_MSG& m, const char* name) {
  CTRACE(5, "Enter - MSG\t{}", name);
  w.Button_ExternalChannelBusy(As<INTERFACE_CHANNEL_MSG>(m));
  CTRACE(5, "Exit - MSG\t{}", name);
}

// Record sizes for the table. In the size column they demand an exact match, in the minimum column
// beside kNeedsData they are a lower limit. kRequest serves as both: CONNECTION_OUTGOING takes
// just that size, PTT_PEDAL_DOWN a longer record as well. Being sizeof values, they follow when a
// struct changes.
constexpr std::uint32_t kHold = sizeof(HOLD_STATE_PROPERTY_MSG);
constexpr std::uint32_t kEstablished = sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG);
constexpr std::uint32_t kCleared = sizeof(CONNECTION_CLEARED_PROPERTY_MSG);
constexpr std::uint32_t kIncoming = sizeof(INCOMING_CALL_PROPERTY_MSG);
constexpr std::uint32_t kChannel = sizeof(INTERFACE_CHANNEL_MSG);
constexpr std::uint32_t kNameState = sizeof(NAME_STATE_MSG);
constexpr std::uint32_t kAddress = sizeof(ADDRESS_MSG);
constexpr std::uint32_t kRequest = sizeof(USER_REQUEST_MSG);
constexpr std::uint32_t kGroupSelection = sizeof(RADIO_GROUP_SELECTION_MSG);
constexpr std::uint32_t kHostState = sizeof(HOST_STATE_MSG);
constexpr std::uint32_t kRadioReceive = sizeof(RADIO_RECEIVE_MSG);

// clang-format off
constexpr HubEntry kHubEntries[] = {
    {GUI_BUTTON_MOVE_BEGIN, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.Button_MoveBegin(FirstWord(m)); }},
    {GUI_BUTTON_MOVE, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.Button_Move(FirstWord(m)); }},
    {GUI_BUTTON_MOVE_END, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.Button_MoveEnd(FirstWord(m)); }},
    {GUI_BUTTON_PROPERTIES, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // The dialog is filled before it is shown, so that it opens on this button's values and not
       // on those of the button loaded before.
       w.Button_LoadProperties(FirstWord(m));
       w.Button_ShowProperties();
     }},
    {GUI_BUTTON_PRESSED, kAnySize, 0, [](Window&, const LINK_MSG&) {}},
    {GUI_BUTTON_PROPERTY_EDIT_BEGIN, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // Editing begins only when the id still names a button: the button may have been deleted
       // while the record waited in the queue.
       if (w.Button_LoadProperties(FirstWord(m))) H(w).PropertyDialog_BeginEditing(FirstWord(m));
     }},
    {GUI_BUTTON_PROPERTY_CHANGED, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // Two kinds of record arrive under this code. One of exactly this size carries new
       // properties, which are applied first; one of another length from 4 bytes up only names the
       // button. Both go on below, where the first word is taken as the id, so buttonId has to
       // stay at the start of the struct.
       if (m.size == sizeof(BUTTON_PROPERTY_MSG)) w.Button_ChangeProperties(As<BUTTON_PROPERTY_MSG>(m));
       // Loaded again after the change, so the dialog holds what the button now has before editing
       // is ended.
       w.Button_LoadProperties(FirstWord(m));
       H(w).PropertyDialog_EndEditing(FirstWord(m));
     }},
    {GUI_BUTTON_DELETE, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.Button_Delete(FirstWord(m)); }},
    {GUI_PAGE_ADD_BUTTON, kNeedsData, sizeof(ADD_BUTTON_REQUEST),
     [](Window& w, const LINK_MSG& m) { w.Page_AddButton(As<ADD_BUTTON_REQUEST>(m)); }},
    {GUI_PAGES_RELOAD, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.RequestPanelRebuild(PanelRebuilds::Kind::Reload); }},
    {GUI_PAGE_DELETE, 8, 8, [](Window& w, const LINK_MSG& m) {
       // The exact size of 8 guarantees both words. Only the second is used, as the page id;
       // Page_Delete finds the panel from it.
       std::uint32_t ids[2];
       std::memcpy(ids, m.data.get(), sizeof ids);
       w.Page_Delete(ids[1]);
     }},
    {GUI_PAGE_ADD, 4, 4, [](Window& w, const LINK_MSG& m) { w.Page_Add(FirstWord(m)); }},
    {CONNECTION_RELEASED, kCleared, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Released(As<CONNECTION_CLEARED_PROPERTY_MSG>(m)); }},
    {CONNECTION_OUTGOING, kRequest, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Outgoing(As<USER_REQUEST_MSG>(m)); }},
    {CONNECTION_INCOMING, kIncoming, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Incoming(As<INCOMING_CALL_PROPERTY_MSG>(m)); }},
    {CONNECTION_CLEARED, kCleared, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Cleared(As<CONNECTION_CLEARED_PROPERTY_MSG>(m)); }},
    {CONNECTION_ESTABLISHED, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Established(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {CONNECTION_HELD, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConnectionHeld(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_HELD_2, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConferenceHeld(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_RETRIEVED, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConnectionRetrieved(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_RETRIEVED_2, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConferenceRetrieved(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_HOLD_REFUSED, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnHoldFailed(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_REMOTE_HELD, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConnectionRemoteHeld(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {CONNECTION_REMOTE_RETRIEVED, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConnectionRemoteRetrieved(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {INFO_MESSAGE, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.PrintInfoMessage(TextOf(m)); }},
    {INCOMING_TRANSFER_TIMEOUT, kIncoming, 0, [](Window& w, const LINK_MSG& m) { w.Connection_TransferTimeout(As<INCOMING_CALL_PROPERTY_MSG>(m)); }},
    {INCOMING_CALL_ALERT, kIncoming, 0, [](Window& w, const LINK_MSG& m) { w.Connection_IncomingAlert(As<INCOMING_CALL_PROPERTY_MSG>(m)); }},
    {EXTERNAL_INCOMING_CALL_OFFERED, kIncoming, 0, [](Window& w, const LINK_MSG& m) { w.Connection_LineIncoming(As<INCOMING_CALL_PROPERTY_MSG>(m)); }},
    {INTERFACE_EXTERNAL_CHANNEL_FREE, kChannel, 0, [](Window& w, const LINK_MSG& m) { w.Button_ExternalChannelFree(As<INTERFACE_CHANNEL_MSG>(m)); }},
    {INTERFACE_EXTERNAL_CHANNEL_BUSY, kChannel, 0, [](Window& w, const LINK_MSG& m) { OnExternalChannelBusy(w, m, "INTERFACE_EXTERNAL_CHANNEL_BUSY"); }},
    {HOST_BUTTONS_REFRESH, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.RefreshCommonAnswerKeys(); }},
    {HOST_BUTTONS_REFRESH_2, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.RefreshReleaseKeys(); }},
    {RADIOSTATION_TRANSMIT_TIME, sizeof(RADIO_TRANSMIT_TIME_MSG), 0, OnPttReleased},
    {CONNECTION_ESTABLISHED_2, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Connection_Established(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {CONFERENCE_JOINED, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Conference_Joined(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {CONFERENCE_MEMBER_JOINED, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Conference_MemberJoined(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {INCOMING_CALL_QUEUED, kIncoming, 0, [](Window& w, const LINK_MSG& m) { w.Connection_IncomingQueued(As<INCOMING_CALL_PROPERTY_MSG>(m)); }},
    {INCOMING_CALL_QUEUED_2, kIncoming, 0, [](Window&, const LINK_MSG&) {}},
    {WEB_SERVICE_INITIALISE, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.RequestPanelRebuild(PanelRebuilds::Kind::Initialise); }},
    {HOST_BUSY, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnHostBusy(As<HOST_STATE_MSG>(m)); }},
    {HOST_FREE, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnHostFree(As<HOST_STATE_MSG>(m)); }},
    {GUI_BUTTON_TALK_DEVICE, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).Button_SelectTalkDevice(m); }},
    {GUI_BUTTON_VOLUME, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).Button_SelectVolume(m); }},
    {CONFERENCE_CREATED, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Connection_ConferenceCreated(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {LINK_HEARTBEAT, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.Link_Heartbeat(); }},
    {INTERNAL_RECEIVE_DEVICE_SET, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).InternalMode_DeviceSet(m); }},
    {INTERNAL_TRANSMIT_DEVICE_SET, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).InternalMode_DeviceSet(m); }},
    {RECEIVE_DEVICE_SET, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).RadioMode_ReceiveDeviceSet(TextOf(m)); }},
    {TRANSMIT_DEVICE_SET, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).RadioMode_TransmitDeviceSet(TextOf(m)); }},
    {TALK_DEVICE_MISSING, kAnySize, 0, [](Window& w, const LINK_MSG&) { H(w).TalkDevice_ShowMissing(); }},
    {TALK_DEVICE_PRESENT, kAnySize, 0, [](Window& w, const LINK_MSG&) { H(w).TalkDevice_ShowPresent(); }},
    {TALK_DEVICE_ON, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnAdditionalHeadset(true); }},
    {TALK_DEVICE_OFF, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnAdditionalHeadset(false); }},
    {CARRIER_LOST, kChannel, 0, [](Window& w, const LINK_MSG& m) { w.OnCarrierLost(As<INTERFACE_CHANNEL_MSG>(m)); }},
    {GENERATOR_CALL_START, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Dialers().OnGeneratorCallStart(TextOf(m)); }},
    {GENERATOR_CALL_STOP, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Dialers().OnGeneratorCallStop(TextOf(m)); }},
    {COMMON_PANEL_BUTTON_DOWN, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // A first word other than 8 has no effect. Besides disabling the panels, DisablePanels sets
       // g_bMicrophoneMode, and both last until EnablePanels is called.
       if (FirstWord(m) != 8) return;
       w.update();
       w.DisablePanels();
     }},
    {COMMON_PANEL_BUTTON_UP, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // Has to test the same value as the press row above: if the two differed, a press could
       // disable the panels and its release would not enable them again.
       if (FirstWord(m) != 8) return;
       w.EnablePanels();
       w.update();
     }},
    {CONNECTION_REMOTE_HELD_2, kHold, 0, [](Window& w, const LINK_MSG& m) { w.OnConnectionRemoteHeld2(As<HOLD_STATE_PROPERTY_MSG>(m)); }},
    {GUI_BUTTON_SIZE_CHANGED, kNeedsData, 4, [](Window& w, const LINK_MSG& m) {
       // A failed store leaves a line in the trace here, whereas the rows for font and colour drop
       // the result. The beep is only text in the trace; no sound is made at this point.
       if (!w.SaveButtonById(FirstWord(m))) CTRACE(4, "Beep 1000 Hz, 250 ms: no button {:#x} to store", FirstWord(m));
     }},
    {GUI_BUTTON_FONT, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.SaveButtonById(FirstWord(m)); }},
    {GUI_BUTTON_COLOUR, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.SaveButtonById(FirstWord(m)); }},
    {FUNCTION_KEY_11, kAnySize, 0, [](Window& w, const LINK_MSG&) { H(w).ToggleInternalModeDialog(); }},
    {FUNCTION_KEY_12, kAnySize, 0, [](Window&, const LINK_MSG&) { g_bSelectTalkDevicePending = 1; }},
    {EXTERNAL_LINE_BUSY_ON_HOST, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnExternalLineBusyOnHost(TextOf(m), false); }},
    {EXTERNAL_LINE_FREE_ON_HOST, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_FreeExternalLine(TextOf(m), false); }},
    {EXTERNAL_LINE_BUSY_LOCAL, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnExternalLineBusyOnHost(TextOf(m), false); }},
    {WEB_PAGE_UPDATE, kAnySize, 0, [](Window& w, const LINK_MSG&) {
       // The pages are rebuilt on the user-interface thread, so the time traced is also the time
       // for which the queue stood still.
       const auto start = std::chrono::steady_clock::now();
       w.Web().UpdateHttp();
       CTRACE(5, "UpdateHttp TIME:{}", std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
       CTRACE(4, "Beep 1000 Hz, 250 ms: the web pages were rebuilt");
     }},
    {RADIOSTATION_STATE, kNeedsData, kNameState, OnRadiostationState},
    {BSR_STATE, kNeedsData, kNameState, OnBsrState},
    {HOST_ADDED, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_RestoreRadiostationChannels(TextOf(m)); }},
    {RADIO_SQUELCH_OFF, kAnySize, 0, [](Window&, const LINK_MSG&) {}},
    {RADIO_SQUELCH_ON, kRadioReceive, 0, [](Window& w, const LINK_MSG& m) { w.OnSquelchOn(As<RADIO_RECEIVE_MSG>(m)); }},
    {SQUELCH_OFF_SHOWN, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRemoteCarrierLost(TextOf(m)); }},
    {RADIOSTATION_DOWN_ON_HOST, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadiostationDownOnHost(TextOf(m)); }},
    {CONFERENCE_MEMBER_ADDED, kEstablished, 0, [](Window& w, const LINK_MSG& m) { w.Conference_MemberAdded(As<CONNECTION_ESTABLISHED_PROPERTY_MSG>(m)); }},
    {LISTENING_MIXER_STATE, kNeedsData, 4, [](Window& w, const LINK_MSG& m) { w.OnListeningMixerState(FirstWord(m)); }},
    {TRACE_REINIT, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.Tracing().Reload(); }},
    {INTERFACE_RADIOSTATION_BUSY, kChannel, 0, [](Window& w, const LINK_MSG& m) { OnExternalChannelBusy(w, m, "INTERFACE_RADIOSTATION_BUSY"); }},
    {INTERFACE_RADIOSTATION_FREE, kChannel, 0, [](Window& w, const LINK_MSG& m) { w.Button_ExternalChannelFree(As<INTERFACE_CHANNEL_MSG>(m)); }},
    {PTT_PRESSED, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnPttChanged(TextOf(m), true); }},
    {PTT_RELEASED, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnPttChanged(TextOf(m), false); }},
    {GUI_FUNCTION_KEY_20_DOWN, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(20, true); }},
    {GUI_FUNCTION_KEY_20_UP, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(20, false); }},
    {PLAY_RECORDED_FILE_ON, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(17, true); }},
    {PLAY_RECORDED_FILE_OFF, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(17, false); }},
    {GUI_FUNCTION_KEY_16_DOWN, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(16, true); }},
    {GUI_FUNCTION_KEY_16_UP, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(16, false); }},
    {RECORDING_ON, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(15, true); }},
    {RECORDING_OFF, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(15, false); }},
    {REVERSE_MUTE_ON, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(10, true); }},
    {REVERSE_MUTE_OFF, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnFunctionIndicator(10, false); }},
    {RADIO_RECEIVER_ON_HOST, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_RepaintRadiostation(TextOf(m)); }},
    {RADIO_RECEIVER_OFF_HOST, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_RepaintRadiostation(TextOf(m)); }},
    {RADIOSTATION_SELECTED, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_RepaintRadiostation(TextOf(m)); }},
    {GUI_FREQUENCY_DIALOG, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).ShowFrequencyDialog(TextOf(m)); }},
    {RADIOSTATION_FREQ_RESULT, kNeedsData, sizeof(RADIOSTATION_REQUEST_MSG),
     [](Window& w, const LINK_MSG& m) { w.OnRadiostationRequestResult(As<RADIOSTATION_REQUEST_MSG>(m)); }},
    {RETRANSLATION_GROUP1_ON, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupReceive(TextOf(m), true); }},
    {RETRANSLATION_GROUP2_ON, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupTransmit(TextOf(m), true); }},
    {RETRANSLATION_GROUP1_OFF, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupReceive(TextOf(m), false); }},
    {RETRANSLATION_GROUP2_OFF, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupTransmit(TextOf(m), false); }},
    {AUTO_DIAL_ON, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnAutoRedial(TextOf(m), true); }},
    {AUTO_DIAL_OFF, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnAutoRedial(TextOf(m), false); }},
    {RADIO_GROUP_STATION_SELECTED, kNeedsData, kGroupSelection, [](Window& w, const LINK_MSG& m) {
       // Group first, then station: both arguments are plain strings, so the compiler would not
       // notice them being swapped.
       const auto& r = As<RADIO_GROUP_SELECTION_MSG>(m);
       w.Button_SelectRadiostation(std::string(fieldText(r.szGroupId)), std::string(fieldText(r.szStationId)));
     }},
    {RADIO_GROUP2_BSS_ON, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupTransmitPress(TextOf(m), true); }},
    {RADIO_GROUP1_BSS_ON, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupReceivePress(TextOf(m), true); }},
    {RADIO_GROUP2_BSS_OFF, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupTransmitPress(TextOf(m), false); }},
    {RADIO_GROUP1_BSS_OFF, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadioGroupReceivePress(TextOf(m), false); }},
    {EXTERNAL_LINE_BUSY_ON_HOST_2, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnExternalLineBusyOnHost(TextOf(m), true); }},
    {EXTERNAL_LINE_FREE_ON_HOST_2, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.Button_FreeExternalLine(TextOf(m), true); }},
    {LINE_STATE_CHANGED, kNeedsData, kNameState, [](Window& w, const LINK_MSG& m) { w.Button_LineStateChanged(As<NAME_STATE_MSG>(m)); }},
    {CANCEL_KEY_PRESSED, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnCancelKey(); }},
    {PTT_PEDAL_DOWN, kNeedsData, kRequest, [](Window& w, const LINK_MSG& m) { w.OnPttPedal(As<USER_REQUEST_MSG>(m), true); }},
    {PTT_PEDAL_UP, kNeedsData, kRequest, [](Window& w, const LINK_MSG& m) { w.OnPttPedal(As<USER_REQUEST_MSG>(m), false); }},
    {PTT_PEDAL_CONFIG_ON, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnPttPedalStations(true); }},
    {PTT_PEDAL_CONFIG_OFF, kAnySize, 0, [](Window& w, const LINK_MSG&) { w.OnPttPedalStations(false); }},
    {USB_SOUND_THREAD_STOPPED, kAnySize, 0, [](Window& w, const LINK_MSG& m) {
       // The counterpart of OnSoundThreadStarted, again with buttons first, then device dialogs,
       // then the web page timer. The row for USB_DEVICE_DETACH refreshes the radio stations
       // dialog instead and leaves the timer alone.
       w.OnUsbDeviceGone(TextOf(m));
       H(w).RefreshDeviceDialogs();
       w.Web().RestartWebPageTimer();
     }},
    {USB_SOUND_THREAD_STARTED, kNeedsData, kAddress, OnSoundThreadStarted},
    {USB_DEVICE_DETACH, kAnySize, 0, [](Window& w, const LINK_MSG& m) {
       w.OnUsbDeviceGone(TextOf(m));
       H(w).RefreshRadiostationsDialog();
     }},
    {USB_DEVICE_ATTACH, kAnySize, 0, [](Window& w, const LINK_MSG& m) {
       // The same two button steps as in OnSoundThreadStarted, without the timing. This row
       // accepts a record of any size, so the device name may come out empty.
       w.OnUsbDeviceAlive(TextOf(m));
       w.Button_LoadConnectedState(TextOf(m));
       H(w).RefreshRadiostationsDialog();
     }},
    {USB_STATISTIC, kAnySize, 0, [](Window& w, const LINK_MSG& m) { H(w).UpdateUsbStatistic(m); }},
    {PTT_DOWN, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnPttChanged(TextOf(m), true); }},
    {PTT_UP, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnPttChanged(TextOf(m), false); }},
    {HOST_LOST, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnHostLost(As<HOST_STATE_MSG>(m)); }},
    {HOST_STATE_UPDATE, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnHostStateUpdate(As<HOST_STATE_MSG>(m)); }},
    {TERMINAL_BUSY, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnTerminalBusy(As<HOST_STATE_MSG>(m)); }},
    {TERMINAL_FREE, kNeedsData, kHostState, [](Window& w, const LINK_MSG& m) { w.OnTerminalFree(As<HOST_STATE_MSG>(m)); }},
    {RADIOSTATION_UP, kAnySize, 0, [](Window& w, const LINK_MSG& m) { w.OnRadiostationUpOnHost(TextOf(m)); }},
    {BUTTON_SWITCH_ON, kNeedsData, kRequest, [](Window& w, const LINK_MSG& m) { w.Button_SwitchOn(As<USER_REQUEST_MSG>(m)); }},
    {BUTTON_ERROR_TICK, 4, 4, [](Window& w, const LINK_MSG& m) { w.ErrorButtons().OnTick(FirstWord(m)); }},
};
// clang-format on

const HubEntry* FindHubEntry(std::uint32_t code) {
  // The walk needs no order among the rows, so a new one can be added wherever it reads best.
  const auto* it = std::find_if(std::begin(kHubEntries), std::end(kHubEntries),
                                [code](const HubEntry& entry) { return entry.code == code; });
  // The null result lets the caller tell an unknown code from a known one with a wrong size; the
  // two are traced at different levels, 3 and 2.
  return it != std::end(kHubEntries) ? it : nullptr;
}

/// Whether the record passes its entry's size rule.
bool Fits(const HubEntry& entry, const LINK_MSG& msg) {
  // Tested before the data, because many of these records are a bare code without any. Handlers in
  // such rows have to cope with an empty record, as TextOf does.
  if (entry.size == kAnySize) return true;
  // Handlers in the remaining rows read through the data pointer, so a record that states a
  // fitting size but has no bytes is refused as well.
  if (!msg.data) return false;
  // A lower limit only: with a minimum of 4, a record of 3 bytes is dropped while 4 and 40 both
  // pass.
  if (entry.size == kNeedsData) return msg.size >= entry.minimum;
  // Longer is as wrong as shorter here: GUI_PAGE_DELETE passes with 8 bytes and is dropped with 7
  // or 12.
  return msg.size == entry.size;
}

}  // namespace

// Takes records until the queue yields no more. Each handler runs to its end inside the loop, so
// within this call a slow one, or one that waits for the operator's answer, holds back the records
// behind it.
void CCorvaneDlg::ProcessQueuedMessages() {
  // Local on purpose to each call: a handler can run an event loop of its own, as the dialog in
  // Page_AddButton does, and a nested call of this method would then fill its own record and not
  // the one the handler is still reading.
  foundation::LINK_MSG msg;
  while (DialogQueue().Get(msg)) {
    CTRACE(5, "Received  message DIALOG:\tType:{:08X}\tSize:{}", msg.code, msg.size);
    // Taken from the window's clock in m_env, as is the end time below, so the interval covers
    // lookup, size check and handler.
    const auto start = m_env.clock.now();
    // An unknown code is only traced, a misfit is dropped, and a match runs under a label that
    // holds its code. The lambda borrows entry and msg by reference, so it must not be kept beyond
    // the call: the next turn of the loop fills msg anew.
    const HubEntry* entry = FindHubEntry(msg.code);
    if (entry == nullptr)
      CTRACE(3, "DIALOG message {:08X} has no handler", msg.code);
    else if (!Fits(*entry, msg))
      CTRACE(2, "DIALOG message {:08X} of {} bytes dropped: wrong size", msg.code, msg.size);
    else
      platform::runContained("the main window", fmt::format("DIALOG message {:08X}", msg.code),
                             [&] { entry->handle(*this, msg); });
    // Unknown and dropped records reach this line too, so a Received line normally has its
    // Processed line. Where the second is missing, the first names the record that was being
    // handled.
    CTRACE(5, "Processed message DIALOG:\tType:{:08X}\tSize:{}\tTime:{}", msg.code, msg.size,
           std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - start).count());
  }
}

}  // namespace ui
