// The control thread against a scripted device: commands by mode and group, the switch between modes, the
// sequence-gap count, line and terminal states, text events with their debounce, station levels, unplugging,
// and a thread without a device.
#include "usb/usb_control_thread.h"

#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "scripted_usb_driver.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace usb {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// An owned copy of one queue message, so that it can be examined after the message itself has been
// reused for the next one.
struct Record {
  std::uint32_t code;
  std::vector<std::uint8_t> data;
  // T has to be the record type that belongs to `code`; a payload of another size is reported as a
  // test failure.
  template <class T>
  const T& as() const {
    EXPECT_EQ(data.size(), sizeof(T));
    return *reinterpret_cast<const T*>(data.data());
  }
};

// A frame reduced to what the tests compare. Sequence numbers are left out, so an expected list
// need not know how many frames went before.
struct SentFrame {
  std::uint16_t id;
  std::vector<std::uint16_t> words;
  bool operator==(const SentFrame&) const = default;
};

// gtest finds this by argument-dependent lookup and prints frames with it when a comparison fails.
// The identifier is in hex and the words are in decimal: identifier 4099 with words 1 and 49
// prints as 0x1003 [ 1 49 ].
std::ostream& operator<<(std::ostream& out, const SentFrame& f) {
  out << std::hex << "0x" << f.id << std::dec << " [";
  for (auto w : f.words) out << ' ' << w;
  return out << " ]";
}

// Runs a real control thread on a scripted device. A test feeds it through device->Send and
// through the thread's own queue, then reads the results from the bytes written to the device and
// from the link and monitor queues. Delays pass only when the test advances the manual clock.
class ControlThreadTest : public ::testing::Test {
protected:
  void SetUp() override { platform::setSettingsStore(&store); }
  // The thread goes first, while the settings store and the queues and timers it was linked to are
  // still there.
  void TearDown() override {
    thread.reset();
    platform::setSettingsStore(nullptr);
  }

  void Start(std::uint32_t productId, const std::string& description) {
    // The vendor identifier fills the upper 16 bits and the product identifier the lower 16. A
    // second Start in one test puts a new device in the place of the old one.
    device = std::make_shared<usbtest::ScriptedDevice>(
        UsbDeviceInfo{(kOperatorVendorId << 16) | productId, "S1", description});
    driver.Add(device);
    auto opened = std::make_unique<CUsbDevice>(driver);
    ASSERT_TRUE(opened->OpenByDescription(description));
    // The opened device moves into the thread, which owns it from here on. linkReady is handed
    // over in the same call, so a test that needs it sets it before Start.
    thread = std::make_unique<CUsbControlThread>(std::move(opened),
                                                 ControlThreadLinks{&monitor, &link, nullptr, &timers, linkReady});
    thread->Resume();
    ASSERT_TRUE(thread->WaitInitialised(10s));
  }

  // Sends one frame as the device would; the thread reads it in one read.
  void SendFrame(const std::function<bool(CUsbMessage&, USB_SEQUENCE_COUNTERS&)>& build) {
    // The builder numbers the frame from deviceCounters, which all frames of a test share, so
    // sequence numbers run on from one call to the next.
    CUsbMessage frame;
    ASSERT_TRUE(build(frame, deviceCounters));
    device->Send(frame.bytes().data(), frame.size());
  }
  // A device that starts sending frames is read as text until a block without "#" is followed by one
  // without "*"; those two blocks are lost, as they are to the real thread.
  void MakeBinary() {
    // The block holds neither "#" nor "*", so the same bytes serve for both steps: the first copy
    // lacks the "#" and the second lacks the "*".
    const std::string noHash(14, '\x01');
    device->Send(noHash);
    device->Send(noHash);
    // A frame sent before the switch would still be read as text, so the helper returns only when
    // binary mode is on.
    ASSERT_TRUE(waitUntil([&] { return thread->IsBinaryMode(); }));
  }
  // Posts a press or release to the thread's queue and returns without waiting for it. A code
  // other than USB_CHANNEL_PRESS is marked as a release. The name selects the device: a thread
  // ignores a command that carries another name.
  void PostCommand(std::uint32_t code, int channel, const std::string& name) {
    foundation::INTERFACE_CHANNEL_MSG command{};
    command.event = code == foundation::USB_CHANNEL_PRESS ? kCommandPress : kCommandRelease;
    command.channel = static_cast<std::uint32_t>(channel);
    foundation::copyText(command.szDevice, name);
    thread->GetQueue().Post(code, sizeof command, &command);
  }

  // Decodes everything written since the last clearWritten through a fresh queue, so repeated
  // calls give the whole list again, not just the new frames. Text commands in the same output do
  // not show up as frames, which the start command test relies on.
  std::vector<SentFrame> Frames() {
    CUsbQueueEx queue("test", 65535);
    const auto bytes = device->written();
    queue.Write(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<SentFrame> frames;
    while (auto frame = queue.ReadMessage()) {
      SentFrame f{frame->GetId(), {}};
      // The length is in bytes and a word takes two, so a payload of 4 bytes gives 2 words.
      for (std::size_t i = 0; i < frame->GetLength() / 2; ++i) f.words.push_back(frame->GetWord(i));
      frames.push_back(f);
    }
    return frames;
  }
  std::string Written() {
    const auto bytes = device->written();
    return std::string(bytes.begin(), bytes.end());
  }
  // Waits for at least `count` frames. The tests then compare the full list, so that a surplus
  // frame already written is noticed too.
  bool WaitFrames(std::size_t count) {
    return waitUntil([&] { return Frames().size() >= count; });
  }

  // Empties the queue without waiting and keeps the order. A message without data becomes a record
  // with an empty vector.
  static std::vector<Record> Take(foundation::Queue& queue) {
    std::vector<Record> records;
    foundation::LINK_MSG msg;
    while (queue.Get(msg)) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(msg.data.get());
      records.push_back({msg.code, std::vector<std::uint8_t>(p, p + msg.size)});
    }
    return records;
  }
  // Waits until the link queue holds a record of `code`; returns everything taken up to then.
  std::vector<Record> TakeLinkUntil(std::uint32_t code) {
    // Only the last record of each round is tested, so `code` has to be the final record the test
    // expects; one followed by others in the same round does not end the wait. When the time runs
    // out, whatever came is returned and the caller's comparison fails.
    std::vector<Record> taken;
    waitUntil([&] {
      for (auto& r : Take(link)) taken.push_back(std::move(r));
      return !taken.empty() && taken.back().code == code;
    });
    return taken;
  }
  // Waits until `count` records have been taken from the link queue.
  std::vector<Record> TakeLinkCount(std::size_t count) {
    // Each round drains the queue, so more than `count` records can come back. Comparing the whole
    // code list shows such a surplus.
    std::vector<Record> taken;
    waitUntil([&] {
      for (auto& r : Take(link)) taken.push_back(std::move(r));
      return taken.size() >= count;
    });
    return taken;
  }
  static std::vector<std::uint32_t> Codes(const std::vector<Record>& records) {
    std::vector<std::uint32_t> codes;
    for (const auto& r : records) codes.push_back(r.code);
    return codes;
  }

  // Members are destroyed in reverse order, so the thread, declared last, goes before the timers,
  // queues and driver it uses, and the timer service goes before its clock.
  platform::ConfigStore store;
  usbtest::ScriptedUsbDriver driver;
  std::shared_ptr<usbtest::ScriptedDevice> device;
  USB_SEQUENCE_COUNTERS deviceCounters;
  foundation::Queue link;
  foundation::Queue monitor;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  // Left empty by most tests, in which case reports go to the link queue at once.
  std::function<bool()> linkReady;
  std::unique_ptr<CUsbControlThread> thread;
};

TEST_F(ControlThreadTest, StartCommandGoesOutInBothFormsAndPttUnitsGetNone) {
  Start(kRadioControlUnit, "Radio Control");
  // The name is held in lower case, and commands and reports use that form.
  EXPECT_EQ(thread->GetDeviceName(), "radio control");
  // At the start the thread does not yet know the device's mode, so the output holds the text
  // command, twice in a row, as well as one binary frame.
  ASSERT_TRUE(waitUntil([&] { return Written().find("@Break to #17    *@Break to #17    *") != std::string::npos; }));
  EXPECT_EQ(Frames(), (std::vector<SentFrame>{{msgid::DEVICE_COMMAND_17, {}}}));
  thread.reset();

  device->clearWritten();
  Start(kPttPedalUnit, "Pedal");
  // A pedal unit writes nothing for this press. The LINE_FLAGS frame awaited below is the sign
  // that the thread has been at work, so a start command or a press frame would stand beside it in
  // the list.
  PostCommand(foundation::USB_CHANNEL_PRESS, 5, "pedal");
  clock.advance(CUsbControlThread::kVoterInitDelay);  // LINE_FLAGS goes to every control device
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_EQ(Frames(), (std::vector<SentFrame>{{msgid::LINE_FLAGS, {0, 0, 0}}}));
}

TEST_F(ControlThreadTest, ChannelCommandsByGroupInBinaryMode) {
  Start(kRadioControlUnit, "radio control");
  MakeBinary();
  device->clearWritten();
  // The frame carries the station within its group, not the channel number: 12 - 10 = 2 in group
  // 3, 28 - 27 = 1 in group 4, 6 - 5 = 1 in group 2, and 3 as it is in group 1.
  PostCommand(foundation::USB_CHANNEL_PRESS, 12, "radio control");    // group 3, station 2
  PostCommand(foundation::USB_CHANNEL_PRESS, 28, "radio control");    // group 4, station 1
  PostCommand(foundation::USB_CHANNEL_PRESS, 16, "radio control");    // no group: nothing
  PostCommand(foundation::USB_CHANNEL_PRESS, 12, "radio control #2");  // another device: nothing
  PostCommand(foundation::USB_CHANNEL_RELEASE, 6, "radio control");   // group 2, station 1
  PostCommand(foundation::USB_CHANNEL_RELEASE, 3, "radio control");   // group 1, station 3
  // The two ignored commands were queued before the last two accepted ones, so anything written
  // for them would already be in the list once four frames are there.
  ASSERT_TRUE(WaitFrames(4));
  EXPECT_EQ(Frames(), (std::vector<SentFrame>{{msgid::GROUP3_CHANNEL_PRESS, {2}},
                                              {msgid::GROUP4_CHANNEL_PRESS, {1}},
                                              {msgid::GROUP2_CHANNEL_RELEASE, {1}},
                                              {msgid::GROUP1_CHANNEL_RELEASE, {3}}}));
}

TEST_F(ControlThreadTest, TextCommandsAndThePressedChannelHoldsBackItsFreeText) {
  Start(kLineControlUnit, "Line Unit");
  ASSERT_TRUE(waitUntil([&] { return Written().find("@Break to #17    *@Break to #17    *") != std::string::npos; }));
  device->clearWritten();
  // In text form the channel number itself is sent, padded to two digits: 5 becomes 05, while 123
  // keeps its three digits.
  PostCommand(foundation::USB_CHANNEL_PRESS, 5, "line unit");
  PostCommand(foundation::USB_CHANNEL_RELEASE, 123, "line unit");
  ASSERT_TRUE(waitUntil([&] { return Written() == "@ Call to   #05  *@Break to #123    *"; })) << Written();

  // Channel 5 is still pressed, since the release above was for 123, so its free text is dropped.
  // The free text of channel 3 passes. Had the first one passed as well, it would stand ahead of
  // the incoming call in the list.
  device->Send("# FREE_from #05  *# Call from #03  *# FREE_from #03  *");
  const auto records = TakeLinkUntil(foundation::INTERFACE_LINE_FREE);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{foundation::INTERFACE_LINE_INCOMING,
                                                        foundation::INTERFACE_LINE_FREE}));
  EXPECT_EQ(records[1].as<foundation::INTERFACE_CHANNEL_MSG>().channel, 3u);
  EXPECT_EQ(foundation::fieldText(records[1].as<foundation::INTERFACE_CHANNEL_MSG>().szDevice), "line unit");
}

// Each junk block of 16 bytes is one fruitless decode; the mode shows in the form of the next command.
TEST_F(ControlThreadTest, FallsBackToTextAfterMoreThanAHundredFruitlessDecodes) {
  Start(kRadioControlUnit, "radio control");
  MakeBinary();
  const std::vector<std::uint8_t> junk(16, 0x11);
  // Exactly the permitted number of fruitless decodes, so the next command must still go out as a
  // binary frame.
  for (int i = 0; i < CUsbControlThread::kMaxFruitlessDecodes; ++i) device->Send(junk.data(), junk.size());
  ASSERT_TRUE(waitUntil([&] { return device->pendingBlocks() == 0; }));
  device->clearWritten();
  PostCommand(foundation::USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_TRUE(thread->IsBinaryMode());

  // One block more exceeds the limit. The command sent in between has not set the count back,
  // otherwise a single block could not cause the switch.
  device->Send(junk.data(), junk.size());
  ASSERT_TRUE(waitUntil([&] { return device->pendingBlocks() == 0; }));
  device->clearWritten();
  PostCommand(foundation::USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(waitUntil([&] { return Written() == "@ Call to   #12  *"; })) << Written();
  EXPECT_FALSE(thread->IsBinaryMode());
}

TEST_F(ControlThreadTest, SequenceGapsCountTheWholeDifference) {
  std::mutex mutex;
  std::vector<std::string> skipped;
  const int level = platform::trace::level();
  platform::trace::setLevel(5);
  // The capture is called from the control thread, hence the mutex. Only the part from "Skipped
  // packet:" on is kept, so the comparison does not depend on what the trace puts before it.
  platform::trace::setCapture([&](int, std::string_view line) {
    if (line.find("Skipped packet:") != std::string_view::npos) {
      std::lock_guard lock(mutex);
      skipped.emplace_back(line.substr(line.find("Skipped packet:")));
    }
  });
  Start(kRadioControlUnit, "radio control");
  MakeBinary();
  // Setting the counter before each frame lets the test choose the jump between two frames of the
  // same identifier.
  const auto ptt = [&](std::uint32_t sequence) {
    deviceCounters.SetSent(msgid::PTT_STATE, sequence);
    SendFrame([](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakePttState(false, s); });
  };
  ptt(5);
  ptt(8);  // 5 -> 8 adds 3
  ptt(9);  // no gap
  ptt(6);  // older: taken as the new last
  deviceCounters.SetSent(msgid::LINE_KEY_PRESS, 7);  // first frame of an identifier: last 0, never a gap
  SendFrame([](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeLineKey(true, 0, false, s); });
  ptt(10);  // 6 -> 10 adds 4
  const bool seen = waitUntil([&] {
    std::lock_guard lock(mutex);
    return skipped.size() >= 2;
  });
  // The capture refers to locals of this test, so it is removed before an ASSERT can leave the
  // function.
  platform::trace::setCapture(nullptr);
  platform::trace::setLevel(level);
  ASSERT_TRUE(seen);
  // The count is a running total of differences: 8 - 5 = 3 first, then 3 + (10 - 6) = 7. The step
  // back from 9 to 6 adds nothing but makes 6 the base of the next difference. 4099 is the decimal
  // form of 0x1003.
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped packet: ID=4099 Count=3", "Skipped packet: ID=4099 Count=7"}));
}

TEST_F(ControlThreadTest, LineStatesReportChangesOnly) {
  using namespace foundation;
  Start(kRadioControlUnit, "radio control");
  // 0xFFFF stands for a state that no frame has reported yet, so the first frame counts as a
  // change in every word.
  EXPECT_EQ(thread->GetLineState(1), 0xFFFFu);
  MakeBinary();
  const auto lineState = [&](std::array<std::uint16_t, 11> words) {
    SendFrame([words](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeLineState(words, s); });
  };
  // A levels frame serves as an end mark: frames are handled in order, so when its record arrives,
  // all records of the line state frame before it have been posted.
  const auto levels = [&] {
    const std::array<float, 8> values{1, 2, 3, 4, 5, 6, 7, 8};
    SendFrame([values](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeDeviceInfo(values, s); });
  };

  lineState({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
  levels();
  auto records = TakeLinkUntil(BSS_DEVICE_LEVELS);
  std::vector<std::uint32_t> expected{LINE_STATE_1_UP, LINE_STATE_2_UP, LINE_STATE_3_UP};
  for (int line = 0; line < 8; ++line) {
    expected.push_back(LINE_RADIOSTATION_UP);
    expected.push_back(LINE_RADIOSTATION_STATE);
  }
  expected.push_back(BSS_DEVICE_LEVELS);
  ASSERT_EQ(Codes(records), expected);
  EXPECT_EQ(records[4].as<NAME_STATE_MSG>().state, 0);
  EXPECT_EQ(records[3].as<LINE_STATUS_MSG>().index, 1u);
  EXPECT_EQ(records.back().as<BSS_RESULT_MSG>().levels[7], 8.0f);
  EXPECT_EQ(Take(monitor).size(), 11u);

  lineState({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});  // a repeat reports nothing
  levels();
  EXPECT_EQ(Codes(TakeLinkUntil(BSS_DEVICE_LEVELS)), (std::vector<std::uint32_t>{BSS_DEVICE_LEVELS}));

  lineState({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0});  // word 10 failed: every line again, state byte 6
  // One report for word 10 and two for each of the 8 lines make 1 + 2 * 8 = 17. The lines still
  // count as up, because their own words are still 3; only the state byte changes.
  records = TakeLinkCount(17);
  ASSERT_EQ(records.size(), 17u);
  EXPECT_EQ(records[0].code, LINE_STATE_3_DOWN);
  for (int line = 0; line < 8; ++line) {
    EXPECT_EQ(records[1 + 2 * line].code, LINE_RADIOSTATION_UP);
    EXPECT_EQ(records[2 + 2 * line].as<NAME_STATE_MSG>().state, 6);
  }

  lineState({3, 3, 0, 3, 3, 3, 3, 3, 0, 3, 0});  // line 3 and word 8 failed: line 3 state byte 1 | 6
  records = TakeLinkUntil(LINE_RADIOSTATION_STATE);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{LINE_STATE_1_DOWN, LINE_RADIOSTATION_DOWN,
                                                        LINE_RADIOSTATION_STATE}));
  EXPECT_EQ(records[2].as<NAME_STATE_MSG>().state, 7);
  EXPECT_EQ(thread->GetLineState(3), 0u);
  EXPECT_EQ(thread->GetLineStateWord8(), 0u);
  EXPECT_EQ(thread->GetLineStateWord10(), 0u);
  // Lines run from 1 to 8; another number is answered with 0, the same value as a failed line.
  EXPECT_EQ(thread->GetLineState(9), 0u);
}

TEST_F(ControlThreadTest, TerminalStatesInBothFormsWaitForTheLinkThread) {
  using namespace foundation;
  bool ready = false;
  linkReady = [&] { return ready; };
  Start(kGgsTerminal, "ggs terminal");
  const auto ggs = [&](std::array<std::uint16_t, 6> words) {
    SendFrame([words](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGgsTermState(words, s); });
  };
  MakeBinary();
  ggs({3, 3, 3, 3, 3, 3});
  PostCommand(foundation::USB_CHANNEL_PRESS, 5, "ggs terminal");  // a barrier: the frame is read before it
  ASSERT_TRUE(waitUntil([&] { return thread->GetQueue().IsEmpty(); }));
  // The frame was dropped, not stored for later: the state is still unknown. That is why the same
  // words, sent again below, count as changes.
  EXPECT_EQ(thread->GetTerminalState(1), 0xFFFFu);
  EXPECT_TRUE(Take(link).empty());

  ready = true;
  ggs({3, 3, 3, 3, 3, 3});
  auto records = TakeLinkCount(6);
  // The two words after the four interfaces are reported first, as GGS_STATE_1 and GGS_STATE_3,
  // then interfaces 1 to 4 in turn.
  EXPECT_EQ(Codes(records), (std::vector<std::uint32_t>{GGS_STATE_1, GGS_STATE_3, GGS_STATE_5, GGS_STATE_5,
                                                        GGS_STATE_5, GGS_STATE_5}));
  EXPECT_EQ(records[5].as<TERMINAL_STATE_MSG>().interfaceNumber, 4u);

  ggs({3, 3, 3, 3, 3, 0});  // only word 5: its report, then every interface again
  records = TakeLinkCount(5);
  EXPECT_EQ(Codes(records), (std::vector<std::uint32_t>{GGS_STATE_4, GGS_STATE_5, GGS_STATE_5, GGS_STATE_5,
                                                        GGS_STATE_5}));
  EXPECT_EQ(thread->GetTerminalStateWord5(), 0u);
  // Interfaces run from 1 to 4, and a number beyond them is answered with 0.
  EXPECT_EQ(thread->GetTerminalState(5), 0u);
}

TEST_F(ControlThreadTest, TerminalStateTextReportsOnlyTheInterfacesThatChanged) {
  using namespace foundation;
  Start(kGgsTerminal, "ggs terminal");
  device->Send("#Stat#3,3,3,3,3,3*");
  auto records = TakeLinkCount(6);
  EXPECT_EQ(Codes(records), (std::vector<std::uint32_t>{GGS_STATE_1, GGS_STATE_3, GGS_STATE_5, GGS_STATE_5,
                                                        GGS_STATE_5, GGS_STATE_5}));
  device->Send("#Stat#3,3,0,3,3,3*");  // the third value is interface 4
  // A changed interface brings its own report only, without the repeat of all four that a change
  // in word 5 causes in the test above.
  records = TakeLinkUntil(GGS_STATE_6);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{GGS_STATE_6}));
  EXPECT_EQ(records[0].as<TERMINAL_STATE_MSG>().interfaceNumber, 4u);
  EXPECT_EQ(thread->GetTerminalState(4), 0u);
  EXPECT_EQ(thread->GetTerminalState(3), 3u);
}

TEST_F(ControlThreadTest, BusyAndFreeTextsAreDebouncedPerChannel) {
  using namespace foundation;
  Start(kRadioControlUnit, "radio control");
  device->Send("# BUSY_from #05  *");
  device->Send("# BUSY_from #05  *# BUSY_from #17  *# BUSY_from #28  *");  // within 100 ms; 17 and 28 never
  // The clock has not moved since the busy text, yet this report passes: the debounce drops a
  // repeated event of a channel, not the opposite one.
  device->Send("# FREE_from #05  *");
  auto records = TakeLinkUntil(INTERFACE_RADIOSTATION_FREE_EVENT);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{INTERFACE_RADIOSTATION_BUSY_EVENT,
                                                        INTERFACE_RADIOSTATION_FREE_EVENT}));
  EXPECT_EQ(records[0].as<INTERFACE_CHANNEL_MSG>().channel, 5u);

  // The busy text of channel 5 may be reported again only when the debounce time has gone by.
  clock.advance(CUsbControlThread::kDebounce + 1ms);
  timers.settle();
  device->Send("# BUSY_fr");  // one message over two reads
  // Waiting until the first half has been read makes sure that the message really arrives in two
  // reads and has to be put together.
  ASSERT_TRUE(waitUntil([&] { return device->pendingBlocks() == 0; }));
  device->Send("om #05  *# Call from #03*");
  records = TakeLinkUntil(INTERFACE_LINE_INCOMING);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{INTERFACE_RADIOSTATION_BUSY_EVENT, INTERFACE_LINE_INCOMING}));
}

TEST_F(ControlThreadTest, PttUnitTextsBecomePedalAndPttEvents) {
  using namespace foundation;
  Start(kPttPedalUnit, "PTT Key");
  // On a PTT unit the busy text of channel 1 means the pedal and the call text means the key.
  device->Send("# BUSY_from #01*# Call from #01*");
  const auto records = TakeLinkUntil(PTT_DOWN);
  ASSERT_EQ(Codes(records), (std::vector<std::uint32_t>{FOOT_PEDAL_DOWN, PTT_DOWN}));
  EXPECT_TRUE(records[0].data.empty());
  // The payload is the device name with its closing zero: 7 characters and 1 make the 8 bytes
  // compared here.
  EXPECT_EQ(std::string(records[1].data.begin(), records[1].data.end()), std::string("ptt key", 8));
}

TEST_F(ControlThreadTest, StationLevelsAndSettingsOnTheirScales) {
  using namespace foundation;
  // Station "A" sits on channel 11 of this device, which is station 1 of its group, so the frames
  // for it below carry 1 as their first word.
  store.setString("Radiostations", "A", "");
  store.setString("RadiostationsControl\\A", "Control", "11*radio control");
  store.setString("RadiostationsControl\\A", "TransmitVolume", "3.0");
  store.setString("RadiostationsControl\\A", "SelfListeningVolume", "0.1");
  Start(kRadioControlUnit, "radio control");
  const auto volume = [&](int channel, double level) {
    RADIOSTATION_VOLUME_MSG record{};
    record.kind = 5;
    record.channel = static_cast<std::uint32_t>(channel);
    copyText(record.szDevice, "radio control");
    record.level = level;
    thread->GetQueue().Post(USB_RADIOSTATION_VOLUME, sizeof record, &record);
  };
  volume(1, 1.0);  // text mode first
  // The output also holds the start command, so the text is searched for instead of compared
  // whole.
  ASSERT_TRUE(waitUntil([&] { return Written().find("@Volume   #01#49 *") != std::string::npos; })) << Written();

  MakeBinary();
  device->clearWritten();
  volume(1, 1.0);   // 50 -> 49
  volume(2, 0.02);  // 1 stays 1
  // The payload is the station name with its closing zero, 2 bytes. The thread then sends the
  // levels stored for that station; no receive level is stored, so 1.0 applies.
  thread->GetQueue().Post(USB_SET_VOLUME, 2, "A");
  // Two frames from the single volume records and four from the station's settings.
  ASSERT_TRUE(WaitFrames(6));
  EXPECT_EQ(Frames(), (std::vector<SentFrame>{{msgid::GROUP1_CHANNEL_VOLUME, {1, 49}},
                                              {msgid::GROUP1_CHANNEL_VOLUME, {2, 1}},
                                              {msgid::GROUP1_CHANNEL_VOLUME, {1, 49}},   // receive 1.0
                                              {msgid::GROUP2_CHANNEL_VOLUME, {1, 97}},   // transmit 3.0 capped
                                              {msgid::GROUP4_CHANNEL_VOLUME, {1, 51}},   // self-listening 0.1
                                              {msgid::GROUP4_CHANNEL_RELEASE, {1}}}));  // self-listening off
}

TEST_F(ControlThreadTest, VotingChangesGiveOneLineFlagsFrameAfterTheLast) {
  using namespace foundation;
  Start(kRadioControlUnit, "radio control");
  MakeBinary();
  device->clearWritten();
  const auto vote = [&](std::uint32_t kind, int channel) {
    BSS_COMMAND_MSG record{};
    record.kind = kind;
    record.channel = static_cast<std::uint32_t>(channel);
    thread->GetQueue().Post(USB_STATION_VOTING, sizeof record, &record);
  };
  // Each voting station sets one bit in the first word: station 1 gives 0x01 and station 3 gives
  // 0x04, together 0x05.
  vote(6, 11);  // station 1
  vote(6, 13);  // station 3
  PostCommand(USB_CHANNEL_PRESS, 12, "radio control");  // a barrier: the votes are handled before it
  ASSERT_TRUE(WaitFrames(1));
  // The barrier's frame has been seen, so both votes have set their delay by now. Advancing sooner
  // could let the time pass before the votes were handled.
  clock.advance(CUsbControlThread::kVoterInitDelay);
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_EQ(Frames().back(), (SentFrame{msgid::LINE_FLAGS, {0x05, 0, 0}}));
}

TEST_F(ControlThreadTest, UnplugEndsTheThreadWithADetachReport) {
  Start(kLineControlUnit, "line unit");
  EXPECT_TRUE(thread->IsDeviceAlive());
  device->Unplug();
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  EXPECT_FALSE(thread->IsDeviceAlive());
  Record detach{};
  // The queue also holds other reports, so only the detach record is picked out. It is read once
  // without waiting, so it has to be posted before the thread counts as terminated.
  for (auto& r : Take(monitor))
    if (r.code == foundation::USB_DEVICE_DETACH) detach = r;
  ASSERT_EQ(detach.code, foundation::USB_DEVICE_DETACH);
  EXPECT_EQ(foundation::fieldText(detach.as<foundation::ADDRESS_MSG>().szAddress), "line unit");
}

TEST_F(ControlThreadTest, ThreadWithoutADeviceIsNotAliveAndEndsWithADetachReport) {
  // Made from the links alone, without a device. The thread can still be resumed; it then ends by
  // itself and reports the detach like an unplugged one.
  thread = std::make_unique<CUsbControlThread>(ControlThreadLinks{&monitor, &link, nullptr, &timers, linkReady});
  EXPECT_FALSE(thread->IsDeviceAlive());
  EXPECT_EQ(thread->GetDeviceName(), "");
  thread->Resume();
  ASSERT_TRUE(waitUntil([&] { return thread->IsTerminated(); }));
  const auto codes = Codes(Take(monitor));
  EXPECT_NE(std::find(codes.begin(), codes.end(), foundation::USB_DEVICE_DETACH), codes.end());
}

// The levels go out and the attach report is posted when the init delay ends, not before.
TEST_F(ControlThreadTest, InitDelayAppliesLevelsAndReportsTheAttachAtTwoSeconds) {
  store.setString("Radiostations", "A", "");
  store.setString("RadiostationsControl\\A", "Control", "11*radio control");
  Start(kRadioControlUnit, "radio control");
  // Every call empties the monitor queue, so it answers for the messages that came since the last
  // call.
  const auto attached = [&] {
    for (const auto& r : Take(monitor))
      if (r.code == foundation::USB_DEVICE_ATTACH) return true;
    return false;
  };
  clock.advance(CUsbControlThread::kInitDelay - 1ms);
  timers.settle();
  PostCommand(foundation::USB_CHANNEL_PRESS, 12, "radio control");  // a barrier: the thread has looked
  ASSERT_TRUE(waitUntil([&] { return Written().find("#12") != std::string::npos; }));
  EXPECT_FALSE(attached());
  EXPECT_EQ(Written().find("@Volume"), std::string::npos);
  clock.advance(1ms);
  timers.settle();
  EXPECT_TRUE(waitUntil(attached));
  // Checked without another wait: the level has to be written before the attach report is posted.
  EXPECT_NE(Written().find("@Volume   #01#"), std::string::npos) << Written();
}

// Two voting changes 100 ms apart: one LINE_FLAGS frame, 500 ms after the second.
TEST_F(ControlThreadTest, VotingChangesAHundredMillisecondsApartGiveOneLineFlagsAfterTheSecond) {
  using namespace foundation;
  Start(kRadioControlUnit, "radio control");
  MakeBinary();
  // The start-up frame is let out and cleared first, so that the LINE_FLAGS frames counted below
  // come from the votes alone.
  clock.advance(CUsbControlThread::kVoterInitDelay);  // the start-up LINE_FLAGS
  timers.settle();
  ASSERT_TRUE(waitUntil([&] { return !Frames().empty() && Frames().back().id == msgid::LINE_FLAGS; }));
  device->clearWritten();
  const auto vote = [&](int channel) {
    BSS_COMMAND_MSG record{};
    record.kind = 6;
    record.channel = static_cast<std::uint32_t>(channel);
    thread->GetQueue().Post(USB_STATION_VOTING, sizeof record, &record);
  };
  const auto lineFlags = [&] {
    const auto frames = Frames();
    return std::count_if(frames.begin(), frames.end(), [](const SentFrame& f) { return f.id == msgid::LINE_FLAGS; });
  };
  vote(11);
  PostCommand(USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(WaitFrames(1));
  clock.advance(100ms);
  timers.settle();
  vote(13);
  PostCommand(USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(WaitFrames(2));
  // This is 100 + 499 = 599 ms after the first vote and 499 ms after the second. No frame yet
  // shows that the second vote started the delay anew.
  clock.advance(CUsbControlThread::kVoterInitDelay - 1ms);
  timers.settle();
  PostCommand(USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_EQ(lineFlags(), 0);
  clock.advance(1ms);
  timers.settle();
  ASSERT_TRUE(waitUntil([&] { return lineFlags() == 1; }));
  // Another full delay must bring no second frame. The total of 5 is the four barrier presses and
  // the one LINE_FLAGS frame.
  clock.advance(CUsbControlThread::kVoterInitDelay);
  timers.settle();
  PostCommand(USB_CHANNEL_PRESS, 12, "radio control");
  ASSERT_TRUE(WaitFrames(5));
  EXPECT_EQ(lineFlags(), 1);
  const auto frames = Frames();
  EXPECT_NE(std::find(frames.begin(), frames.end(), SentFrame{msgid::LINE_FLAGS, {0x05, 0, 0}}), frames.end());
}

// Every second the whole statistics record goes to the link thread.
TEST_F(ControlThreadTest, StatisticsRecordIsPostedEverySecond) {
  Start(kLineControlUnit, "line unit");
  // Clears whatever the start has posted, so that the wait below sees a record made after the
  // clock moved.
  Take(link);
  clock.advance(CUsbControlThread::kStatisticPeriod);
  timers.settle();
  const auto records = TakeLinkUntil(foundation::USB_STATISTIC);
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(records.back().data.size(), sizeof(foundation::USB_STATISTIC_MSG));
  const auto& statistic = records.back().as<foundation::USB_STATISTIC_MSG>();
  EXPECT_EQ(foundation::fieldText(statistic.szDevice), "line unit");
  EXPECT_EQ(statistic.tickInterval, 1000u);
  EXPECT_NE(statistic.averageStart, 0);
}

}  // namespace
}  // namespace usb
