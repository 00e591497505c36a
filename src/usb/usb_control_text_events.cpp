// The control thread's side of the text protocol: reading messages, turning them into events by device
// kind, the text form of the terminal state, and channel commands as texts.
#include "usb/usb_control_thread.h"

#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"

#include "platform/trace.h"

#include <algorithm>

namespace usb {

namespace {

bool isGood(std::uint16_t word) { return IsGoodStateWord(word); }

// Busy and free texts of a radio-control unit are reported only for the stations' channels.
bool isDebouncedChannel(int channel) { return channel >= 0 && channel < 28 && (channel < 16 || channel > 18); }

}  // namespace

// Takes at most kMaxRead (65536) bytes a call. With nothing waiting or a failed read it leaves
// before the assembler is touched, so a half-received message survives both.
bool CUsbControlThread::ReadText(std::size_t waiting) {
  if (waiting == 0) return false;
  const std::size_t count = std::min(waiting, kMaxRead);
  m_readBuffer.resize(count);
  if (!m_device->Read(m_readBuffer.data(), count)) {
    CTRACE(0, "Error ({}) receiving data from:{}", m_device->GetLastStatus(), m_name);
    return false;
  }
  const bool hadPending = !m_text.pending().empty();
  if (hadPending) CTRACE(5, "CTRL:{}\tПредыдущее сообщение принято не полностью\t{}", m_name, m_text.pending());
  auto result = m_text.Feed(std::string_view(reinterpret_cast<const char*>(m_readBuffer.data()), count));
  for (std::size_t i = 0; i < result.messages.size(); ++i) {
    CTRACE(5, "RECEIVING MSG:{}", result.messages[i]);
    ProcessMsgEx(result.messages[i]);
    if (i == 0 && hadPending) CTRACE(5, "CTRL:{}\tПредыдущее сообщение собрано\t{}", m_name, result.messages[i]);
  }
  if (result.breakReason != 0) CTRACE(5, "CTRL:{}\tBreak {}", m_name, result.breakReason);
  if (result.switchToBinary) m_binaryMode = 1;
  CTRACE(5, "CTRL:{}\tWhile\t{}", m_name, result.passes);
  return true;
}

// Builds one channel record and posts it by product id, since the same event means something else
// for a pedal than for a line. An event the kind does not list is dropped and still answers true.
bool CUsbControlThread::ProcessMsgEx(const std::string& message) {
  using namespace foundation;
  const int channel = ParseChannel(message);
  const std::uint32_t event = ParseEvent(message);
  INTERFACE_CHANNEL_MSG record{};
  record.event = event;
  record.channel = static_cast<std::uint32_t>(channel);
  copyText(record.szDevice, m_name);
  GetTimeStamp(&record.stamp);
  const std::string nameText = m_name;  // posted with its terminating zero
  const auto nameSize = static_cast<std::uint32_t>(nameText.size() + 1);

  switch (m_productId) {
    case kPttPedalUnit:
      if (event == kEventBusy) PostLink(FOOT_PEDAL_DOWN);
      if (event == kEventFree) PostLink(FOOT_PEDAL_UP);
      if (event == kEventIncoming) PostLink(PTT_DOWN, nameSize, nameText.c_str());
      if (event == kEventEnded) PostLink(PTT_UP, nameSize, nameText.c_str());
      break;
    case kGgsTerminal:
    case kLineControlUnit:
      if (event == kEventBusy) PostLink(INTERFACE_LINE_BUSY, sizeof record, &record);
      // A channel the terminal itself holds pressed is not reported free: NoteChannelCommand sets
      // that mark, and until a release clears it the device's free texts are dropped here.
      if (event == kEventFree && !IsPressed(channel)) PostLink(INTERFACE_LINE_FREE, sizeof record, &record);
      if (event == kEventIncoming) PostLink(INTERFACE_LINE_INCOMING, sizeof record, &record);
      if (event == kEventEnded) PostLink(INTERFACE_LINE_BREAK, sizeof record, &record);
      if (event == kEventTerminalState) return OnTerminalStateText(message);
      break;
    case kRadioControlUnit:
      // Busy and free texts of channels 16 to 18, and from 28 up, are ignored: 15 and 19 reach
      // PostDebounced, 17 does not. The two events below go out at once, whatever the channel.
      if ((event == kEventBusy || event == kEventFree) && isDebouncedChannel(channel))
        PostDebounced(event == kEventBusy ? INTERFACE_RADIOSTATION_BUSY_EVENT : INTERFACE_RADIOSTATION_FREE_EVENT,
                      record, event == kEventBusy);
      if (event == kEventIncoming) PostLink(INTERFACE_LINE_INCOMING, sizeof record, &record);
      if (event == kEventEnded) PostLink(INTERFACE_LINE_BREAK, sizeof record, &record);
      break;
    default:
      break;
  }
  return true;
}

// Unlike the frame form, the text form re-sends every interface when word 4 changed too, reports an
// interface only when its own word changed, and counts word 4 in the state byte.
bool CUsbControlThread::OnTerminalStateText(const std::string& message) {
  using namespace foundation;
  // Leaves before the stored words are touched, so the same state arriving once the link thread is
  // ready still counts as changed.
  if (!IsLinkThreadReady()) {
    CTRACE(5, "GGS_TERM_STATE - IGNORE [GUI is not ready for receive message]");
    return false;
  }
  std::lock_guard lock(m_terminalStateLock);
  const auto t = ParseTerminalStateText(message);
  TERMINAL_STATE_MSG record{};
  GetTimeStamp(&record.stamp);
  copyText(record.szDevice, m_name);
  std::copy(t.begin(), t.end(), record.state);

  // Words 4 and 5 concern all four interfaces, so they are compared once here and their stored
  // copies are replaced after the loop.
  const bool word4Changed = t[4] != m_terminalState[4];
  const bool word5Changed = t[5] != m_terminalState[5];
  if (word4Changed) {
    PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
    PostStateWord(t[4], GGS_STATE_1, GGS_STATE_2, record);
  }
  if (word5Changed) {
    PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
    PostStateWord(t[5], GGS_STATE_3, GGS_STATE_4, record);
  }
  for (int i = 1; i <= 4; ++i) {
    const std::uint16_t word = t[i - 1];
    const bool ownChanged = word != m_terminalState[i - 1];
    // Interface i has word i - 1. If that word is unchanged but word 4 or 5 moved, its node states
    // are posted again without a link record.
    if (!ownChanged && !word4Changed && !word5Changed) continue;
    if (ownChanged) {
      PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
      record.interfaceNumber = static_cast<std::uint32_t>(i);
      PostStateWord(word, GGS_STATE_5, GGS_STATE_6, record);
    }
    m_terminalState[i - 1] = word;
    // Bit 0 is set when word 4 or the interface's own word is not good, bits 1 and 2 together when
    // word 5 is not. With t[4] = 1, word = 0 and t[5] = 0 the result is 1 | 6 = 7; with t[5] = 2
    // it stays 1.
    std::uint8_t state = isGood(t[4]) && isGood(word) ? 0 : 1;
    if (!isGood(t[5])) state |= 6;
    PostNodeStates(i, state, "ProcessMsgEx");
  }
  m_terminalState[4] = t[4];
  m_terminalState[5] = t[5];
  return true;
}

// The result steers ProcessMessages, where false ends the pass. The pedal unit and events that
// give no text therefore answer true with nothing written, while a record naming another device
// answers false.
bool CUsbControlThread::SendTextCommand(const foundation::INTERFACE_CHANNEL_MSG& command) {
  if (m_productId == kPttPedalUnit) return true;
  if (foundation::fieldText(command.szDevice) != m_name) return false;
  const int channel = static_cast<int>(command.channel);
  std::string text;
  if (command.event == kCommandPress) text = MakePressText(channel);
  if (command.event == kCommandRelease) text = MakeReleaseText(channel);
  if (text.empty()) return true;
  // Comes before the write, so the pressed mark is set and the debounce timers are stopped even
  // when WriteText fails.
  NoteChannelCommand(command, command.event == kCommandPress);
  return WriteText(text);
}

}  // namespace usb
