// The link thread's dispatcher: the record check of every code, the drain per wake-up, and the work it
// does itself.
#include "call_road_support.h"
#include "engine/link_message_rules.h"
#include "engine/link_timers.h"
#include "engine/support/engine_harness.h"
#include "engine/support/flag_guard.h"
#include "engine/support/tone_probe.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

/// Every code whose record has a fixed size, with that size, written down independently of the engine's
/// own table.
struct FixedSize {
  std::uint32_t code;
  std::uint32_t size;
};
constexpr FixedSize kFixedSizes[] = {
    {0x5402, 1320}, {0x5403, 1320}, {0x5404, 2408}, {0x5405, 2560}, {0x5407, 1344}, {0x5408, 2560},
    {0x540B, 2408}, {0x540C, 2408}, {0x540F, 1472}, {0x5410, 144},  {0x5411, 144},  {0x5414, 1344},
    {0x5415, 1344}, {0x5416, 152},  {0x5417, 152},  {0x5418, 152},  {0x5419, 152},  {0x541A, 2408},
    {0x541B, 1320}, {0x5421, 2408}, {0x5423, 1320}, {0x5426, 2408}, {0x5427, 2408}, {0x5428, 2408},
    {0x5429, 2408}, {0x542B, 1320}, {0x542C, 1344}, {0x542D, 1320}, {0x542E, 1344}, {0x542F, 1464},
    {0x5431, 1320}, {0x5432, 1320}, {0x5433, 1320}, {0x543F, 1320}, {0x5444, 784},  {0x5445, 784},
    {0x544C, 2408}, {0x544D, 2408}, {0x5451, 152},  {0x5452, 152},  {0x5457, 272},  {0x5458, 144},
    {0x5459, 144},  {0x545A, 160},  {0x545B, 160},  {0x545C, 4},    {0x5464, 152},  {0x5465, 152},
    {0x5469, 4},    {0x546A, 4},    {0x546B, 4},    {0x546C, 4},    {0x546D, 4},    {0x546E, 1320},
    {0x546F, 1320}, {0x5470, 152},  {0x5471, 152},  {0x5473, 4},    {0x5474, 4},    {0x547A, 1320},
    {0x547E, 1320}, {0x547F, 1320}, {0x5480, 160},  {0x5481, 160},  {0x5482, 160},  {0x5483, 1320},
    {0x5484, 1320}, {0x5486, 176},  {0x5487, 176},  {0x5488, 176},  {0x5489, 176},  {0x548A, 176},
    {0x548B, 176},  {0x548C, 160},  {0x548D, 160},  {0x548E, 160},  {0x5491, 176},  {0x5492, 176},
    {0x5493, 160},  {0x5494, 160},  {0x5495, 160},  {0x5496, 160},  {0x5497, 160},  {0x5498, 160},
    {0x5499, 160},  {0x54F0, 16},   {0x7408, 144},  {0x7409, 144},  {0x740A, 144},  {0x7411, 4312},
    {0x4426, 160},  {0x8403, 24},   {0x8404, 24},   {0x8405, 24},   {0x8406, 24},   {0x8408, 160},
    {0x8409, 160},  {0x9401, 96},   {0x9402, 1540},
};

/// Codes whose all-zero record changes nothing a test can see at once; each has a test of its own.
bool IsSilentWhenZero(std::uint32_t code) {
  return code == DIALOG_ACK || code == ENDPOINT_TRANSFER_START || code == BUTTON_UP_OTHER_REQUEST ||
         code == CONNECTION_SWITCHED || code == CONNECTION_ALERTING || code == RADIOSTATION_DOWN ||
         // A call without a token is neither offered nor queued; an answer for a call not offered and the
         // release of a loudspeaker-line button without an address do nothing.
         code == ENDPOINT_INCOMING_CALL || code == ENDPOINT_INCOMING_CALL_BEGIN || code == ENDPOINT_INCOMING_QUEUED ||
         code == DIALOG_CALL_REQUEST || code == USER_GGS_RELEASE ||
         // A blocked signal that does not sound has nothing to stop; a line timer command for a device
         // without a control thread and a token pair of calls the engine does not hold go nowhere.
         code == RADIOSTATION_UP || code == DEVICE_COMMAND_REQUEST || code == DEVICE_COMMAND_REQUEST_2 ||
         code == CONNECTION_TOKEN_PAIR ||
         // A button without a station neither selects nor opens the frequency dialog; a request without a
         // station id is refused; results of no request kind are not shown.
         code == USER_SELECT_RADIOSTATION || code == USER_FREQUENCY_CHANGE || code == RADIOSTATION_FREQ_REQUEST ||
         code == RADIOSTATION_REQUEST_RESULT || code == RADIOSTATION_FREQ_CHANGED_HOST ||
         // Levels and selections of units that no best-signal voter uses go nowhere.
         code == BSS_DEVICE_LEVELS || code == BSS_SELECTION ||
         // A break of a line that is no loudspeaker line clears nothing.
         code == INTERFACE_LINE_BREAK ||
         // Free and busy reports of lines only keep the free list while no call-back is awaited.
         code == INTERFACE_LINE_FREE || code == INTERFACE_LINE_BUSY || code == EXTERNAL_LINE_FREE_HOST ||
         code == EXTERNAL_LINE_FREE_HOST_2 || code == EXTERNAL_LINE_BUSY_HOST || code == EXTERNAL_LINE_BUSY_HOST_2;
}

std::string DropLine(std::uint32_t code) { return fmt::format("Dropped message LINK:\tType:{:08X}", code); }

/// Everything the engine did that a test can see: records posted, handler lines, calls on the fakes.
std::size_t Effects(EngineHarness& h) {
  return h.postedCount() + h.traces().count("request not handled") + h.traces().count("timer") +
         h.traces().count("Enter - ") +
         h.usb().log().size() + h.notify().log().size() + (h.endpoint() ? h.endpoint()->log().size() : 0);
}

// The rules and the handler table list the same codes, each once: a code added to one alone is caught.
TEST(LinkDispatcher, EveryRuledCodeHasOneHandler) {
  std::vector<std::uint32_t> ruled;
  for (const LinkCodeRule& rule : LinkCodeRules()) ruled.push_back(rule.code);
  EXPECT_EQ(EngineHarness::handledCodes(), ruled);
}

// A record whose handling throws is traced with its code and dropped; the engine goes on with the next.
TEST(LinkDispatcher, ThrowingHandlerIsTracedAndTheEngineGoesOn) {
  EngineHarness h;
  h.notify().refuseHostUpdates = true;
  h.postText(CALL_INTRUSION_ERROR, "10.0.0.7");
  h.postText(CALL_INTRUSION_IMPENDING_NO_TEXT, "10.0.0.8");  // no host update: its journal line is posted
  h.sync();
  EXPECT_EQ(h.traces().count(fmt::format("Failed    message LINK:\tType:{:08X}\tSize:9\thost update refused",
                                         CALL_INTRUSION_ERROR)),
            1u);
  ASSERT_EQ(h.windowRecords().size(), 1u);
  EXPECT_NE(h.windowRecords()[0].text().find("10.0.0.8"), std::string::npos);
}

// A record of the wrong size, or without data, never reaches its handler; the exact size does.
TEST(LinkDispatcher, ChecksTheExactSizeOfEveryFixedRecord) {
  FlagGuard testMode(g_bTerminalTestMode, 1);  // the timing marks then report themselves too
  FlagGuard startup(g_StartupComplete, 1);      // the unreachable signal sounds
  FlagGuard ready(g_UsbDevicesReady, 1);
  EngineHarness h;
  for (const FixedSize& c : kFixedSizes) {
    SCOPED_TRACE(fmt::format("code {:04X}", c.code));
    std::vector<std::byte> buffer(c.size + 1);
    h.clearRecords();
    h.usb().log().clear();
    h.notify().log().clear();
    h.endpoint()->log().clear();
    h.post(c.code, c.size - 1, buffer.data());
    h.post(c.code, c.size + 1, buffer.data());
    h.post(c.code, 0, nullptr);
    h.sync();
    EXPECT_EQ(h.traces().count(DropLine(c.code)), 3u);
    EXPECT_EQ(Effects(h), 0u);

    h.post(c.code, c.size, buffer.data());
    h.sync();
    h.sync();  // and what the handler posted to the link queue itself
    EXPECT_EQ(h.traces().count(DropLine(c.code)), 3u);
    if (!IsSilentWhenZero(c.code)) {
      EXPECT_GT(Effects(h), 0u);
    }
  }
}

TEST(LinkDispatcher, TextsNeedTheirTerminatingZero) {
  EngineHarness h;
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  h.post(INCOMING_QUEUE_ANSWER, sizeof unterminated, unterminated);
  h.post(PTT_DOWN, 0, nullptr);
  h.sync();
  EXPECT_EQ(h.traces().count(DropLine(INCOMING_QUEUE_ANSWER)), 1u);
  EXPECT_EQ(h.traces().count(DropLine(PTT_DOWN)), 1u);
  EXPECT_EQ(h.traces().count("request not handled"), 0u);

  INCOMING_CALL_PROPERTY_MSG offered{};
  copyText(offered.szToken, "ip$10.0.0.2/7");
  copyText(offered.szAddress, "10.0.0.2");
  h.endpoint()->addConnection("ip$10.0.0.2/7");
  h.postRecord(ENDPOINT_INCOMING_QUEUED, offered);
  h.postText(INCOMING_QUEUE_ANSWER, "ip$10.0.0.2/7");
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("AnswerCall ip$10.0.0.2/7"), 1u);
}

// Codes the engine does not handle, and records without data for codes that read none, are only traced.
TEST(LinkDispatcher, UnknownCodesAndDatalessCodes) {
  EngineHarness h;
  const std::uint32_t value = 7;
  h.post(CONNECTION_SOUND_DEVICE_FAILED, sizeof value, &value);
  h.post(INTERNAL_RECEIVE_MODE_CHANGED, 1, "");  // the intercom dialog sends an empty text
  h.sync();
  EXPECT_EQ(h.traces().count("Dropped message"), 0u);
  EXPECT_EQ(h.traces().count("request not handled"), 0u);
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{INTERNAL_RECEIVE_DEVICE_SET}));
}

// Three records queued before a single wake-up are all handled on it, in order.
TEST(LinkDispatcher, DrainsEveryRecordOnOneWakeUp) {
  EngineHarness h({.start = false});
  h.engine().CreateThread();
  for (const char* text : {"first", "second", "third"}) h.postText(INFO_MESSAGE_FORWARD, text);
  ASSERT_TRUE(platform::postThreadMessage(h.engine().ThreadId(), {QUEUE_WAKE_LINK, 0, 0}));
  h.engine().ResumeThread();

  ASSERT_TRUE(h.waitForWindowRecords(3));
  const auto records = h.windowRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text(), "first");
  EXPECT_EQ(records[1].text(), "second");
  EXPECT_EQ(records[2].text(), "third");
  EXPECT_TRUE(h.linkQueue().IsEmpty());
}

NAME_STATE_MSG Line(std::string_view name) {
  NAME_STATE_MSG record{};
  copyText(record.szName, name);
  return record;
}

// The free list keeps each line of another terminal once; either busy code removes it.
TEST(LinkDispatcher, KeepsTheFreeLinesOfOtherTerminals) {
  EngineHarness h;
  h.postRecord(EXTERNAL_LINE_FREE_HOST, Line("98"));
  h.postRecord(EXTERNAL_LINE_FREE_HOST, Line("98"));
  h.postRecord(EXTERNAL_LINE_FREE_HOST_2, Line("77"));
  h.sync();
  EXPECT_EQ(h.engine().FreeHostLines(), (std::vector<std::string>{"98", "77"}));

  h.postRecord(EXTERNAL_LINE_BUSY_HOST_2, Line("98"));
  h.postRecord(EXTERNAL_LINE_BUSY_HOST, Line("55"));
  h.sync();
  EXPECT_EQ(h.engine().FreeHostLines(), (std::vector<std::string>{"77"}));
}

// Ever new names announced free do not make the list grow without end: the oldest is forgotten first.
TEST(LinkDispatcher, TheFreeListIsBounded) {
  EngineHarness h;
  const std::size_t total = FreeNameList::kMaxNames + 2;
  for (std::size_t i = 0; i < total; ++i) h.postRecord(EXTERNAL_LINE_FREE_HOST, Line(fmt::format("line {}", i)));
  h.sync();
  const std::vector<std::string> names = h.engine().FreeHostLines();
  ASSERT_EQ(names.size(), FreeNameList::kMaxNames);
  EXPECT_EQ(names.front(), "line 2");
  EXPECT_EQ(names.back(), fmt::format("line {}", total - 1));
  h.postRecord(EXTERNAL_LINE_BUSY_HOST, Line("line 2"));
  h.postRecord(EXTERNAL_LINE_FREE_HOST, Line("line 0"));
  h.sync();
  EXPECT_EQ(h.engine().FreeHostLines().front(), "line 3");
  EXPECT_EQ(h.engine().FreeHostLines().back(), "line 0");
}

TEST(LinkDispatcher, PushToTalkOfADeviceWithoutStationsOnlyClicks) {
  EngineHarness h;
  LinkSoundSettings sounds = DefaultSoundSettings();
  sounds.EnableClickSoundFile = 1;
  h.engine().SetSoundSettings(sounds);
  h.postText(PTT_DOWN, "headset #1");
  h.sync();
  h.sync();  // the click the engine posted to itself
  EXPECT_TRUE(h.windowRecords().empty());
  EXPECT_EQ(Sounded(h, Tone::Click), 1u);
}

ADDRESS_MSG Device(std::string_view name) {
  ADDRESS_MSG record{};
  copyText(record.szAddress, name);
  return record;
}

// With button control off an attached device is journaled and re-evaluated for the station states, but
// the main window does not hear of it.
TEST(LinkDispatcher, DeviceAttachFollowsButtonControl) {
  for (const int buttonControl : {0, 1}) {
    SCOPED_TRACE(buttonControl);
    FlagGuard flag(g_ButtonControlEnable, buttonControl);
    EngineHarness h;
    h.markStartupDone();
    h.postRecord(USB_DEVICE_ATTACH, Device("radio control #1"));
    h.sync();
    const auto records = h.windowRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].code, INFO_MESSAGE);
    EXPECT_NE(records[0].text().find("Обнаружено подключение МС:\nradio control #1"), std::string::npos);
    const bool forwarded = std::any_of(records.begin(), records.end(),
                                       [](const PostedRecord& r) { return r.code == USB_DEVICE_ATTACH; });
    EXPECT_EQ(forwarded, buttonControl == 1);
    const bool checked = std::any_of(records.begin(), records.end(),
                                     [](const PostedRecord& r) { return r.code == TALK_DEVICE_PRESENT; });
    EXPECT_EQ(checked, buttonControl == 1);
    EXPECT_EQ(h.endpoint()->log().count("SetRadiostationState"), 1u);
  }
}

// A detached device is journalled either way; only with button control on are its calls cleared, the
// talk devices checked and the window told.
TEST(LinkDispatcher, DeviceDetachFollowsButtonControl) {
  for (const int buttonControl : {0, 1}) {
    SCOPED_TRACE(buttonControl);
    FlagGuard flag(g_ButtonControlEnable, buttonControl);
    EngineHarness h;
    h.markStartupDone();
    h.calls(CallSet::Established).Add("3*radio control #1@10.0.0.1", "ip$10.0.0.1:1720/3");
    h.postRecord(USB_DEVICE_DETACH, Device("radio control #1"));
    h.sync();
    const auto records = h.windowRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].code, INFO_MESSAGE);
    const bool forwarded = std::any_of(records.begin(), records.end(),
                                       [](const PostedRecord& r) { return r.code == USB_DEVICE_DETACH; });
    EXPECT_EQ(forwarded, buttonControl == 1);
    EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.1:1720/3"), buttonControl == 1 ? 1u : 0u);
    const bool checked = std::any_of(records.begin(), records.end(),
                                     [](const PostedRecord& r) { return r.code == TALK_DEVICE_PRESENT; });
    EXPECT_EQ(checked, buttonControl == 1);
    EXPECT_EQ(h.endpoint()->log().count("SetRadiostationState"), 1u);
  }
}

TEST(LinkDispatcher, SoundThreadStopReportsItsDeviceName) {
  EngineHarness h;
  h.postText(USB_SOUND_THREAD_STOPPED, "headset #2");  // the sound thread posts the bare name
  h.sync();
  const auto records = h.windowRecords();
  ASSERT_GE(records.size(), 2u);
  EXPECT_NE(records[0].text().find("Обнаружено отключение разгов. прибора:\nheadset #2"), std::string::npos);
  EXPECT_EQ(records[1].code, USB_SOUND_THREAD_STOPPED);
  EXPECT_EQ(records[1].data.size(), sizeof(ADDRESS_MSG));
  EXPECT_EQ(fieldText(records[1].as<ADDRESS_MSG>().szAddress), "headset #2");
}

TEST(LinkDispatcher, DialogAckKeepsTheWindowsTime) {
  EngineHarness h;
  const std::int32_t seconds = 1000;
  h.postRecord(DIALOG_ACK, seconds);
  h.sync();
  EXPECT_EQ(h.housekeeping().LastDialogAck(), 1000);
}

// Records the dispatcher only passes on, and the notices it adds to a handler's work.
TEST(LinkDispatcher, ForwardsToTheWindowAndTheMonitor) {
  struct Case {
    std::uint32_t code;
    std::uint32_t size;
    std::uint32_t windowCode;  // 0: none
    bool sameData;
  };
  const Case cases[] = {
      {INFO_MESSAGE_FORWARD, 6, INFO_MESSAGE, true},
      {PTT_PEDAL_CONFIG_ON, 144, PTT_PEDAL_CONFIG_ON, true},
      {LINE_RADIOSTATION_STATE, 160, RADIOSTATION_STATE, true},
      {GGS_LINE_STATE, 160, LINE_STATE_CHANGED, true},
      {LISTENING_MIXER_EVENT, 4, LISTENING_MIXER_STATE, true},
      {SQUELCH_ON, 152, RADIO_SQUELCH_ON, true},
      {SQUELCH_OFF, 152, RADIO_SQUELCH_OFF, true},
      {USB_STATISTIC, 4312, USB_STATISTIC, true},
      {RADIOSTATION_TRANSMIT_TIME, 160, RADIOSTATION_TRANSMIT_TIME, true},
      {USER_REVERSE_MUTE_ON, 0, REVERSE_MUTE_ON, false},
      {USER_RECORDING_OFF, 0, RECORDING_OFF, false},
      {USER_PLAY_RECORDED_FILE, 4, PLAY_RECORDED_FILE_ON, false},
      {FUNCTION_KEY_16_UP, 4, GUI_FUNCTION_KEY_16_UP, false},
  };
  EngineHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("code {:04X}", c.code));
    std::vector<std::byte> data(c.size, std::byte{0x20});
    h.clearRecords();
    h.post(c.code, c.size, c.size ? data.data() : nullptr);
    h.sync();
    h.sync();  // a playback without a recording posts its own stop, with its own notice
    const auto records = h.windowRecords();
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].code, c.windowCode);
    if (c.sameData) {
      EXPECT_EQ(records[0].data, data);
    }
  }

  const std::uint32_t buttonId = 0x80000010;
  h.clearRecords();
  h.postRecord(FUNCTION_KEY_16_DOWN, buttonId);
  h.sync();
  ASSERT_EQ(h.monitorRecords().size(), 1u);
  EXPECT_EQ(h.monitorRecords()[0].code, MONITOR_FUNCTION_KEY_16_DOWN);
  EXPECT_EQ(h.monitorRecords()[0].as<std::uint32_t>(), buttonId);
  EXPECT_EQ(h.windowCodes(), std::vector<std::uint32_t>{GUI_FUNCTION_KEY_16_DOWN});
}

// A conference call established by this terminal's own set-up makes it busy for the others.
TEST(LinkDispatcher, ConferenceBusyAnnouncesThisTerminalUnlessItAnswered) {
  EngineHarness h;
  CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  h.postRecord(ENDPOINT_ESTABLISHED_BUSY, record);
  record.callData.bAnsweringSide = 1;
  h.postRecord(ENDPOINT_ESTABLISHED_BUSY, record);
  h.sync();
  ASSERT_EQ(h.notifyRecords().size(), 1u);
  EXPECT_EQ(h.notifyRecords()[0].code, TERMINAL_BUSY);
  EXPECT_TRUE(h.notifyRecords()[0].data.empty());
  // Each call is filed with nothing offered, which the window hears as well.
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{CONFERENCE_MEMBER_JOINED, HOST_BUTTONS_REFRESH,
                                                         CONFERENCE_MEMBER_JOINED, HOST_BUTTONS_REFRESH}));
}

TEST(LinkDispatcher, JournalsUnitStates) {
  EngineHarness h;
  TERMINAL_STATE_MSG ggs{};
  copyText(ggs.szDevice, "ggs control #1");
  ggs.interfaceNumber = 2;
  h.postRecord(GGS_STATE_5, ggs);
  h.postRecord(GGS_STATE_2, ggs);
  LINE_STATUS_MSG line{};
  copyText(line.szDevice, "radio control #3");
  h.postRecord(LINE_STATE_2_DOWN, line);
  h.post(FOOT_PEDAL_DOWN);
  h.sync();
  const auto records = h.windowRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_NE(records[0].text().find("\nИнтерфейс №2 блока ГГС (ggs control #1) : НОРМА\n\n"), std::string::npos);
  EXPECT_NE(records[1].text().find("\nКонтроллер блока ГГС (ggs control #1) : ОТКАЗ\n\n"), std::string::npos);
  EXPECT_NE(records[2].text().find("\nМодуль определения качества сигнала блока ДОНС (radio control #3) : ОТКАЗ"),
            std::string::npos);
  EXPECT_NE(records[3].text().find("\nПодключена ножная тангента"), std::string::npos);
}

// A transferred call waits 500 ms on the timer thread; its expiry is handled on the link thread, and offers
// the call only when it is still there.
TEST(LinkDispatcher, TransferStartArmsTheTransferTimeout) {
  for (const bool clearedMeanwhile : {false, true}) {
    SCOPED_TRACE(clearedMeanwhile ? "cleared during the wait" : "still there");
    EngineHarness h;
    INCOMING_CALL_PROPERTY_MSG record{};
    copyText(record.szToken, "ip$10.0.0.2/9");
    copyText(record.szAddress, "10.0.0.2");
    h.endpoint()->addConnection("ip$10.0.0.2/9");
    h.postRecord(ENDPOINT_TRANSFER_START, record);
    h.sync();
    h.advance(499ms);
    EXPECT_EQ(h.traces().count("Enter - OnTransferTimeout"), 0u);
    EXPECT_TRUE(h.calls(CallSet::Incoming).IsEmpty());
    if (clearedMeanwhile) h.endpoint()->removeConnection("ip$10.0.0.2/9");
    h.advance(1ms);
    EXPECT_EQ(h.traces().count("Enter - OnTransferTimeout"), 1u);
    const std::size_t offered = clearedMeanwhile ? 0u : 1u;
    EXPECT_EQ(OfCode(h.windowRecords(), INCOMING_TRANSFER_TIMEOUT).size(), offered);
    EXPECT_EQ(static_cast<std::size_t>(h.calls(CallSet::Incoming).GetCount()), offered);
    h.advance(1000ms);
    EXPECT_EQ(h.traces().count("Enter - OnTransferTimeout"), 1u);
  }
}

// A queued call is filed and shown; only a call from outside this terminal's own channels is urgent.
TEST(LinkDispatcher, QueuedIncomingCall) {
  EngineHarness h;
  h.setHostAddress("10.0.0.5");
  INCOMING_CALL_PROPERTY_MSG record{};
  copyText(record.szAddress, "10.0.0.2");
  h.postRecord(ENDPOINT_INCOMING_QUEUED, record);  // no token: not filed
  copyText(record.szToken, "ip$10.0.0.2/9");
  h.postRecord(ENDPOINT_INCOMING_QUEUED, record);
  copyText(record.szToken, "ip$10.0.0.2/10");
  copyText(record.szAddress, "3*ggs control #1@10.0.0.5");
  h.postRecord(ENDPOINT_INCOMING_QUEUED, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{INCOMING_CALL_QUEUED, INCOMING_CALL_QUEUED}));
  EXPECT_EQ(Sounded(h, Tone::UrgentCall), 1u);
}

// The flush request goes on to the flusher, which writes the settings 5 s after taking it.
TEST(LinkDispatcher, ForwardsFlushRequestsToTheFlusher) {
  EngineHarness h;
  h.post(REGISTRY_FLUSH_REQUEST);
  h.sync();
  EXPECT_EQ(h.traces().count("save registry to disk"), 0u);
  // The flusher takes the request on its own thread; until it has, moving the clock fires nothing.
  bool flushed = false;
  for (int round = 0; round < 100 && !flushed; ++round) {
    h.advance(5000ms);
    flushed = h.waitForTrace("RegFlusherThread save registry to disk", 1, 100ms);
  }
  EXPECT_TRUE(flushed);
}

}  // namespace
}  // namespace engine::test
