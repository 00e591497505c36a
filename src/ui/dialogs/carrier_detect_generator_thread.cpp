/*
 * Produces control-device text lines and feeds them through its own interpreter, HandleLine. A
 * step makes either busy lines for the imitated channels or one terminal-state line; the device
 * name then selects the handler that turns the line into queued records. Radio reports are thinned
 * by guard timers, while state lines are compared with the remembered words under a lock. On
 * destruction the step timer goes first, then free lines for the imitated channels pass through
 * the same path.
 */
#include "ui/dialogs/carrier_detect_generator_thread.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/external_lines.h"
#include "foundation/info_message.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/state_records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "usb/control_thread_timers.h"
#include "usb/usb_control_thread.h"

#include <fmt/format.h>

#include <algorithm>

namespace ui {

namespace {

constexpr std::array<int, 8> kFirstGroupChannelList{1, 2, 3, 4, 5, 19, 20, 21};
// Twelve blocks of ten steps, two for each of the six values, and one closing step with all values
// at 3.
constexpr int kCycleSteps = 121;
constexpr int kHighestGuardedChannel = 27;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A null queue drops the record silently; a refused one is only traced, so callers carry on either
// way.
void postTo(foundation::Queue* queue, std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr) {
  if (queue != nullptr && !queue->Post(code, size, data))
    CTRACE(2, "Carrier generator: the record {:#06x} could not be queued", code);
}

/// The words of "WORD a,b,c,d,e,f" (lower-cased and trimmed first) as interfaces 1 to 4, A and B: a and b
/// are A and B, c to f the interfaces. Any other form gives every word unknown.
std::array<std::uint16_t, 6> ParseStateWords(const std::string& line) {
  using namespace foundation::config_text;
  std::array<std::uint16_t, 6> words;
  words.fill(CCarrierDetectGeneratorThread::kUnknownWord);
  // Empty parts are kept, so a doubled space between word and values makes three parts and the
  // line counts as unknown.
  const std::vector<std::string> parts = SplitKeepEmpty(Trim(ToLowerAscii(line)), ' ');
  if (parts.size() != 2) return words;
  const std::vector<std::string> values = SplitKeepEmpty(parts[1], ',');
  if (values.size() != 6) return words;
  const auto word = [&](std::size_t i) { return static_cast<std::uint16_t>(LeadingInt(values[i])); };
  // The values "1,2,3,4,5,6" become {3, 4, 5, 6, 1, 2}: the interfaces come first, so their index
  // is also the loop index in handleStateLine.
  words = {word(2), word(3), word(4), word(5), word(0), word(1)};
  return words;
}

}  // namespace

CCarrierDetectGeneratorThread::CCarrierDetectGeneratorThread(const std::string& address, int intervalMs,
                                                             foundation::Queue* eventQueue,
                                                             foundation::Queue* monitorQueue,
                                                             foundation::Queue* stateQueue, CarrierGeneratorLinks links)
    : CMyThread("Call Generator thread"),
      m_interval(std::max(intervalMs, 1)),
      m_address(address),
      m_eventQueue(eventQueue),
      m_monitorQueue(monitorQueue),
      m_stateQueue(stateQueue),
      m_links(std::move(links)) {
  m_remembered.fill(kUnknownWord);
  // The guards' notifiers do nothing; only whether a guard is still running matters.
  for (auto* guards : {&m_busyGuards, &m_freeGuards})
    for (auto& guard : *guards) guard = std::make_unique<platform::Timer>(m_links.timers, [](platform::Timer&) {});
  Resume();
  SetThreadPriority(-2);
  int channel = 0;
  std::string device;
  // On failure m_timer stays null, so IsGenerating is false and the destructor sends no free
  // lines.
  if (!foundation::ParseLocalChannelAddress(address, channel, device)) {
    CTRACE(2, "Carrier generator: \"{}\" is not a channel of this host; it generates nothing", address);
    return;
  }
  m_channel = channel;
  m_device = device;
  // The first step runs here; the timer's steps follow it, never beside it.
  OnCallTimer();
  m_timer = std::make_unique<platform::Timer>(m_links.timers, [this](platform::Timer&) { OnCallTimer(); });
  m_timer->startPeriodic(m_interval);
}

CCarrierDetectGeneratorThread::~CCarrierDetectGeneratorThread() {
  // Destroying the timer waits for a step under way.
  if (m_timer) {
    // The timer must be gone before the free lines go out; a step still running could report a
    // channel busy again after it was freed.
    m_timer.reset();
    for (const int channel : imitatedChannels()) HandleLine(usb::CarrierFreeText(channel));
  }
  if (!IsTerminated()) Stop();
}

std::vector<int> CCarrierDetectGeneratorThread::imitatedChannels() const {
  if (m_channel == kFirstGroupChannels) return {kFirstGroupChannelList.begin(), kFirstGroupChannelList.end()};
  // The state cycle reports no channel busy, so there is nothing to free.
  if (m_channel == kTerminalStateCycle) return {};
  return {m_channel};
}

std::string CCarrierDetectGeneratorThread::StateLineOfStep(int step) {
  std::array<int, 6> values;
  values.fill(3);
  const int block = (step - 1) / 10;  // ten steps each: one value at 0, then all at 3
  // Steps 1 to 10 are block 0 and put value 0 at 0; steps 11 to 20 leave all at 3; steps 101 to
  // 110 are block 10 and clear value 5. Step 121 would be block 12 and index 6, past the array, so
  // the bound excludes it.
  if (step >= 1 && step < kCycleSteps && block % 2 == 0) values[static_cast<std::size_t>(block / 2)] = 0;
  return fmt::format("#STAT {},{},{},{},{},{}*", values[0], values[1], values[2], values[3], values[4], values[5]);
}

void CCarrierDetectGeneratorThread::OnCallTimer() {
  CTRACE(5, "Enter - OnCarrierDetectGeneratorTimer");
  if (m_channel == kTerminalStateCycle) {
    // The number is taken before the wrap, so step 121 is still produced and the following step is
    // 1. A step advances even when its line is ignored.
    const int step = ++m_stateStep;
    if (m_stateStep == kCycleSteps) m_stateStep = 0;
    HandleLine(StateLineOfStep(step));
    return;
  }
  for (const int channel : imitatedChannels()) HandleLine(usb::CarrierBusyText(channel));
}

std::uint32_t CCarrierDetectGeneratorThread::GetLineEvent(std::string_view line) {
  // The match is case-sensitive and finds the text anywhere in the line.
  if (contains(line, "Break from")) return usb::kEventEnded;
  if (contains(line, "FREE_from")) return usb::kEventFree;
  if (contains(line, "BUSY_from")) return usb::kEventBusy;
  if (contains(line, "Call from")) return usb::kEventIncoming;
  if (contains(line, "STAT")) return usb::kEventTerminalState;
  return usb::kEventNone;
}

bool CCarrierDetectGeneratorThread::HandleLine(const std::string& line) {
  const std::uint32_t event = GetLineEvent(line);
  foundation::INTERFACE_CHANNEL_MSG record{};
  record.event = event;
  record.channel = static_cast<std::uint32_t>(usb::ParseChannel(line));
  foundation::copyText(record.szDevice, m_device);
  foundation::GetTimeStamp(&record.stamp);

  // The first matching name decides. A device with none of these names posts nothing, and the
  // result is still true.
  if (contains(m_device, "radio control"))
    handleRadioControl(event, record);
  else if (contains(m_device, "ggs control"))
    return event == usb::kEventTerminalState ? handleStateLine(line) : (handleGgsControl(event, record), true);
  else if (contains(m_device, "ptt pedal"))
    handlePttPedal(event);
  return true;
}

void CCarrierDetectGeneratorThread::handleRadioControl(std::uint32_t event, const foundation::INTERFACE_CHANNEL_MSG& record) {
  const int channel = static_cast<int>(record.channel);
  // Busy and free reports pass only for channels 0 to 15 and 19 to 27; others are dropped.
  // Incoming and ended events do not use this test.
  const bool guarded = channel >= 0 && channel <= kHighestGuardedChannel && (channel < 16 || channel > 18);
  const auto reportOnce = [&](std::unique_ptr<platform::Timer>& guard, std::uint32_t code) {
    // A report within the guard time is discarded, not postponed. Busy and free have separate
    // guards, so a free report right after a busy one still gets through.
    if (!guarded || guard->isRunning()) return;
    postTo(m_eventQueue, code, sizeof record, &record);
    guard->startOnce(kGuardTime);
  };
  // The guard is picked before reportOnce tests the range, so the modulo must keep any channel
  // inside the array: -1 converts to the largest size_t and gives 31. Guarded channels stay below
  // 32 and so never share a guard.
  const auto index = static_cast<std::size_t>(channel);
  switch (event) {
    case usb::kEventBusy: reportOnce(m_busyGuards[index % kGuardCount], foundation::INTERFACE_RADIOSTATION_BUSY_EVENT); break;
    case usb::kEventFree: reportOnce(m_freeGuards[index % kGuardCount], foundation::INTERFACE_RADIOSTATION_FREE_EVENT); break;
    case usb::kEventIncoming: postTo(m_eventQueue, foundation::INTERFACE_LINE_INCOMING, sizeof record, &record); break;
    case usb::kEventEnded: postTo(m_eventQueue, foundation::INTERFACE_LINE_BREAK, sizeof record, &record); break;
    default: break;
  }
}

// Line events have no guard time: each recognised line posts one record, even if it repeats the
// previous one.
void CCarrierDetectGeneratorThread::handleGgsControl(std::uint32_t event, const foundation::INTERFACE_CHANNEL_MSG& record) {
  std::uint32_t code = 0;
  switch (event) {
    case usb::kEventBusy: code = foundation::INTERFACE_LINE_BUSY; break;
    case usb::kEventFree: code = foundation::INTERFACE_LINE_FREE; break;
    case usb::kEventIncoming: code = foundation::INTERFACE_LINE_INCOMING; break;
    case usb::kEventEnded: code = foundation::INTERFACE_LINE_BREAK; break;
    default: return;
  }
  postTo(m_eventQueue, code, sizeof record, &record);
}

void CCarrierDetectGeneratorThread::handlePttPedal(std::uint32_t event) {
  // The size includes the terminating zero, so the queued name is a complete C string.
  const auto size = static_cast<std::uint32_t>(m_device.size() + 1);
  switch (event) {
    case usb::kEventBusy: postTo(m_eventQueue, foundation::FOOT_PEDAL_DOWN); break;
    case usb::kEventFree: postTo(m_eventQueue, foundation::FOOT_PEDAL_UP); break;
    case usb::kEventIncoming: postTo(m_eventQueue, foundation::PTT_DOWN, size, m_device.c_str()); break;
    case usb::kEventEnded: postTo(m_eventQueue, foundation::PTT_UP, size, m_device.c_str()); break;
    default: break;
  }
}

void CCarrierDetectGeneratorThread::beep() const { CTRACE(5, "Carrier generator: beep 1000 Hz, 25 ms"); }

bool CCarrierDetectGeneratorThread::handleStateLine(const std::string& line) {
  // Tested before the remembered words are touched, so a change in an ignored line is still
  // reported by the next accepted line that carries it.
  if (m_links.isLinkThreadReady && !m_links.isLinkThreadReady()) {
    CTRACE(5, "GGS_TERM_STATE - IGNORE [GUI is not ready for receive message]");
    return false;
  }
  // Held to the end, through the posts and the lineNumbers callback. The mutex is not recursive,
  // so that callback must not feed a state line back into this generator.
  std::lock_guard lock(m_stateLock);
  if (m_links.infoQueue != nullptr) foundation::PostInfoMessage(*m_links.infoQueue, "\nСостояние ГГС: " + line);

  const std::array<std::uint16_t, 6> words = ParseStateWords(line);
  const std::uint16_t a = words[4];
  const std::uint16_t b = words[5];
  // A line that does not parse has every word unknown. It reports nothing while the remembered
  // words are still unknown, but counts as a change after a known state.
  const bool aChanged = a != m_remembered[4];
  const bool bChanged = b != m_remembered[5];
  foundation::TERMINAL_STATE_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  foundation::copyText(record.szDevice, m_device);
  std::copy(words.begin(), words.end(), record.state);

  // The monitor queue gets the whole record for each change: if only A changes, once here and once
  // for each of the four interfaces, five times in all.
  if (aChanged) {
    postTo(m_monitorQueue, foundation::USB_TERMINAL_STATE, sizeof record, &record);
    postTo(m_stateQueue, usb::IsGoodStateWord(a) ? foundation::GGS_STATE_1 : foundation::GGS_STATE_2, sizeof record, &record);
    if (!usb::IsGoodStateWord(a)) beep();
  }
  if (bChanged) {
    postTo(m_monitorQueue, foundation::USB_TERMINAL_STATE, sizeof record, &record);
    postTo(m_stateQueue, usb::IsGoodStateWord(b) ? foundation::GGS_STATE_3 : foundation::GGS_STATE_4, sizeof record, &record);
    if (!usb::IsGoodStateWord(b)) beep();
  }
  for (int i = 0; i < 4; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // An interface is reported again when A or B changes, even if its own word did not, because
    // its line state depends on both.
    if (words[index] == m_remembered[index] && !aChanged && !bChanged) continue;
    m_remembered[index] = words[index];
    postTo(m_monitorQueue, foundation::USB_TERMINAL_STATE, sizeof record, &record);
    std::uint8_t lineState = 0;
    if (usb::IsGoodStateWord(words[index]) && usb::IsGoodStateWord(a)) {
      postTo(m_stateQueue, foundation::GGS_STATE_5, sizeof record, &record);
    } else {
      postTo(m_stateQueue, foundation::GGS_STATE_6, sizeof record, &record);
      beep();
      lineState = 1;
    }
    // An interface fault or a bad A gives 1 and a bad B adds 6, so the state is 0, 1, 6 or 7. A
    // bad B alone gives 6 although GGS_STATE_5 was posted.
    if (!usb::IsGoodStateWord(b)) lineState += 2 + 4;
    // Interfaces are numbered from 1 here, while the word index and the trace below count from 0.
    const std::vector<std::string> nodes = m_links.lineNumbers ? m_links.lineNumbers(m_device, i + 1)
                                                               : foundation::ExternalLine_GetNuberListOnLiIndex(m_device, i + 1);
    CTRACE(5, "CCarrierDetectGeneratorThread - Try send status for node [Nodes count={}, device={}, interface={}]",
           nodes.size(), m_device, i);
    for (const std::string& node : nodes) {
      foundation::NAME_STATE_MSG state{};
      foundation::copyText(state.szName, node);
      state.state = lineState;
      foundation::GetTimeStamp(&state.stamp);
      postTo(m_stateQueue, foundation::GGS_LINE_STATE, sizeof state, &state);
    }
  }
  m_remembered[4] = a;
  m_remembered[5] = b;
  return true;
}

}  // namespace ui
