// engine/link_dispatcher.cpp - The link thread's dispatcher: drains the link queue on each wake-up,
// checks every record against its code's rule, does the small work itself (forwards, journal lines, the
// free list of other terminals' lines) and calls the handler of the code otherwise.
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

namespace engine {
namespace {

using namespace foundation;

/// A copy of the record at `data`; the rule check has made sure that the size is sizeof(T).
template <class T>
T RecordOf(const void* data) {
  T record;
  std::memcpy(&record, data, sizeof record);
  return record;
}

/// The zero-terminated text at `data`; the rule check has made sure that the zero is inside the record.
std::string TextOf(const void* data) { return std::string(static_cast<const char*>(data)); }

/// "hh:mm:ss dd.MM.yy" of local time for the acknowledgement trace.
std::string LocalTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32] = {};
  std::strftime(text, sizeof text, "%H:%M:%S %d.%m.%y", &local);
  return text;
}

}  // namespace

void CLinkThread::DispatchLinkMessages() {
  foundation::Drain(m_LinkQueue, foundation::kLinkLines, nullptr,
                    [this](foundation::LINK_MSG& msg) { DispatchLinkMessage(msg.code, msg.size, msg.data.get()); });
}

void CLinkThread::DispatchLinkMessage(std::uint32_t code, std::uint32_t size, const void* data) {
  const LinkCodeRule* rule = FindLinkCodeRule(code);
  if (rule == nullptr) return;  // not ours: the received and processed lines show it
  if (!AcceptsLinkRecord(*rule, size, data)) {
    CTRACE(2, "Dropped message LINK:\tType:{:08X}\tSize:{}\t{}", code, size, rule->name);
    return;
  }

  switch (code) {
    // Calls placed, answered and ended.
    case USER_CALL_BEGIN:
      TimingStart();
      Connection_Begin(RecordOf<USER_REQUEST_MSG>(data));
      break;
    case USER_CALL_END:
      TimingStart();
      Connection_End(RecordOf<USER_REQUEST_MSG>(data));
      TimingEnd();
      break;
    case ENDPOINT_CONNECTION_ESTABLISHED:
      EstablishedCall_Begin(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data));
      break;
    case ENDPOINT_CONNECTION_CLEARED:
      TimingStart();
      Connection_Cleared(RecordOf<CONNECTION_CLEARED_PROPERTY_MSG>(data));
      TimingEnd();
      break;
    case ENDPOINT_INCOMING_CALL: Connection_Incoming(RecordOf<INCOMING_CALL_PROPERTY_MSG>(data)); break;
    case ENDPOINT_CONNECTION_CLEARED_2:
      TimingStart();
      Connection_ClearedIncoming(RecordOf<CONNECTION_CLEARED_PROPERTY_MSG>(data));
      TimingEnd();
      break;
    case FUNCTION_KEY_3: AnswerFirstQueuedCall(); break;
    case CANCEL_KEY_IDLE: ProcessCancel(); break;
    case ATTACH_BUTTON_TO_CALL: AttachButtonToIncomingCall(RecordOf<BUTTON_ATTACH_MSG>(data)); break;
    case ATTACH_BUTTON_TO_CALL_2: AttachButtonToEstablishedCall(RecordOf<BUTTON_ATTACH_MSG>(data)); break;
    case USER_HOLD: ProcessHold(); break;
    case CONNECTION_ALERTING: Connection_Alerting(RecordOf<ALERTING_PROPERTY_MSG>(data)); break;
    case CONNECTION_REMOTE_HOLD: Connection_RemoteHold(RecordOf<TOKEN_STAMP_MSG>(data)); break;
    case CONNECTION_REMOTE_RETRIEVE: Connection_RemoteRetrieve(RecordOf<TOKEN_STAMP_MSG>(data)); break;
    case FUNCTION_KEY_2: StartSwitching(); break;
    case INFO_MESSAGE_FORWARD: PostToWindow(INFO_MESSAGE, size, data); break;
    case ENDPOINT_TRANSFER_START: OnTransferStart(RecordOf<INCOMING_CALL_PROPERTY_MSG>(data)); break;
    case ENDPOINT_INCOMING_CALL_BEGIN: Connection_AutoAnswered(RecordOf<INCOMING_CALL_PROPERTY_MSG>(data)); break;
    case INTERFACE_LINE_INCOMING: Connection_IncomingExternalCall(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case INTERFACE_LINE_FREE: ExternalLine_OnFree(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case INTERFACE_LINE_BREAK: Connection_ClearIncomingExternalCall(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case INTERFACE_LINE_BUSY: ExternalLine_OnBusy(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case DIALOG_CALL_REQUEST: Connection_AnswerRequest(RecordOf<BUTTON_ATTACH_MSG>(data)); break;
    case BUTTON_DOWN_OTHER_REQUEST: SignalUnreachable(); break;
    case KEY_CLICK_SOUND: PlayClickSound(); break;
    case PLAY_ERROR_SOUND: SignalError(); break;
    case LINK_REQUEST_5420:
      if (size == 0) {
        Conference_OpenRoom(nullptr);
      } else {
        const auto request = RecordOf<USER_REQUEST_MSG>(data);
        Conference_OpenRoom(&request);
      }
      break;
    case ENDPOINT_GROUP_FOLLOW_UP:
      EstablishedCall_GroupMember(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data));
      break;
    case LINK_REQUEST_5422: break;  // nothing is asked of the engine
    case FUNCTION_6_ADDRESS: Connection_InviteToConference(RecordOf<USER_REQUEST_MSG>(data)); break;
    case FUNCTION_KEY_7: Conference_PrepareJoin(); break;
    case CONNECTION_ESTABLISHED_NOTIFY:
      PostToWindow(CONNECTION_ESTABLISHED_2, size, data);
      EstablishedCall_Begin(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data));
      TimingConnected();
      break;
    case ENDPOINT_ESTABLISHED_BUSY: {
      const auto record = RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data);
      PostToWindow(CONFERENCE_MEMBER_JOINED, size, data);
      EstablishedCall_ConferenceBegin(record);
      if (record.callData.bAnsweringSide == 0) PostToNotify(TERMINAL_BUSY);
      TimingConnected();
      break;
    }
    case ENDPOINT_ESTABLISHED_2:
      EstablishedCall_ConferenceBegin(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data));
      PostToWindow(CONFERENCE_JOINED, size, data);
      TimingConnected();
      break;
    case ENDPOINT_ESTABLISHED_3:
      EstablishedCall_ConferenceBegin(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data));
      PostToWindow(CONFERENCE_MEMBER_ADDED, size, data);
      TimingConnected();
      break;
    case FUNCTION_5_ADDRESS:
      TimingStart();
      Connection_BeginMixListening(RecordOf<USER_REQUEST_MSG>(data));
      break;
    case ENDPOINT_INCOMING_QUEUED: OnIncomingQueued(RecordOf<INCOMING_CALL_PROPERTY_MSG>(data)); break;
    case FUNCTION_8_ADDRESS:
      TimingStart();
      Connection_BeginListening(RecordOf<USER_REQUEST_MSG>(data));
      break;
    case ENDPOINT_INCOMING_CALL_2:
      TimingStart();
      Connection_IncomingListening(RecordOf<INCOMING_CALL_PROPERTY_MSG>(data));
      break;
    case CONNECTION_PROGRESS: TimingReaction(); break;
    case USER_GGS_CALL: GgsButton_Press(RecordOf<USER_REQUEST_MSG>(data)); break;
    case USER_GGS_RELEASE: GgsButton_Release(RecordOf<USER_REQUEST_MSG>(data)); break;
    case BUTTON_UP_OTHER_REQUEST: break;  // a release of a blocked button asks nothing of the engine
    case INCOMING_QUEUE_ANSWER: AnswerQueuedCall(TextOf(data)); break;
    case INCOMING_QUEUE_HANGUP: HangUpQueuedCall(TextOf(data)); break;
    case SET_RECEIVE_DEVICE: Radiostation_ApplyReciveDevice(TextOf(data)); break;
    case SET_TRANSMIT_DEVICE: Radiostation_ApplyTransmitDevice(TextOf(data)); break;
    case INTERNAL_RECEIVE_MODE_CHANGED: ApplyReciveDeviceToCalls(); break;
    case INTERNAL_TRANSMIT_MODE_CHANGED: ApplyTransmitDeviceToCalls(); break;
    case PTT_PEDAL_CONFIG_ON:
    case PTT_PEDAL_CONFIG_OFF: PostToWindow(code, size, data); break;
    case FOOT_PEDAL_DOWN: PostInfoString(m_DialogQueue, 185, GetCurrentTimeString()); break;
    case FOOT_PEDAL_UP: PostInfoString(m_DialogQueue, 186, GetCurrentTimeString()); break;
    case FORWARDING_CANCEL: Forwarding_Cancel(); break;
    case FORWARDING_ADDRESS: Forwarding_SetFromButton(RecordOf<USER_REQUEST_MSG>(data)); break;
    case ENDPOINT_CALL_FORWARDED: Connection_FollowForwarding(RecordOf<FORWARD_CALL_PROPERTY_MSG>(data)); break;
    case CONNECTION_FORWARD_CALL: Connection_ReportForwarded(RecordOf<FORWARD_CALL_PROPERTY_MSG>(data)); break;
    case CHECK_AUDIO_MODES:
      CheckTalkDevices();
      CheckRadioTransmitModes({});
      CheckRadioReciveModes({});
      CheckTransmitMode({});
      CheckReciveMode({});
      break;
    case USER_INPUT: UserInput_Send(TextOf(data)); break;
    case TIMING_MARK:
    case TIMING_MARK_2: TimingStart(); break;
    case CONNECTION_SWITCHED:
      OnSwitchedConnection(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data), false);
      break;
    case OUTGOING_INTRUSION_REFUSED:
      OnSwitchedConnection(RecordOf<CONNECTION_ESTABLISHED_PROPERTY_MSG>(data), true);
      break;
    case REGISTRY_FLUSH_REQUEST: m_RegFlushThread->GetQueue().Post(REGISTRY_FLUSH_REQUEST); break;
    case TERMINAL_UP_TIME_TICK: Housekeeping(); break;
    case DEVICE_COMMAND_REQUEST: LineTimer_Start(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case DEVICE_COMMAND_REQUEST_2: LineTimer_Stop(RecordOf<INTERFACE_CHANNEL_MSG>(data)); break;
    case USER_REVERSE_MUTE_ON:
      ProcessReverseMuteEnable();
      PostToWindow(REVERSE_MUTE_ON);
      break;
    case USER_REVERSE_MUTE_OFF:
      ProcessReverseMuteDisable();
      PostToWindow(REVERSE_MUTE_OFF);
      break;
    case CONNECTION_TOKEN_PAIR: Connection_TokenPair(RecordOf<TOKEN_PAIR_MSG>(data)); break;
    case HOLD_CONFERENCE_CALL:
      HoldConferenceCall(std::string(fieldText(RecordOf<TOKEN_STAMP_MSG>(data).szToken)));
      break;
    case RETRIEVE_CONFERENCE_CALL:
      RetrieveConferenceCall(std::string(fieldText(RecordOf<TOKEN_STAMP_MSG>(data).szToken)));
      break;
    case EXTERNAL_LINE_BUSY_HOST:
    case EXTERNAL_LINE_BUSY_HOST_2: OnLineOfOtherHost(RecordOf<NAME_STATE_MSG>(data), false); break;
    case EXTERNAL_LINE_FREE_HOST:
    case EXTERNAL_LINE_FREE_HOST_2: OnLineOfOtherHost(RecordOf<NAME_STATE_MSG>(data), true); break;
    case DIALOG_ACK: {
      const std::int32_t seconds = RecordOf<std::int32_t>(data);
      m_LastDialogAck = seconds;
      CTRACE(6, "ACK from dialog:{}", LocalTimeText(seconds));
      break;
    }
    case REFRESH_CALL_STATE: RefreshCallState(); break;
    case INTERFACE_RADIOSTATION_BUSY_EVENT: OnRadioChannelEvent(RecordOf<INTERFACE_CHANNEL_MSG>(data), true); break;
    case INTERFACE_RADIOSTATION_FREE_EVENT: OnRadioChannelEvent(RecordOf<INTERFACE_CHANNEL_MSG>(data), false); break;
    case START_SWITCH_BLOCKED_SOUND: StartSwitchBlockedSound(); break;
    case USER_RECORDING_ON:
      SwitchRecording(true);
      PostToWindow(RECORDING_ON);
      break;
    case USER_RECORDING_OFF:
      SwitchRecording(false);
      PostToWindow(RECORDING_OFF);
      break;
    case FUNCTION_KEY_16_DOWN:
      if (m_UsbMonitor) m_UsbMonitor->PostToMonitor(MONITOR_FUNCTION_KEY_16_DOWN, size, data);
      PostToWindow(GUI_FUNCTION_KEY_16_DOWN);
      break;
    case FUNCTION_KEY_16_UP:
      if (m_UsbMonitor) m_UsbMonitor->PostToMonitor(MONITOR_FUNCTION_KEY_16_UP, 0, nullptr);
      PostToWindow(GUI_FUNCTION_KEY_16_UP);
      break;
    case USER_PLAY_RECORDED_FILE:
      PlayRecordedFile(true);
      PostToWindow(PLAY_RECORDED_FILE_ON);
      break;
    case USER_STOP_RECORDED_FILE:
      PlayRecordedFile(false);
      PostToWindow(PLAY_RECORDED_FILE_OFF);
      break;
    case LISTENING_MIXER_EVENT: PostToWindow(LISTENING_MIXER_STATE, size, data); break;
    case FUNCTION_19_ADDRESS: AutoHunting_Begin(RecordOf<USER_REQUEST_MSG>(data)); break;
    case FUNCTION_19_CANCEL: AutoHunting_Cancel(RecordOf<USER_REQUEST_MSG>(data)); break;
    case SQUELCH_ON:
      PostToWindow(RADIO_SQUELCH_ON, size, data);
      Radiostation_ReceiveEvent(RecordOf<RADIO_RECEIVE_MSG>(data), 1);
      break;
    case SQUELCH_OFF:
      PostToWindow(RADIO_SQUELCH_OFF, size, data);
      Radiostation_ReceiveEvent(RecordOf<RADIO_RECEIVE_MSG>(data), 0);
      break;
    case RADIOSTATION_CONFIG_APPLY: OnConfigApply(TextOf(data), size, data); break;
    case FUNCTION_KEY_20_DOWN: FunctionKey_RTMode(1); break;
    case FUNCTION_KEY_20_UP: FunctionKey_RTMode(0); break;
    case CALL_INTRUSION_ERROR: OnIntrusionJournal(203, TextOf(data), true); break;
    case CALL_INTRUSION_IMPENDING: OnIntrusionJournal(227, TextOf(data), true); break;
    case CALL_INTRUSION_FORCE_RELEASED: OnIntrusionJournal(228, TextOf(data), true); break;
    case FUNCTION_21_ADDRESS:
      TimingStart();
      Connection_BeginRadiostation(RecordOf<USER_REQUEST_MSG>(data));
      break;
    case CALL_INTRUSION_DENIED: OnIntrusionJournal(225, TextOf(data), true); break;
    case CALL_INTRUSION_ALLOWED: OnIntrusionJournal(226, TextOf(data), true); break;
    case CALL_INTRUSION_IMPENDING_NO_TEXT: OnIntrusionJournal(229, TextOf(data), false); break;
    case USER_SELECT_RADIOSTATION: SelectRadiostation(RecordOf<USER_REQUEST_MSG>(data)); break;
    case USER_FREQUENCY_CHANGE: OnFrequencyChangeRequest(RecordOf<USER_REQUEST_MSG>(data)); break;
    case RADIOSTATION_FREQ_REQUEST: StartRadiostationFreqChange(RecordOf<RADIOSTATION_REQUEST_MSG>(data)); break;
    case RADIOSTATION_REQUEST_RESULT: OnRadiostationRequestResult(RecordOf<RADIOSTATION_REQUEST_MSG>(data)); break;
    case RADIOSTATION_FREQ_CHANGED_HOST:
      OnRadiostationFreqChangedOnHost(RecordOf<RADIOSTATION_REQUEST_MSG>(data));
      break;
    case FUNCTION_24_ADDRESS: CallBack_Set(RecordOf<USER_REQUEST_MSG>(data)); break;
    case FUNCTION_24_CANCEL: CallBack_Cancel(RecordOf<USER_REQUEST_MSG>(data)); break;
    case AUTOHUNTING_NEXT: AutoHunting_Next(); break;
    case LINE_STATE_1_UP:
    case LINE_STATE_1_DOWN:
    case LINE_STATE_2_UP:
    case LINE_STATE_2_DOWN:
    case LINE_STATE_3_UP:
    case LINE_STATE_3_DOWN: {
      const auto record = RecordOf<LINE_STATUS_MSG>(data);
      const int journal = code == LINE_STATE_1_UP     ? 240
                          : code == LINE_STATE_1_DOWN ? 241
                          : code == LINE_STATE_2_UP   ? 243
                          : code == LINE_STATE_2_DOWN ? 242
                          : code == LINE_STATE_3_UP   ? 244
                                                      : 245;
      PostInfoString(m_DialogQueue, journal, GetCurrentTimeString(), std::string(fieldText(record.szDevice)));
      break;
    }
    case LINE_RADIOSTATION_UP: OnStationInterfaceJournal(RecordOf<LINE_STATUS_MSG>(data), true); break;
    case LINE_RADIOSTATION_DOWN: OnStationInterfaceJournal(RecordOf<LINE_STATUS_MSG>(data), false); break;
    case LINE_RADIOSTATION_STATE: PostToWindow(RADIOSTATION_STATE, size, data); break;
    case LOCAL_FREE_SENT:
    case LOCAL_BUSY_SENT: OnLocalStateSent(); break;
    case GGS_STATE_1:
    case GGS_STATE_2:
    case GGS_STATE_3:
    case GGS_STATE_4: {
      const auto record = RecordOf<TERMINAL_STATE_MSG>(data);
      const int journal = 248 + static_cast<int>(code - GGS_STATE_1);
      PostInfoString(m_DialogQueue, journal, GetCurrentTimeString(), std::string(fieldText(record.szDevice)));
      break;
    }
    case GGS_STATE_5:
    case GGS_STATE_6: {
      const auto record = RecordOf<TERMINAL_STATE_MSG>(data);
      PostInfoString(m_DialogQueue, code == GGS_STATE_5 ? 247 : 246, GetCurrentTimeString(),
                     static_cast<int>(record.interfaceNumber), std::string(fieldText(record.szDevice)));
      break;
    }
    case GGS_LINE_STATE: PostToWindow(LINE_STATE_CHANGED, size, data); break;
    case LINK_TIMER_EXPIRED: OnTimerExpired(RecordOf<LINK_TIMER_MSG>(data)); break;

    // Events of the USB threads.
    case USB_SOUND_THREAD_STOPPED:
    case USB_SOUND_THREAD_STARTED:
    case USB_DEVICE_DETACH:
    case USB_DEVICE_ATTACH: {
      ADDRESS_MSG record{};
      if (code == USB_SOUND_THREAD_STOPPED) {
        // The sound thread reports its device name as a text; the handlers take it as a device record.
        copyText(record.szAddress, TextOf(data));
        GetTimeStamp(&record.stamp);
      } else {
        record = RecordOf<ADDRESS_MSG>(data);
      }
      OnUsbDeviceEvent(code, record);
      break;
    }
    case USB_STATISTIC: PostToWindow(USB_STATISTIC, size, data); break;
    case PTT_DOWN: OnPtt(TextOf(data), true); break;
    case PTT_UP: OnPtt(TextOf(data), false); break;
    case INSTRUCTOR_PTT_DOWN:
      if (m_UsbMonitor) m_UsbMonitor->SetSecondOperatorFilterMode(1);
      break;
    case INSTRUCTOR_PTT_UP:
      if (m_UsbMonitor) m_UsbMonitor->SetSecondOperatorFilterMode(0);
      break;

    // Events of the notify thread, the channel voters and the transmit-time report.
    case RADIOSTATION_TRANSMIT_TIME:
      PostToWindow(RADIOSTATION_TRANSMIT_TIME, size, data);
      Radiostation_TransmitEnd(RecordOf<RADIO_TRANSMIT_TIME_MSG>(data));
      break;
    case HOST_LOST: Host_Lost(RecordOf<HOST_STATE_MSG>(data)); break;
    case HOST_STATE_UPDATE: Host_StateUpdate(RecordOf<HOST_STATE_MSG>(data)); break;
    case TERMINAL_BUSY: Host_Busy(RecordOf<HOST_STATE_MSG>(data)); break;
    case TERMINAL_FREE: Host_Free(RecordOf<HOST_STATE_MSG>(data)); break;
    case NOTIFY_CLEAR_PEERS: RebuildRadiostationStates(); break;
    case RADIOSTATION_DOWN: OnRadiostationDown(RecordOf<NAME_STATE_MSG>(data)); break;
    case RADIOSTATION_UP: StopSwitchBlockedSound(); break;
    case BSS_DEVICE_LEVELS: Bss_ForwardLevels(RecordOf<BSS_RESULT_MSG>(data)); break;
    case BSS_SELECTION: Bss_OnSelection(RecordOf<BSS_SELECTION_MSG>(data)); break;
    default: break;
  }
}

void CLinkThread::OnLineOfOtherHost(const foundation::NAME_STATE_MSG& record, bool free) {
  const std::string name(foundation::fieldText(record.szName));
  const auto it = std::find(m_FreeHostLines.begin(), m_FreeHostLines.end(), name);
  if (free && it == m_FreeHostLines.end()) m_FreeHostLines.push_back(name);
  if (!free && it != m_FreeHostLines.end()) m_FreeHostLines.erase(it);
  CallBack_OnExternalLine(free ? 1 : 0, name);
}

void CLinkThread::OnRadioChannelEvent(const foundation::INTERFACE_CHANNEL_MSG& record, bool busy) {
  PostToWindow(busy ? foundation::INTERFACE_RADIOSTATION_BUSY : foundation::INTERFACE_RADIOSTATION_FREE,
               sizeof record, &record);
  const std::string address =
      MakeChannelAddress(static_cast<int>(record.channel), std::string(foundation::fieldText(record.szDevice)));
  const std::string station = foundation::Radiostation_GetIdfOnControl(address);
  if (station.empty()) return;

  foundation::RADIO_RECEIVE_MSG receive{};
  foundation::copyText(receive.szStationId, station);
  const std::uint32_t kind = foundation::RadioChannelGroups::IsLocalGroup1Address(address) ? 1 : 2;
  receive.channelKind = kind;
  if (busy) {
    if (kind == 1) Radiostation_Retranslate(1, station);
    Radiostation_ReceiveEvent(receive, 1);
    if (m_ReceiveDocumentingRoutes.count(address) > 0 && GetReceivingCount() > 1)
      ApplySelectedRadiostationVolume(1, station);
  } else {
    Radiostation_ReceiveEvent(receive, 0);
    ApplySelectedRadiostationVolume(0, station);
    Radiostation_Retranslate(0, station);
  }
}

void CLinkThread::OnSwitchedConnection(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& record, bool refused) {
  const std::string switchAddress(foundation::fieldText(record.callData.szSwitchAddress));
  const std::string time = foundation::FormatTimeStamp(record.stamp);
  if (refused) {
    PostInfoString(m_DialogQueue, 203, time, ConvertIp2Name(switchAddress));
  } else if (record.callData.bAnsweringSide != 0) {
    PostInfoString(m_DialogQueue, 204, time, ConvertIp2Name(std::string(foundation::fieldText(record.szRemoteName))),
                   ConvertIp2Name(switchAddress));
  }
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(switchAddress, channel, device)) SendChannelPress(channel, device);
}

void CLinkThread::OnIntrusionJournal(int journalId, std::string_view address, bool updateHost) {
  const std::string peer(address);
  if (updateHost) m_Notify.UpdateHostState(peer);
  PostInfoString(m_DialogQueue, journalId, foundation::GetCurrentTimeString(), ConvertIp2Name(peer));
}

void CLinkThread::OnStationInterfaceJournal(const foundation::LINE_STATUS_MSG& record, bool up) {
  const int channel = foundation::RadioChannelGroups::GetGroup3Channel(static_cast<int>(record.index));
  const std::string control = fmt::format("{}*{}", channel, foundation::fieldText(record.szDevice));
  const std::string station = foundation::Radiostation_GetIdfOnControl(control);
  const std::string description = foundation::Radiostation_GetDescription(station);
  PostInfoString(m_DialogQueue, up ? 239 : 238, foundation::GetCurrentTimeString(), description);
}

void CLinkThread::OnUsbDeviceEvent(std::uint32_t code, const foundation::ADDRESS_MSG& record) {
  const std::string device(foundation::fieldText(record.szAddress));
  const std::string now = foundation::GetCurrentTimeString();
  switch (code) {
    case foundation::USB_SOUND_THREAD_STOPPED:
      PostInfoString(m_DialogQueue, 180, now, device);
      PostToWindow(code, sizeof record, &record);
      CheckRadioTransmitModes(device);
      CheckRadioReciveModes(device);
      CheckTransmitMode(device);
      CheckReciveMode(device);
      SignalError();
      CheckTalkDevices();
      UpdateAdditionalHeadset(0, record);
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_SOUND_THREAD_STARTED:
      PostInfoString(m_DialogQueue, 179, now, device);
      PostToWindow(code, sizeof record, &record);
      CheckTalkDevices();
      UpdateAdditionalHeadset(1, record);
      OnUsbSoundThreadStarted(device);
      SpeechDevice_AssignModes(device);
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_DEVICE_DETACH:
      PostInfoString(m_DialogQueue, 167, now, device);
      if (foundation::g_ButtonControlEnable.load() != 0) {
        Connection_DeviceDetached(record);
        SignalError();
        CheckTalkDevices();
        PostToWindow(code, sizeof record, &record);
      }
      UpdateRadiostationStates(device);
      break;
    case foundation::USB_DEVICE_ATTACH:
      PostInfoString(m_DialogQueue, 168, now, device);
      if (foundation::g_ButtonControlEnable.load() != 0) {
        PostToWindow(code, sizeof record, &record);
        CheckTalkDevices();
      }
      UpdateRadiostationStates(device);
      break;
    default: break;
  }
}

void CLinkThread::OnPtt(std::string_view device, bool pressed) {
  const std::string stations = SpeechDevice_Ptt(std::string(device), pressed ? 1 : 0);
  if (!stations.empty())
    PostToWindow(pressed ? foundation::PTT_PRESSED : foundation::PTT_RELEASED,
                 static_cast<std::uint32_t>(stations.size() + 1), stations.c_str());
  PostToLink(foundation::KEY_CLICK_SOUND);
}

void CLinkThread::OnIncomingQueued(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  TimingStart();
  if (!m_IncomingCalls.Add(&record)) return;
  PostToWindow(foundation::INCOMING_CALL_QUEUED, sizeof record, &record);
  if (!foundation::IsLocalChannelAddress(foundation::fieldText(record.szAddress))) PlayUrgentCallSound();
}

void CLinkThread::OnTransferStart(const foundation::INCOMING_CALL_PROPERTY_MSG& record) {
  AddOneShotTimer(std::make_unique<CTransferTimeoutTimer>(record), std::chrono::milliseconds(500));
}

void CLinkThread::OnConfigApply(const std::string& station, std::uint32_t size, const void* data) {
  if (!m_UsbMonitor) return;
  int channel = 0;
  const std::string device = foundation::RadioChannelGroups::GetControlDevice(station, channel);
  m_UsbMonitor->PostToControlThread(device, foundation::USB_SET_VOLUME, size, data);
}

}  // namespace engine
