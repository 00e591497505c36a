// What the control thread does with the frames of radio-control units and loudspeaker-line terminals, and
// with the station levels, settings and voting flags that the call engine sends it.
#include "usb/usb_control_thread.h"

#include "foundation/external_lines.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"

#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace usb {

namespace {

using Cfg = foundation::CRadiostationCfg;

// The one kind of volume record that OnStationVolume accepts.
constexpr std::uint32_t kStationVolumeKind = 5;
// A voting record of this kind sets the station's flag; any other kind clears it.
constexpr std::uint32_t kVotingInclude = 6;

bool isGood(std::uint16_t word) { return IsGoodStateWord(word); }

void reportSetting(const std::string& line) { CTRACE(0, "{}", line); }

}  // namespace

// Dispatches a frame by its identifier. For key frames the first word is the line number, and both
// press codes of the first group, like both release codes, share one handler.
void CUsbControlThread::OnRadioControlFrame(const CUsbMessage& frame) {
  switch (frame.GetId()) {
    // Listed so that this known frame is passed over silently instead of reaching the beep for
    // unknown identifiers.
    case msgid::PTT_STATE: break;
    case msgid::LINE_KEY_PRESS:
    case msgid::LINE_KEY_PRESS_2: OnLineKey(frame.GetWord(0), false, true); break;
    case msgid::LINE_KEY_RELEASE:
    case msgid::LINE_KEY_RELEASE_2: OnLineKey(frame.GetWord(0), false, false); break;
    case msgid::GROUP2_LINE_KEY_PRESS: OnLineKey(frame.GetWord(0), true, true); break;
    case msgid::GROUP2_LINE_KEY_RELEASE: OnLineKey(frame.GetWord(0), true, false); break;
    case msgid::DEVICE_INFO: OnDeviceInfo(frame); break;
    case msgid::LINE_STATE: OnLineState(frame); break;
    default: Beep(1000, 25); break;
  }
}

void CUsbControlThread::OnLineState(const CUsbMessage& frame) {
  using namespace foundation;
  std::array<std::uint16_t, kUsbLineStateWords> w;
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = frame.GetWord(i);
  std::lock_guard lock(m_lineStateLock);
  LINE_STATUS_MSG record{};
  GetTimeStamp(&record.stamp);
  copyText(record.szDevice, m_name);
  std::copy(w.begin(), w.end(), record.lineState);

  // Words 8 and 9 report themselves and are stored at once; word 10 is stored after the lines.
  const auto reportWord = [&](std::size_t word, std::uint32_t up, std::uint32_t down) {
    if (w[word] == m_lineState[word]) return;
    if (word != 10) m_lineState[word] = w[word];
    PostMonitor(USB_LINE_STATUS, sizeof record, &record);
    PostStateWord(w[word], up, down, record);
  };
  reportWord(8, LINE_STATE_1_UP, LINE_STATE_1_DOWN);
  reportWord(9, LINE_STATE_2_UP, LINE_STATE_2_DOWN);
  // Word 10 is part of every line's state, so a change in it makes all eight lines report again,
  // even those whose own word is unchanged.
  const bool word10Changed = w[10] != m_lineState[10];
  reportWord(10, LINE_STATE_3_UP, LINE_STATE_3_DOWN);

  for (int line = 1; line <= 8; ++line) {
    const std::uint16_t word = w[line - 1];
    if (word == m_lineState[line - 1] && !word10Changed) continue;
    m_lineState[line - 1] = word;
    // The index is set only now, after the reports of words 8 to 10, which belong to no single
    // line.
    record.index = static_cast<std::uint32_t>(line);
    PostMonitor(USB_LINE_STATUS, sizeof record, &record);
    PostStateWord(word, LINE_RADIOSTATION_UP, LINE_RADIOSTATION_DOWN, record);
    // Bit 0 stands for a bad line word or a bad word 8, bits 1 and 2 together for a bad word 10. A
    // good line with only word 10 bad gives 6; with all three bad it gives 7.
    std::uint8_t state = isGood(word) ? 0 : 1;
    if (!isGood(w[10])) state |= 6;
    if (!isGood(w[8])) state |= 1;
    NAME_STATE_MSG named{};
    // The station is found by a key made of the line's group 3 channel, an asterisk and this
    // device's name.
    const std::string station = Radiostation_GetIdfOnControl(fmt::format("{}*{}", Cfg::GetGroup3Channel(line), m_name));
    copyText(named.szName, station);
    named.state = state;
    GetTimeStamp(&named.stamp);
    PostLink(LINE_RADIOSTATION_STATE, sizeof named, &named);
  }
  m_lineState[10] = w[10];
}

// Turns a key frame into a busy or free event on the line's channel in group 1 or group 2. Lines
// outside 1 to 8, and lines whose channel is not between 1 and kChannels - 1, are dropped, which
// keeps the array accesses within range.
void CUsbControlThread::OnLineKey(std::uint16_t line, bool group2, bool press) {
  if (line < 1 || line > 8) return;
  const int channel = group2 ? Cfg::GetGroup2Channel(line) : Cfg::GetGroup1Channel(line);
  if (channel <= 0 || channel >= kChannels) return;
  auto& held = (group2 ? m_group2LineKeys : m_lineKeys)[line - 1];
  // A repeat of the state already held is not a new event.
  if (held == (press ? 1u : 0u)) return;
  foundation::INTERFACE_CHANNEL_MSG event{};
  event.event = press ? kEventBusy : kEventFree;
  event.channel = static_cast<std::uint32_t>(channel);
  foundation::copyText(event.szDevice, m_name);
  foundation::GetTimeStamp(&event.stamp);
  const std::uint32_t code =
      press ? foundation::INTERFACE_RADIOSTATION_BUSY_EVENT : foundation::INTERFACE_RADIOSTATION_FREE_EVENT;
  // The held state follows only an event that the debounce let through. If it were stored
  // regardless, a repeated frame after a suppressed one would look unchanged and the event would
  // be lost.
  if (PostDebounced(code, event, press)) held = press ? 1 : 0;
}

// Busy and free have separate timers for each channel, so a release straight after a press still
// goes out, while a second press within kDebounce of the first is refused. The result tells the
// caller whether the event was passed on.
bool CUsbControlThread::PostDebounced(std::uint32_t code, const foundation::INTERFACE_CHANNEL_MSG& event, bool busy) {
  const int channel = static_cast<int>(event.channel);
  if (channel < 0 || channel >= kChannels) return false;
  platform::Timer& timer = *(busy ? m_busyDebounce : m_freeDebounce)[channel];
  if (timer.isRunning()) return false;
  PostLink(code, sizeof event, &event);
  // Started only after a post, so refused events do not lengthen the quiet time.
  timer.startOnce(kDebounce);
  return true;
}

void CUsbControlThread::OnDeviceInfo(const CUsbMessage& frame) {
  foundation::BSS_RESULT_MSG levels{};
  foundation::copyText(levels.szDevice, m_name);
  for (std::size_t i = 0; i < kUsbDeviceInfoLevels; ++i) {
    // Each level arrives as two words, low half first: 0x5678 and then 0x1234 make 0x12345678. The
    // bit pattern is then copied into the level field without a numeric conversion.
    const std::uint32_t bits = frame.GetWord(2 * i) | (static_cast<std::uint32_t>(frame.GetWord(2 * i + 1)) << 16);
    std::memcpy(&levels.levels[i], &bits, sizeof bits);
  }
  PostLink(foundation::BSS_DEVICE_LEVELS, sizeof levels, &levels);
}

void CUsbControlThread::OnGgsTermState(const CUsbMessage& frame) {
  using namespace foundation;
  // Dropping the frame before the stored words are touched matters: the next frame after the link
  // thread is ready is still compared with the old words, so the change is reported then.
  if (!IsLinkThreadReady()) {
    CTRACE(5, "GGS_TERM_STATE - IGNORE [GUI is not ready for receive message]");
    return;
  }
  std::array<std::uint16_t, kUsbGgsStateWords> t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = frame.GetWord(i);
  std::lock_guard lock(m_terminalStateLock);
  TERMINAL_STATE_MSG record{};
  GetTimeStamp(&record.stamp);
  copyText(record.szDevice, m_name);
  std::copy(t.begin(), t.end(), record.state);

  // Word 4 is reported on its own and does not affect the state sent for the interfaces.
  if (t[4] != m_terminalState[4]) {
    m_terminalState[4] = t[4];
    PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
    PostStateWord(t[4], GGS_STATE_1, GGS_STATE_2, record);
  }
  // Word 5 counts for all four interfaces, so a change in it reports each of them again. It is
  // stored at the end, after the loop.
  const bool word5Changed = t[5] != m_terminalState[5];
  if (word5Changed) {
    PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
    PostStateWord(t[5], GGS_STATE_3, GGS_STATE_4, record);
  }
  for (int i = 1; i <= 4; ++i) {
    const std::uint16_t word = t[i - 1];
    if (word == m_terminalState[i - 1] && !word5Changed) continue;
    m_terminalState[i - 1] = word;
    record.interfaceNumber = static_cast<std::uint32_t>(i);
    PostMonitor(USB_TERMINAL_STATE, sizeof record, &record);
    PostStateWord(word, GGS_STATE_5, GGS_STATE_6, record);
    // The interface's own bad word sets bit 0 and a bad word 5 sets bits 1 and 2, so the state is
    // 0, 1, 6 or 7.
    std::uint8_t state = isGood(word) ? 0 : 1;
    if (!isGood(t[5])) state |= 6;
    PostNodeStates(i, state, "ProcessMsg");
  }
  m_terminalState[5] = t[5];
}

// Sends the same state once for each node listed on this device and interface; with an empty list
// nothing is sent. Interfaces count from 1 here but from 0 in the trace, and the caller's name
// serves only the trace.
void CUsbControlThread::PostNodeStates(int interfaceNumber, std::uint8_t state, const char* caller) {
  const auto nodes = foundation::ExternalLine_GetNuberListOnLiIndex(m_name, interfaceNumber);
  CTRACE(5, "CUsbControlThread - {} - Try send status for node [Nodes count={}, device={}, interface={}]", caller,
         nodes.size(), m_name, interfaceNumber - 1);
  for (const auto& node : nodes) {
    foundation::NAME_STATE_MSG named{};
    foundation::copyText(named.szName, node);
    named.state = state;
    foundation::GetTimeStamp(&named.stamp);
    PostLink(foundation::GGS_LINE_STATE, sizeof named, &named);
  }
}

// Sends a level to one channel, as a text or, in binary mode, as the volume frame of the group the
// channel belongs to on this device. Returns false when no group matches or the write fails.
bool CUsbControlThread::SetStationLevel(int channel, double level) {
  // The devices take 0..99; above 1 the scale is one lower (a value of 2 sends 1, 100 sends 99).
  double truncated = std::trunc(level);
  // NaN and both infinities become 0 as well, so an infinite level sends the lowest value, not the
  // highest.
  if (!std::isfinite(truncated) || truncated < 0) truncated = 0;
  // Capped before the cast, because converting a double beyond the range of int is undefined.
  int v = static_cast<int>(std::min(truncated, 1000.0));
  if (v > 1) v -= 1;
  if (v > 99) v = 99;
  if (!m_binaryMode) return WriteText(MakeVolumeText(channel, v));
  // Frames address the station by its index, whereas the text form carries the channel itself.
  const auto index = static_cast<std::uint16_t>(Cfg::GetStationIndexOfChannel(channel));
  const auto value = static_cast<std::uint16_t>(v);
  if (Cfg::IsGroup2Channel(channel, m_name))
    return WriteFrame([&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup2ChannelVolume(value, index, s); });
  if (Cfg::IsGroup1Channel(channel, m_name))
    return WriteFrame([&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup1ChannelVolume(value, index, s); });
  if (Cfg::IsGroup4Channel(channel, m_name))
    return WriteFrame([&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup4ChannelVolume(value, index, s); });
  return false;
}

bool CUsbControlThread::OnStationVolume(const foundation::RADIOSTATION_VOLUME_MSG& record) {
  if (m_productId != kRadioControlUnit || foundation::fieldText(record.szDevice) != m_name ||
      record.kind != kStationVolumeKind)
    return false;
  // A level of 1.0 becomes 50 and is sent as 49; from 2.0 upwards 99 is sent.
  return SetStationLevel(static_cast<int>(record.channel), record.level * 50);
}

// Sends the station's receive level, transmit gain and self-listening level, then its
// self-listening mode. A failed step is reported and the next ones still run.
void CUsbControlThread::ApplyStationSettings(const std::string& station) {
  if (m_productId != kRadioControlUnit) return;
  int receiveChannel = 0;
  // The device that holds the station's group 1 channel applies all its settings, including those
  // for the other groups; any other device's thread leaves the station alone.
  if (Cfg::GetGroup1Device(station, receiveChannel) != m_name) return;
  const std::string description = foundation::Radiostation_GetDescription(station);

  double receive = 1.0;
  foundation::Radiostation_GetReciveVolume(station, receive);
  // A volume of 1.0 gives 50, reported as 0 dB. The number reported is the one before
  // SetStationLevel lowers it, so 50 is logged where 49 is sent.
  const double r = receive * 50;
  if (SetStationLevel(receiveChannel, r))
    reportSetting(fmt::format("{}({}) громкость прослушивания:= {:g}дБ({})", description, station,
                              20 * std::log10(r / 50), static_cast<long long>(r)));
  else
    reportSetting(fmt::format("Ошибка установки громкости прослушивания для р/с {}({})", description, station));

  int transmitChannel = 0;
  Cfg::GetGroup2Device(station, transmitChannel);
  double transmit = 1.0;
  foundation::Radiostation_GetTransmitVolume(station, transmit);
  // Spreads gains from 1.0 to 2.51189, which is 0 to 8 dB, over about 0 to 99. A gain of 1.5 gives
  // 32.74, is logged as 32 and sent as 31.
  const double transmitSent = (std::clamp(transmit, 1.0, 2.51189) - 1) * 65.480954;
  if (SetStationLevel(transmitChannel, transmitSent))
    reportSetting(fmt::format("{}({}) коэф. усиления на передачу= {:g}дБ({})", description, station,
                              20 * std::log10(transmit), static_cast<long long>(transmitSent)));
  else
    reportSetting(fmt::format("Ошибка установки коэф. усиления на передачу для р/с {}({})", description, station));

  const int selfChannel = Cfg::GetGroup4ChannelOf(station);
  double self = 1.0;
  foundation::Radiostation_GetSelfListeningVolume(station, self);
  const bool selfEnabled = foundation::Radiostation_GetSelfListeningEnable(station);
  // Spreads 0.012589 to 0.177828, about -38 to -15 dB, over about 0 to 99. A setting of 0.1 gives
  // 52.36, is logged as 52 and sent as 51.
  const double selfSent = (std::clamp(self, 0.012589, 0.177828) - 0.012589) * 599.023047;
  if (SetStationLevel(selfChannel, selfSent))
    reportSetting(fmt::format("{}({}) громкость самопрослушивания= {:g}дБ({})", description, station,
                              20 * std::log10(self), static_cast<long long>(selfSent)));
  else
    reportSetting(fmt::format("Ошибка установки громкости самопрослушивания для р/с {}({})", description, station));

  // The mode goes out separately from the level, as a press or release command for the group 4
  // channel, and is posted even when setting the level failed.
  PostOwnCommand(selfEnabled ? kCommandPress : kCommandRelease, selfChannel);
  reportSetting(fmt::format("{}({}) режим самопрослушивания= {}", description, station,
                            selfEnabled ? "ВКЛЮЧЕН" : "ВЫКЛЮЧЕН"));
}

void CUsbControlThread::ApplyAllStationSettings() {
  if (m_productId != kRadioControlUnit) return;
  // The whole list can be passed on, since ApplyStationSettings skips stations of other devices.
  for (const auto& station : foundation::Radiostation_GetAllowed()) ApplyStationSettings(station);
}

// Records whether a station takes part in voting. The frame is not sent here but left to the
// timer.
void CUsbControlThread::OnStationVoting(const foundation::BSS_COMMAND_MSG& record) {
  const int index = Cfg::GetStationIndexOfChannel(static_cast<int>(record.channel));
  // The flags cover station indexes 1 to 8, one for each bit of the mask that SendLineFlags
  // builds.
  if (index < 1 || index > 8) return;
  auto& flag = m_voting[index - 1];
  const std::uint32_t wanted = record.kind == kVotingInclude ? 1 : 0;
  // An unchanged flag does not start the timer, so it causes no frame.
  if (flag == wanted) return;
  flag = wanted;
  // A burst of changes gives one LINE_FLAGS frame, after the last change.
  m_voterInitTimer->startOnce(kVoterInitDelay);
}

// Packs the flags into one byte with station index 1 in bit 0: stations 1 and 3 alone give 0x05.
// The frame carries all eight flags, not just the changed one.
bool CUsbControlThread::SendLineFlags() {
  std::uint8_t mask = 0;
  for (int i = 0; i < 8; ++i)
    if (m_voting[i]) mask |= static_cast<std::uint8_t>(1u << i);
  return WriteFrame([mask](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeLineFlags(mask, 0, s); });
}

}  // namespace usb
