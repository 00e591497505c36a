// engine/link_dispatcher.cpp - The link thread's dispatcher: drains the link queue on each wake-up,
// checks every record against its code's rule and hands it to the code's entry of the handler table. The
// small work (forwards, journal lines, the free list of other terminals' lines) is done in the table.
#include "engine/journal.h"
#include "engine/link_message_rules.h"
#include "engine/link_thread.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/queue_consumer.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/station_list.h"
#include "platform/trace.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <span>
#include <vector>

namespace engine {
namespace {

using namespace foundation;

/// "hh:mm:ss dd.MM.yy" of local time for the acknowledgement trace.
std::string LocalTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time that cannot be converted gives an empty text, and the trace line is still written.
  // localtime_r fills the local structure and not a shared one, so other threads cannot change the
  // result.
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32] = {};
  // The format yields 17 characters, such as 09:05:00 01.02.24, and the closing zero, which fit
  // the 32 bytes.
  std::strftime(text, sizeof text, "%H:%M:%S %d.%m.%y", &local);
  return text;
}

/// The journal line of a line unit's state change, numbered by the code.
int LineStateJournal(std::uint32_t code) {
  // The texts are not in the order of the codes: for the first and third pair the lower number is
  // the good state (240, 244), for the second it is the higher one (243). That rules out computing
  // the number from the code. The default stands for LINE_STATE_3_DOWN, the one code left among
  // the six that are registered with this function.
  switch (code) {
    case LINE_STATE_1_UP: return 240;
    case LINE_STATE_1_DOWN: return 241;
    case LINE_STATE_2_UP: return 243;
    case LINE_STATE_2_DOWN: return 242;
    case LINE_STATE_3_UP: return 244;
    default: return 245;
  }
}

}  // namespace

/// A record that passed its code's rule, as its handler sees it.
struct CLinkThread::LinkRecord {
  std::uint32_t code;
  std::uint32_t size;
  // Borrowed from the queue's message and valid during the handler call. A handler that needs the
  // data later has to keep a copy, as as() and text() make one.
  const void* data;

  /// A copy of the record; the rule check has made sure that the size is sizeof(T).
  template <class T>
  T as() const {
    T record;
    // Copying the bytes, in place of casting the pointer, works for data of any alignment. The
    // copy takes sizeof(T) bytes without looking at the size field, so T must be the type that the
    // code's rule checks, and it must be trivially copyable.
    std::memcpy(&record, data, sizeof record);
    return record;
  }
  /// The zero-terminated text; the rule check has made sure that the zero is inside the record.
  std::string text() const { return std::string(static_cast<const char*>(data)); }
};

// Builds the table on the first call and hands out a view of it afterwards. To add a code, add an
// entry here and a rule for FindLinkCodeRule; DispatchLinkMessage drops a record that lacks either
// one.
std::span<const CLinkThread::LinkHandlerEntry> CLinkThread::LinkHandlers() {
  using Self = CLinkThread;
  using Record = const LinkRecord&;
  // A function-local static is initialised once, even if two threads come here together. The
  // vector is const after that, so the returned span and the entries found through it stay valid.
  static const auto table = [] {
    // The handlers capture nothing and reach the engine through `self`, so one table can serve any
    // CLinkThread. The order of the entries is free, because the table is sorted by code before
    // use.
    std::vector<LinkHandlerEntry> handlers{
        // Calls placed, answered and ended.
        {USER_CALL_BEGIN,
         [](Self& self, Record r) {
           // The timing starts ahead of the work, so Connection_Begin falls inside the measured
           // span. There is no TimingEnd in this entry; the later marks come with other records,
           // such as CONNECTION_PROGRESS and CONNECTION_ESTABLISHED_NOTIFY. Ending a call, in
           // contrast, is bracketed by start and end within one record.
           self.m_TestModeLine.TimingStart();
           self.Connection_Begin(r.as<USER_REQUEST_MSG>());
         }},
        {USER_CALL_END,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_End(r.as<USER_REQUEST_MSG>());
           self.m_TestModeLine.TimingEnd();
         }},
        {ENDPOINT_CONNECTION_ESTABLISHED,
         [](Self& self, Record r) { self.EstablishedCall_Begin(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>()); }},
        {ENDPOINT_CONNECTION_CLEARED,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_Cleared(r.as<CONNECTION_CLEARED_PROPERTY_MSG>());
           self.m_TestModeLine.TimingEnd();
         }},
        {ENDPOINT_INCOMING_CALL,
         [](Self& self, Record r) { self.Connection_Incoming(r.as<INCOMING_CALL_PROPERTY_MSG>()); }},
        {ENDPOINT_CONNECTION_CLEARED_2,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_ClearedIncoming(r.as<CONNECTION_CLEARED_PROPERTY_MSG>());
           self.m_TestModeLine.TimingEnd();
         }},
        {FUNCTION_KEY_3, [](Self& self, Record) { self.AnswerFirstQueuedCall(); }},
        {CANCEL_KEY_IDLE, [](Self& self, Record) { self.ProcessCancel(); }},
        {ATTACH_BUTTON_TO_CALL,
         [](Self& self, Record r) { self.AttachButtonToIncomingCall(r.as<BUTTON_ATTACH_MSG>()); }},
        {ATTACH_BUTTON_TO_CALL_2,
         [](Self& self, Record r) { self.AttachButtonToEstablishedCall(r.as<BUTTON_ATTACH_MSG>()); }},
        {USER_HOLD, [](Self& self, Record) { self.ProcessHold(); }},
        {CONNECTION_ALERTING, [](Self& self, Record r) { self.Connection_Alerting(r.as<ALERTING_PROPERTY_MSG>()); }},
        {CONNECTION_REMOTE_HOLD, [](Self& self, Record r) { self.Connection_RemoteHold(r.as<TOKEN_STAMP_MSG>()); }},
        {CONNECTION_REMOTE_RETRIEVE,
         [](Self& self, Record r) { self.Connection_RemoteRetrieve(r.as<TOKEN_STAMP_MSG>()); }},
        {FUNCTION_KEY_2, [](Self& self, Record) { self.StartSwitching(); }},
        {INFO_MESSAGE_FORWARD, [](Self& self, Record r) { self.PostToWindow(INFO_MESSAGE, r.size, r.data); }},
        {ENDPOINT_TRANSFER_START,
         [](Self& self, Record r) { self.OnTransferStart(r.as<INCOMING_CALL_PROPERTY_MSG>()); }},
        {ENDPOINT_INCOMING_CALL_BEGIN,
         [](Self& self, Record r) { self.Connection_AutoAnswered(r.as<INCOMING_CALL_PROPERTY_MSG>()); }},
        {INTERFACE_LINE_INCOMING,
         [](Self& self, Record r) {
           self.m_ExternalLines.Connection_IncomingExternalCall(r.as<INTERFACE_CHANNEL_MSG>());
         }},
        {INTERFACE_LINE_FREE,
         [](Self& self, Record r) { self.m_ExternalLines.ExternalLine_OnFree(r.as<INTERFACE_CHANNEL_MSG>()); }},
        {INTERFACE_LINE_BREAK,
         [](Self& self, Record r) {
           self.m_ExternalLines.Connection_ClearIncomingExternalCall(r.as<INTERFACE_CHANNEL_MSG>());
         }},
        {INTERFACE_LINE_BUSY,
         [](Self& self, Record r) { self.m_ExternalLines.ExternalLine_OnBusy(r.as<INTERFACE_CHANNEL_MSG>()); }},
        {DIALOG_CALL_REQUEST,
         [](Self& self, Record r) { self.Connection_AnswerRequest(r.as<BUTTON_ATTACH_MSG>()); }},
        {BUTTON_DOWN_OTHER_REQUEST, [](Self& self, Record) { self.m_ToneSignals.SignalUnreachable(); }},
        {KEY_CLICK_SOUND, [](Self& self, Record) { self.PlayClickSound(); }},
        {PLAY_ERROR_SOUND, [](Self& self, Record) { self.m_ToneSignals.SignalError(); }},
        {LINK_REQUEST_5420,
         [](Self& self, Record r) {
           // This code comes with or without a request. An empty record must not reach as(), which
           // would copy a full structure from it, so its absence is passed on as a null pointer.
           if (r.size == 0) {
             self.m_RoomCalls.Conference_OpenRoom(nullptr);
           } else {
             // The request is a local copy, so the pointer given to Conference_OpenRoom is good
             // until that call returns.
             const auto request = r.as<USER_REQUEST_MSG>();
             self.m_RoomCalls.Conference_OpenRoom(&request);
           }
         }},
        {ENDPOINT_GROUP_FOLLOW_UP,
         [](Self& self, Record r) { self.EstablishedCall_GroupMember(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>()); }},
        {LINK_REQUEST_5422, [](Self&, Record) {}},  // nothing is asked of the engine
        {FUNCTION_6_ADDRESS,
         [](Self& self, Record r) { self.m_RoomCalls.Connection_InviteToConference(r.as<USER_REQUEST_MSG>()); }},
        {FUNCTION_KEY_7, [](Self& self, Record) { self.m_RoomCalls.Conference_PrepareJoin(); }},
        {CONNECTION_ESTABLISHED_NOTIFY,
         [](Self& self, Record r) {
           // The window's record is posted first and so goes ahead of what EstablishedCall_Begin
           // may post to the window itself. The raw record is forwarded under another code, with
           // its size unchanged.
           self.PostToWindow(CONNECTION_ESTABLISHED_2, r.size, r.data);
           self.EstablishedCall_Begin(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>());
           self.m_TestModeLine.TimingConnected();
         }},
        {ENDPOINT_ESTABLISHED_BUSY,
         [](Self& self, Record r) {
           const auto record = r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>();
           self.PostToWindow(CONFERENCE_MEMBER_JOINED, r.size, r.data);
           self.EstablishedCall_ConferenceBegin(record);
           // Only the side that placed the call reports itself busy here; a record with
           // bAnsweringSide set posts nothing to the notify thread from this entry.
           if (record.callData.bAnsweringSide == 0) self.PostToNotify(TERMINAL_BUSY);
           self.m_TestModeLine.TimingConnected();
         }},
        {ENDPOINT_ESTABLISHED_2,
         [](Self& self, Record r) {
           // Here the engine takes over the call before the window hears of it, the reverse of
           // ENDPOINT_ESTABLISHED_BUSY above. Keep the two orders apart when merging these similar
           // entries.
           self.EstablishedCall_ConferenceBegin(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>());
           self.PostToWindow(CONFERENCE_JOINED, r.size, r.data);
           self.m_TestModeLine.TimingConnected();
         }},
        {ENDPOINT_ESTABLISHED_3,
         [](Self& self, Record r) {
           self.EstablishedCall_ConferenceBegin(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>());
           self.PostToWindow(CONFERENCE_MEMBER_ADDED, r.size, r.data);
           self.m_TestModeLine.TimingConnected();
         }},
        {FUNCTION_5_ADDRESS,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_BeginMixListening(r.as<USER_REQUEST_MSG>());
         }},
        {ENDPOINT_INCOMING_QUEUED,
         [](Self& self, Record r) { self.OnIncomingQueued(r.as<INCOMING_CALL_PROPERTY_MSG>()); }},
        {FUNCTION_8_ADDRESS,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_BeginListening(r.as<USER_REQUEST_MSG>());
         }},
        {ENDPOINT_INCOMING_CALL_2,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_IncomingListening(r.as<INCOMING_CALL_PROPERTY_MSG>());
         }},
        {CONNECTION_PROGRESS, [](Self& self, Record) { self.m_TestModeLine.TimingReaction(); }},
        {USER_GGS_CALL, [](Self& self, Record r) { self.GgsButton_Press(r.as<USER_REQUEST_MSG>()); }},
        {USER_GGS_RELEASE, [](Self& self, Record r) { self.GgsButton_Release(r.as<USER_REQUEST_MSG>()); }},
        {BUTTON_UP_OTHER_REQUEST, [](Self&, Record) {}},  // a release of a blocked button asks nothing
        {INCOMING_QUEUE_ANSWER, [](Self& self, Record r) { self.AnswerQueuedCall(r.text()); }},
        {INCOMING_QUEUE_HANGUP, [](Self& self, Record r) { self.HangUpQueuedCall(r.text()); }},
        {SET_RECEIVE_DEVICE,
         [](Self& self, Record r) { self.m_SpeechDeviceModes.Radiostation_ApplyReciveDevice(r.text()); }},
        {SET_TRANSMIT_DEVICE,
         [](Self& self, Record r) { self.m_SpeechDeviceModes.Radiostation_ApplyTransmitDevice(r.text()); }},
        {INTERNAL_RECEIVE_MODE_CHANGED,
         [](Self& self, Record) { self.m_SpeechDeviceModes.ApplyReciveDeviceToCalls(); }},
        {INTERNAL_TRANSMIT_MODE_CHANGED,
         [](Self& self, Record) { self.m_SpeechDeviceModes.ApplyTransmitDeviceToCalls(); }},
        {PTT_PEDAL_CONFIG_ON, [](Self& self, Record r) { self.PostToWindow(r.code, r.size, r.data); }},
        {PTT_PEDAL_CONFIG_OFF, [](Self& self, Record r) { self.PostToWindow(r.code, r.size, r.data); }},
        {FOOT_PEDAL_DOWN, [](Self& self, Record) { PostInfoString(self.m_Ports.dialogQueue, 185, GetCurrentTimeString()); }},
        {FOOT_PEDAL_UP, [](Self& self, Record) { PostInfoString(self.m_Ports.dialogQueue, 186, GetCurrentTimeString()); }},
        {FORWARDING_CANCEL, [](Self& self, Record) { self.m_Forwarding.Forwarding_Cancel(); }},
        {FORWARDING_ADDRESS,
         [](Self& self, Record r) { self.m_Forwarding.Forwarding_SetFromButton(r.as<USER_REQUEST_MSG>()); }},
        {ENDPOINT_CALL_FORWARDED,
         [](Self& self, Record r) { self.Connection_FollowForwarding(r.as<FORWARD_CALL_PROPERTY_MSG>()); }},
        {CONNECTION_FORWARD_CALL,
         [](Self& self, Record r) { self.m_Forwarding.Connection_ReportForwarded(r.as<FORWARD_CALL_PROPERTY_MSG>()); }},
        {CHECK_AUDIO_MODES,
         [](Self& self, Record) {
           // CHousekeeping::BeginSecond posts this code once, when the start-up is complete and
           // the USB devices are ready. Going through the queue lets that step finish before the
           // checks run.
           self.m_SpeechDeviceModes.CheckTalkDevices();
           self.m_SpeechDeviceModes.CheckRadioTransmitModes({});
           self.m_SpeechDeviceModes.CheckRadioReciveModes({});
           self.m_SpeechDeviceModes.CheckTransmitMode({});
           self.m_SpeechDeviceModes.CheckReciveMode({});
         }},
        {USER_INPUT, [](Self& self, Record r) { self.m_ExternalLines.UserInput_Send(r.text()); }},
        {TIMING_MARK, [](Self& self, Record) { self.m_TestModeLine.TimingStart(); }},
        {TIMING_MARK_2, [](Self& self, Record) { self.m_TestModeLine.TimingStart(); }},
        {CONNECTION_SWITCHED,
         [](Self& self, Record r) {
           // The last argument tells OnSwitchedConnection whether the switch was refused.
           // OUTGOING_INTRUSION_REFUSED carries the same structure and passes true, which selects
           // another journal text.
           self.OnSwitchedConnection(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>(), false);
         }},
        {OUTGOING_INTRUSION_REFUSED,
         [](Self& self, Record r) { self.OnSwitchedConnection(r.as<CONNECTION_ESTABLISHED_PROPERTY_MSG>(), true); }},
        {REGISTRY_FLUSH_REQUEST,
         [](Self& self, Record) { self.m_RegFlushThread->GetQueue().Post(REGISTRY_FLUSH_REQUEST); }},
        {TERMINAL_UP_TIME_TICK, [](Self& self, Record) { self.Housekeeping(); }},
        {DEVICE_COMMAND_REQUEST,
         [](Self& self, Record r) { self.m_ExternalLines.LineTimer_Start(r.as<INTERFACE_CHANNEL_MSG>()); }},
        {DEVICE_COMMAND_REQUEST_2,
         [](Self& self, Record r) { self.m_ExternalLines.LineTimer_Stop(r.as<INTERFACE_CHANNEL_MSG>()); }},
        {USER_REVERSE_MUTE_ON,
         [](Self& self, Record) {
           // The engine's state changes before the window is told, so the window does not show a
           // mode that is yet to be applied. The recording and playback entries keep the same
           // order.
           self.m_StationPtt.ProcessReverseMuteEnable();
           self.PostToWindow(REVERSE_MUTE_ON);
         }},
        {USER_REVERSE_MUTE_OFF,
         [](Self& self, Record) {
           self.m_StationPtt.ProcessReverseMuteDisable();
           self.PostToWindow(REVERSE_MUTE_OFF);
         }},
        {CONNECTION_TOKEN_PAIR, [](Self& self, Record r) { self.Connection_TokenPair(r.as<TOKEN_PAIR_MSG>()); }},
        {HOLD_CONFERENCE_CALL,
         [](Self& self, Record r) {
           // fieldText gives a view into the temporary record. The temporary lives until the end
           // of this whole statement, so the string is copied in time; storing the view in a
           // variable first would leave it dangling.
           self.HoldConferenceCall(std::string(fieldText(r.as<TOKEN_STAMP_MSG>().szToken)));
         }},
        {RETRIEVE_CONFERENCE_CALL,
         [](Self& self, Record r) {
           self.RetrieveConferenceCall(std::string(fieldText(r.as<TOKEN_STAMP_MSG>().szToken)));
         }},
        {EXTERNAL_LINE_BUSY_HOST, [](Self& self, Record r) { self.OnLineOfOtherHost(r.as<NAME_STATE_MSG>(), false); }},
        {EXTERNAL_LINE_BUSY_HOST_2,
         [](Self& self, Record r) { self.OnLineOfOtherHost(r.as<NAME_STATE_MSG>(), false); }},
        {EXTERNAL_LINE_FREE_HOST, [](Self& self, Record r) { self.OnLineOfOtherHost(r.as<NAME_STATE_MSG>(), true); }},
        {EXTERNAL_LINE_FREE_HOST_2,
         [](Self& self, Record r) { self.OnLineOfOtherHost(r.as<NAME_STATE_MSG>(), true); }},
        {DIALOG_ACK,
         [](Self& self, Record r) {
           // The record is 32 bits wide, while the housekeeping keeps 64 bits. Reading it as a
           // 64-bit value would ask for more bytes than the record has. EndSecond compares the
           // stored time with its own to decide whether the watchdog is fed.
           const std::int32_t seconds = r.as<std::int32_t>();
           self.m_Housekeeping.OnDialogAck(seconds);
           CTRACE(6, "ACK from dialog:{}", LocalTimeText(seconds));
         }},
        {REFRESH_CALL_STATE, [](Self& self, Record) { self.RefreshCallState(); }},
        {INTERFACE_RADIOSTATION_BUSY_EVENT,
         [](Self& self, Record r) { self.OnRadioChannelEvent(r.as<INTERFACE_CHANNEL_MSG>(), true); }},
        {INTERFACE_RADIOSTATION_FREE_EVENT,
         [](Self& self, Record r) { self.OnRadioChannelEvent(r.as<INTERFACE_CHANNEL_MSG>(), false); }},
        {START_SWITCH_BLOCKED_SOUND, [](Self& self, Record) { self.m_ToneSignals.StartSwitchBlockedSound(); }},
        {USER_RECORDING_ON,
         [](Self& self, Record) {
           self.m_Recording.SwitchRecording(true);
           self.PostToWindow(RECORDING_ON);
         }},
        {USER_RECORDING_OFF,
         [](Self& self, Record) {
           self.m_Recording.SwitchRecording(false);
           self.PostToWindow(RECORDING_OFF);
         }},
        {FUNCTION_KEY_16_DOWN,
         [](Self& self, Record r) {
           // The USB monitor is optional, so the pointer is tested before use; the window gets its
           // message either way. The press forwards the record to the monitor, the release sends
           // an empty one.
           if (self.m_Ports.usbMonitor) self.m_Ports.usbMonitor->PostToMonitor(MONITOR_FUNCTION_KEY_16_DOWN, r.size, r.data);
           self.PostToWindow(GUI_FUNCTION_KEY_16_DOWN);
         }},
        {FUNCTION_KEY_16_UP,
         [](Self& self, Record) {
           if (self.m_Ports.usbMonitor) self.m_Ports.usbMonitor->PostToMonitor(MONITOR_FUNCTION_KEY_16_UP, 0, nullptr);
           self.PostToWindow(GUI_FUNCTION_KEY_16_UP);
         }},
        {USER_PLAY_RECORDED_FILE,
         [](Self& self, Record) {
           self.m_Recording.PlayRecordedFile(true);
           self.PostToWindow(PLAY_RECORDED_FILE_ON);
         }},
        {USER_STOP_RECORDED_FILE,
         [](Self& self, Record) {
           self.m_Recording.PlayRecordedFile(false);
           self.PostToWindow(PLAY_RECORDED_FILE_OFF);
         }},
        {LISTENING_MIXER_EVENT, [](Self& self, Record r) { self.PostToWindow(LISTENING_MIXER_STATE, r.size, r.data); }},
        {FUNCTION_19_ADDRESS, [](Self& self, Record r) { self.m_Hunting.AutoHunting_Begin(r.as<USER_REQUEST_MSG>()); }},
        {FUNCTION_19_CANCEL, [](Self& self, Record r) { self.m_Hunting.AutoHunting_Cancel(r.as<USER_REQUEST_MSG>()); }},
        {SQUELCH_ON,
         [](Self& self, Record r) {
           // The window gets the record as it came, then the station logic gets a copy with 1 for
           // reception begun. SQUELCH_OFF is the mirror image with 0.
           self.PostToWindow(RADIO_SQUELCH_ON, r.size, r.data);
           self.m_StationPtt.Radiostation_ReceiveEvent(r.as<RADIO_RECEIVE_MSG>(), 1);
         }},
        {SQUELCH_OFF,
         [](Self& self, Record r) {
           self.PostToWindow(RADIO_SQUELCH_OFF, r.size, r.data);
           self.m_StationPtt.Radiostation_ReceiveEvent(r.as<RADIO_RECEIVE_MSG>(), 0);
         }},
        {RADIOSTATION_CONFIG_APPLY, [](Self& self, Record r) { self.OnConfigApply(r.text(), r.size, r.data); }},
        {FUNCTION_KEY_20_DOWN, [](Self& self, Record) { self.m_SpeechDeviceModes.FunctionKey_RTMode(1); }},
        {FUNCTION_KEY_20_UP, [](Self& self, Record) { self.m_SpeechDeviceModes.FunctionKey_RTMode(0); }},
        {CALL_INTRUSION_ERROR, [](Self& self, Record r) { self.OnIntrusionJournal(203, r.text(), true); }},
        {CALL_INTRUSION_IMPENDING, [](Self& self, Record r) { self.OnIntrusionJournal(227, r.text(), true); }},
        {CALL_INTRUSION_FORCE_RELEASED, [](Self& self, Record r) { self.OnIntrusionJournal(228, r.text(), true); }},
        {FUNCTION_21_ADDRESS,
         [](Self& self, Record r) {
           self.m_TestModeLine.TimingStart();
           self.Connection_BeginRadiostation(r.as<USER_REQUEST_MSG>());
         }},
        {CALL_INTRUSION_DENIED, [](Self& self, Record r) { self.OnIntrusionJournal(225, r.text(), true); }},
        {CALL_INTRUSION_ALLOWED, [](Self& self, Record r) { self.OnIntrusionJournal(226, r.text(), true); }},
        {CALL_INTRUSION_IMPENDING_NO_TEXT, [](Self& self, Record r) { self.OnIntrusionJournal(229, r.text(), false); }},
        {USER_SELECT_RADIOSTATION,
         [](Self& self, Record r) { self.m_StationBoard.SelectRadiostation(r.as<USER_REQUEST_MSG>()); }},
        {USER_FREQUENCY_CHANGE,
         [](Self& self, Record r) { self.m_FrequencyRequests.OnFrequencyChangeRequest(r.as<USER_REQUEST_MSG>()); }},
        {RADIOSTATION_FREQ_REQUEST,
         [](Self& self, Record r) {
           self.m_FrequencyRequests.StartRadiostationFreqChange(r.as<RADIOSTATION_REQUEST_MSG>());
         }},
        {RADIOSTATION_REQUEST_RESULT,
         [](Self& self, Record r) {
           self.m_FrequencyRequests.OnRadiostationRequestResult(r.as<RADIOSTATION_REQUEST_MSG>());
         }},
        {RADIOSTATION_FREQ_CHANGED_HOST,
         [](Self& self, Record r) {
           self.m_FrequencyRequests.OnRadiostationFreqChangedOnHost(r.as<RADIOSTATION_REQUEST_MSG>());
         }},
        {FUNCTION_24_ADDRESS, [](Self& self, Record r) { self.m_CallBack.CallBack_Set(r.as<USER_REQUEST_MSG>()); }},
        {FUNCTION_24_CANCEL, [](Self& self, Record r) { self.m_CallBack.CallBack_Cancel(r.as<USER_REQUEST_MSG>()); }},
        {AUTOHUNTING_NEXT, [](Self& self, Record r) { self.m_Hunting.AutoHunting_QueuedStep(r.as<std::uint32_t>()); }},
        {LINE_RADIOSTATION_UP,
         [](Self& self, Record r) { self.OnStationInterfaceJournal(r.as<LINE_STATUS_MSG>(), true); }},
        {LINE_RADIOSTATION_DOWN,
         [](Self& self, Record r) { self.OnStationInterfaceJournal(r.as<LINE_STATUS_MSG>(), false); }},
        {LINE_RADIOSTATION_STATE, [](Self& self, Record r) { self.PostToWindow(RADIOSTATION_STATE, r.size, r.data); }},
        {LOCAL_FREE_SENT, [](Self& self, Record) { self.m_CallBack.OnLocalStateSent(); }},
        {LOCAL_BUSY_SENT, [](Self& self, Record) { self.m_CallBack.OnLocalStateSent(); }},
        {GGS_STATE_5,
         [](Self& self, Record r) {
           const auto record = r.as<TERMINAL_STATE_MSG>();
           // Texts 246 and 247 have a %d between the time and the device, so the interface number
           // goes second and is converted to int to match it. For these two codes the higher text
           // number is the good state.
           PostInfoString(self.m_Ports.dialogQueue, 247, GetCurrentTimeString(), static_cast<int>(record.interfaceNumber),
                          std::string(fieldText(record.szDevice)));
         }},
        {GGS_STATE_6,
         [](Self& self, Record r) {
           const auto record = r.as<TERMINAL_STATE_MSG>();
           PostInfoString(self.m_Ports.dialogQueue, 246, GetCurrentTimeString(), static_cast<int>(record.interfaceNumber),
                          std::string(fieldText(record.szDevice)));
         }},
        {GGS_LINE_STATE, [](Self& self, Record r) { self.PostToWindow(LINE_STATE_CHANGED, r.size, r.data); }},
        {PLAY_SOUND_SIGNAL,
         [](Self& self, Record r) { self.m_ToneSignals.PlaySignalOfKind(r.as<std::uint32_t>()); }},
        {LINK_TIMER_EXPIRED, [](Self& self, Record r) { self.OnTimerExpired(r.as<LINK_TIMER_MSG>()); }},

        // Events of the USB threads.
        {USB_SOUND_THREAD_STOPPED,
         [](Self& self, Record r) {
           // The sound thread reports its device name as a text; the handlers take it as a device record.
           ADDRESS_MSG record{};
           // The rule check of this code covers a text and not an ADDRESS_MSG, so as() must not be
           // used here. The record starts zeroed and takes over the name.
           copyText(record.szAddress, r.text());
           // The text brings no time of its own, so the record is stamped at the moment it is
           // handled.
           GetTimeStamp(&record.stamp);
           self.OnUsbDeviceEvent(r.code, record);
         }},
        {USB_SOUND_THREAD_STARTED, [](Self& self, Record r) { self.OnUsbDeviceEvent(r.code, r.as<ADDRESS_MSG>()); }},
        {USB_DEVICE_DETACH, [](Self& self, Record r) { self.OnUsbDeviceEvent(r.code, r.as<ADDRESS_MSG>()); }},
        {USB_DEVICE_ATTACH, [](Self& self, Record r) { self.OnUsbDeviceEvent(r.code, r.as<ADDRESS_MSG>()); }},
        {USB_STATISTIC, [](Self& self, Record r) { self.PostToWindow(USB_STATISTIC, r.size, r.data); }},
        {PTT_DOWN, [](Self& self, Record r) { self.OnPtt(r.text(), true); }},
        {PTT_UP, [](Self& self, Record r) { self.OnPtt(r.text(), false); }},
        {INSTRUCTOR_PTT_DOWN,
         [](Self& self, Record) {
           if (self.m_Ports.usbMonitor) self.m_Ports.usbMonitor->SetSecondOperatorFilterMode(1);
         }},
        {INSTRUCTOR_PTT_UP,
         [](Self& self, Record) {
           if (self.m_Ports.usbMonitor) self.m_Ports.usbMonitor->SetSecondOperatorFilterMode(0);
         }},

        // Events of the notify thread, the channel voters and the transmit-time report.
        {RADIOSTATION_TRANSMIT_TIME,
         [](Self& self, Record r) {
           // The window receives the raw record before the station logic ends the transmission, so
           // messages caused by Radiostation_TransmitEnd come after it.
           self.PostToWindow(RADIOSTATION_TRANSMIT_TIME, r.size, r.data);
           self.m_StationPtt.Radiostation_TransmitEnd(r.as<RADIO_TRANSMIT_TIME_MSG>());
         }},
        {HOST_LOST, [](Self& self, Record r) { self.m_CallBack.Host_Lost(r.as<HOST_STATE_MSG>()); }},
        {HOST_STATE_UPDATE, [](Self& self, Record r) { self.m_CallBack.Host_StateUpdate(r.as<HOST_STATE_MSG>()); }},
        {TERMINAL_BUSY, [](Self& self, Record r) { self.m_CallBack.Host_Busy(r.as<HOST_STATE_MSG>()); }},
        {TERMINAL_FREE, [](Self& self, Record r) { self.m_CallBack.Host_Free(r.as<HOST_STATE_MSG>()); }},
        {NOTIFY_CLEAR_PEERS,
         [](Self& self, Record) { self.m_StationBoard.RebuildRadiostationStates(self.m_EndPoint.get()); }},
        {RADIOSTATION_DOWN, [](Self& self, Record r) { self.OnRadiostationDown(r.as<NAME_STATE_MSG>()); }},
        {RADIOSTATION_UP, [](Self& self, Record) { self.m_ToneSignals.StopSwitchBlockedSound(); }},
        {BSS_DEVICE_LEVELS,
         [](Self& self, Record r) { self.m_RadioGroups.ForwardLevels(r.as<BSS_RESULT_MSG>()); }},
        {BSS_SELECTION, [](Self& self, Record r) { self.m_RadioGroups.Bss_OnSelection(r.as<BSS_SELECTION_MSG>()); }},
    };
    // The line units' and loudspeaker-line units' state changes each add one journal line.
    for (const std::uint32_t code : {LINE_STATE_1_UP, LINE_STATE_1_DOWN, LINE_STATE_2_UP, LINE_STATE_2_DOWN,
                                     LINE_STATE_3_UP, LINE_STATE_3_DOWN}) {
      // One handler serves all six codes. The loop variable is not captured; the code in the
      // record itself selects the text when the message arrives.
      handlers.push_back({code, [](Self& self, Record r) {
                            PostInfoString(self.m_Ports.dialogQueue, LineStateJournal(r.code), GetCurrentTimeString(),
                                           std::string(fieldText(r.as<LINE_STATUS_MSG>().szDevice)));
                          }});
    }
    for (const std::uint32_t code : {GGS_STATE_1, GGS_STATE_2, GGS_STATE_3, GGS_STATE_4}) {
      handlers.push_back({code, [](Self& self, Record r) {
                            // The text number is computed, so GGS_STATE_1 to GGS_STATE_4 must have
                            // consecutive values in step with texts 248 to 251. An offset of 2,
                            // for instance, gives 250. Inserting a code or a text between them
                            // would shift the journal lines without any compile error.
                            PostInfoString(self.m_Ports.dialogQueue, 248 + static_cast<int>(r.code - GGS_STATE_1),
                                           GetCurrentTimeString(),
                                           std::string(fieldText(r.as<TERMINAL_STATE_MSG>().szDevice)));
                          }});
    }
    // FindLinkHandler searches by halves and needs this order. A code should have a single entry:
    // std::sort does not keep the order of equal codes, and the search returns just the first of
    // them.
    std::sort(handlers.begin(), handlers.end(),
              [](const LinkHandlerEntry& a, const LinkHandlerEntry& b) { return a.code < b.code; });
    return handlers;
  }();
  return table;
}

CLinkThread::LinkHandler CLinkThread::FindLinkHandler(std::uint32_t code) {
  const auto handlers = LinkHandlers();
  // lower_bound gives the first entry whose code is not less than the one sought. For an
  // unregistered code that is its next higher neighbour or the end, hence the test for the end and
  // for equality, in that order, before the handler is used.
  const auto it = std::lower_bound(handlers.begin(), handlers.end(), code,
                                   [](const LinkHandlerEntry& entry, std::uint32_t c) { return entry.code < c; });
  return it != handlers.end() && it->code == code ? it->handle : nullptr;
}

void CLinkThread::DispatchLinkMessages() {
  // The message stays the owner of its data while the callback runs, so the raw pointer is valid
  // for the dispatch and no longer.
  foundation::Drain(m_Ports.linkQueue, foundation::kLinkLines, nullptr,
                    [this](foundation::LINK_MSG& msg) { DispatchLinkMessage(msg.code, msg.size, msg.data.get()); });
}

// The single gate between the queue and the handlers. An unknown code is left without an own trace
// line, whereas a known code with a record that breaks its rule is dropped with one.
void CLinkThread::DispatchLinkMessage(std::uint32_t code, std::uint32_t size, const void* data) {
  const LinkCodeRule* rule = FindLinkCodeRule(code);
  const LinkHandler handle = FindLinkHandler(code);
  if (rule == nullptr || handle == nullptr) return;  // not ours: the received and processed lines show it
  // This must come before the handler. The handlers copy whole structures and read texts up to
  // their zero without checking the size themselves, so a short record would be read past its end.
  if (!AcceptsLinkRecord(*rule, size, data)) {
    CTRACE(2, "Dropped message LINK:\tType:{:08X}\tSize:{}\t{}", code, size, rule->name);
    return;
  }
  handle(*this, LinkRecord{code, size, data});
}

// The four EXTERNAL_LINE codes share this method: the two busy ones pass false, the two free ones
// true. The name is copied out of the record before it is handed on.
void CLinkThread::OnLineOfOtherHost(const foundation::NAME_STATE_MSG& record, bool free) {
  m_CallBack.OnLineOfOtherHost(free, std::string(foundation::fieldText(record.szName)));
}

// Turns a radio channel's busy or free event into a reception event of its station. The window is
// informed in any case; the rest needs a station that is controlled through this channel.
void CLinkThread::OnRadioChannelEvent(const foundation::INTERFACE_CHANNEL_MSG& record, bool busy) {
  PostToWindow(busy ? foundation::INTERFACE_RADIOSTATION_BUSY : foundation::INTERFACE_RADIOSTATION_FREE,
               sizeof record, &record);
  const std::string address =
      MakeChannelAddress(static_cast<int>(record.channel), std::string(foundation::fieldText(record.szDevice)));
  // The station is looked up by the channel address made of channel and device. An empty result
  // means that no station belongs to it, and the method ends with only the window informed.
  const std::string station = foundation::Radiostation_GetIdfOnControl(address);
  if (station.empty()) return;

  foundation::RADIO_RECEIVE_MSG receive{};
  foundation::copyText(receive.szStationId, station);
  // A channel address in the local group 1 gives kind 1, any other gives 2. The kind travels in
  // the record and also decides below whether a busy channel starts the retransmission.
  const std::uint32_t kind = foundation::RadioChannelGroups::IsLocalGroup1Address(address) ? 1 : 2;
  receive.channelKind = kind;
  if (busy) {
    // A busy channel starts the retransmission before the reception event, and only for kind 1. A
    // free channel goes the other way round: reception event, volume, then the retransmission is
    // switched off, for both kinds.
    if (kind == 1) m_RadioGroups.Radiostation_Retranslate(1, station);
    m_StationPtt.Radiostation_ReceiveEvent(receive, 1);
    // The volume is applied on a busy channel when the address has a documenting route and more
    // than one reception is counted; with a count of 1 it is left alone. The count is read after
    // Radiostation_ReceiveEvent, so moving that call changes what is compared. On a free channel
    // the volume is applied without these conditions.
    if (!m_Routes.RouteOf(RouteSet::ReceiveDocumenting, address).empty() &&
        m_LoadStatistics.GetReceivingCount() > 1)
      m_StationBoard.ApplySelectedRadiostationVolume(1, station);
  } else {
    m_StationPtt.Radiostation_ReceiveEvent(receive, 0);
    m_StationBoard.ApplySelectedRadiostationVolume(0, station);
    m_RadioGroups.Radiostation_Retranslate(0, station);
  }
}

// Writes the journal line of a switched or refused connection and then presses the channel if the
// switch address is a local one. A refusal gives text 203. A completed switch gives text 204 on
// the answering side and no line on the calling side.
void CLinkThread::OnSwitchedConnection(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record, bool refused) {
  const std::string switchAddress(foundation::fieldText(record.callData.szSwitchAddress));
  // The time comes from the record's stamp, so the journal shows when the event happened and not
  // when the link thread got round to it.
  const std::string time = foundation::FormatTimeStamp(record.stamp);
  if (refused) {
    PostInfoString(m_Ports.dialogQueue, 203, time, ConvertIp2Name(switchAddress));
  } else if (record.callData.bAnsweringSide != 0) {
    PostInfoString(m_Ports.dialogQueue, 204, time, ConvertIp2Name(std::string(foundation::fieldText(record.szRemoteName))),
                   ConvertIp2Name(switchAddress));
  }
  // ParseLocalChannelAddress fills both variables, and they are used only if it returns true. This
  // part follows all three cases above, the refused one included.
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(switchAddress, channel, device))
    m_StationPtt.SendChannelPress(channel, device);
}

void CLinkThread::OnIntrusionJournal(int journalId, std::string_view address, bool updateHost) {
  const std::string peer(address);
  // The notify side needs the raw address, while the journal line shows the name converted from
  // it. CALL_INTRUSION_IMPENDING_NO_TEXT is the one code that passes false and leaves the host
  // state untouched.
  if (updateHost) m_Ports.notify.UpdateHostState(peer);
  PostInfoString(m_Ports.dialogQueue, journalId, foundation::GetCurrentTimeString(), ConvertIp2Name(peer));
}

void CLinkThread::OnStationInterfaceJournal(const foundation::LINE_STATUS_MSG& record, bool up) {
  // The record carries an interface index, not a channel, so it is translated first. If the index
  // maps to channel 5 on device X, the control address becomes 5*X. That address finds the
  // station, and the station's description goes into the journal, text 239 for up and 238 for
  // down.
  const int channel = foundation::RadioChannelGroups::GetGroup3Channel(static_cast<int>(record.index));
  const std::string control = fmt::format("{}*{}", channel, foundation::fieldText(record.szDevice));
  const std::string station = foundation::Radiostation_GetIdfOnControl(control);
  const std::string description = foundation::Radiostation_GetDescription(station);
  PostInfoString(m_Ports.dialogQueue, up ? 239 : 238, foundation::GetCurrentTimeString(), description);
}

// Brings the speech devices, the sounds and the station states in line with a USB event. The time
// is read once at the start and the device name is copied, so all steps of a case work with the
// same values. The last step in each handled case is UpdateRadiostationStates, after the device
// modes have been adjusted.
void CLinkThread::OnUsbDeviceEvent(std::uint32_t code, const foundation::ADDRESS_MSG& record) {
  const std::string device(foundation::fieldText(record.szAddress));
  const std::string now = foundation::GetCurrentTimeString();
  switch (code) {
    case foundation::USB_SOUND_THREAD_STOPPED:
      PostInfoString(m_Ports.dialogQueue, 180, now, device);
      PostToWindow(code, sizeof record, &record);
      // These four checks are limited to the stopped device, unlike those of CHECK_AUDIO_MODES.
      // They come before CheckTalkDevices and UpdateRadiostationStates, so both of these see the
      // modes already checked.
      m_SpeechDeviceModes.CheckRadioTransmitModes(device);
      m_SpeechDeviceModes.CheckRadioReciveModes(device);
      m_SpeechDeviceModes.CheckTransmitMode(device);
      m_SpeechDeviceModes.CheckReciveMode(device);
      m_ToneSignals.SignalError();
      m_SpeechDeviceModes.CheckTalkDevices();
      m_SpeechDeviceModes.UpdateAdditionalHeadset(0, record);
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_SOUND_THREAD_STARTED:
      PostInfoString(m_Ports.dialogQueue, 179, now, device);
      PostToWindow(code, sizeof record, &record);
      m_SpeechDeviceModes.CheckTalkDevices();
      m_SpeechDeviceModes.UpdateAdditionalHeadset(1, record);
      // A started sound thread is first made known to the modes and then has its modes assigned;
      // the station states are refreshed last, when the assignment is done.
      m_SpeechDeviceModes.OnUsbSoundThreadStarted(device);
      m_SpeechDeviceModes.SpeechDevice_AssignModes(device);
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_DEVICE_DETACH:
      PostInfoString(m_Ports.dialogQueue, 167, now, device);
      // With the button control off, a detached device gets its journal line and the refreshed
      // station states, but its calls, the error tone and the window are left out. When it is on,
      // the calls are dealt with before the window is told.
      if (foundation::g_ButtonControlEnable.load() != 0) {
        Connection_DeviceDetached(record);
        m_ToneSignals.SignalError();
        m_SpeechDeviceModes.CheckTalkDevices();
        PostToWindow(code, sizeof record, &record);
      }
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_DEVICE_ATTACH:
      PostInfoString(m_Ports.dialogQueue, 168, now, device);
      // The same switch as for the detachment: the journal line and the station states do not
      // depend on it, the window message and the check of the talk devices do.
      if (foundation::g_ButtonControlEnable.load() != 0) {
        PostToWindow(code, sizeof record, &record);
        m_SpeechDeviceModes.CheckTalkDevices();
      }
      UpdateRadiostationStates(device);
      break;
    default: break;
  }
}

void CLinkThread::OnPtt(std::string_view device, bool pressed) {
  // SpeechDevice_Ptt does the switching and returns a text naming what was affected. An empty text
  // means that the window has nothing to show, but the press itself has been handled.
  const std::string stations = m_SpeechDeviceModes.SpeechDevice_Ptt(std::string(device), pressed ? 1 : 0);
  // The size counts the closing zero: a text of 3 characters goes out as 4 bytes. Without the
  // extra byte the receiver would get a text with no end.
  if (!stations.empty())
    PostToWindow(pressed ? foundation::PTT_PRESSED : foundation::PTT_RELEASED,
                 static_cast<std::uint32_t>(stations.size() + 1), stations.c_str());
  // The click is posted to the link thread's own queue and played by the KEY_CLICK_SOUND entry in
  // a turn of its own. It follows both press and release, also when no station was affected.
  PostToLink(foundation::KEY_CLICK_SOUND);
}

void CLinkThread::OnIncomingQueued(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  m_TestModeLine.TimingStart();
  // Add decides whether the call is taken into the incoming set. If it returns false, neither the
  // window message nor the sound follows, while the timing has already been started.
  if (!m_CallSets.Incoming().Add(&record)) return;
  PostToWindow(foundation::INCOMING_CALL_QUEUED, sizeof record, &record);
  // A call from a local channel address is queued and shown, but without the urgent sound.
  if (!foundation::IsLocalChannelAddress(foundation::fieldText(record.szAddress))) PlayUrgentCallSound();
}

void CLinkThread::OnTransferStart(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  // The timer gets the record at its creation and goes off once, after half a second. The link
  // thread does not wait for it and goes on with the queue.
  m_OneShots.AddOneShotTimer(std::make_unique<CTransferTimeoutTimer>(record), std::chrono::milliseconds(500));
}

void CLinkThread::OnConfigApply(const std::string& station, std::uint32_t size, const void* data) {
  if (!m_Ports.usbMonitor) return;
  int channel = 0;
  // The station's name is turned into its control device, and that device selects the monitor's
  // thread to post to. The lookup also fills in a channel, but the message carries the record with
  // its original size and bytes.
  const std::string device = foundation::RadioChannelGroups::GetControlDevice(station, channel);
  m_Ports.usbMonitor->PostToControlThread(device, foundation::USB_SET_VOLUME, size, data);
}

}  // namespace engine
