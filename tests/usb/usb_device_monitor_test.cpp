// The device monitor against scripted devices: readiness on the first tick, set-up mode, reports passed on after the
// device is dropped, the attach list with state words, and the sound-device lists.
#include "usb/usb_device_monitor.h"

#include "usb/usb_control_channel.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "scripted_usb_driver.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace usb {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Runs the real monitor thread against scripted devices. Messages go in through `input`, and the
// monitor passes reports on to `link`. Its own timers hang on a manual clock, so a scan happens
// when a test posts a tick.
class DeviceMonitorTest : public ::testing::Test {
protected:
  // The readiness and set-up flags are globals of the process, so they are cleared before and
  // after each test to keep one test from deciding another.
  void SetUp() override {
    platform::setSettingsStore(&store);
    foundation::g_UsbDevicesReady = 0;
    foundation::g_SetupMode = 0;
  }
  void TearDown() override {
    // The monitor and the device threads it holds end before the flags are cleared and the
    // settings store is taken away.
    monitor.reset();
    foundation::g_UsbDevicesReady = 0;
    foundation::g_SetupMode = 0;
    platform::setSettingsStore(nullptr);
  }

  // Adds a device to the driver under a serial number of its own: "S1", "S2" and so on. The
  // monitor does not know of it until it scans on a tick. The device is returned so that a test
  // can send through it or unplug it.
  std::shared_ptr<usbtest::ScriptedDevice> Plug(std::uint32_t productId, const std::string& description,
                                                std::uint32_t vendorId = kOperatorVendorId) {
    auto device = std::make_shared<usbtest::ScriptedDevice>(
        UsbDeviceInfo{(vendorId << 16) | productId, "S" + std::to_string(++serial), description});
    driver.Add(device);
    return device;
  }
  void StartMonitor() {
    // The plain factory makes no sound threads, so in this fixture only control units get a
    // thread.
    monitor = std::make_unique<CUsbDeviceMonitor>(driver, factory, &input, MonitorLinks{&link, nullptr, &timers, {}, {}});
    monitor->Resume();
    ASSERT_TRUE(monitor->WaitInitialised(10s));
  }
  void Tick() {
    // The count is read before the tick is posted. Read afterwards, it could already include the
    // tick, and the wait would look for one message too many.
    const auto before = monitor->GetProcessedCount();
    input.Post(foundation::USB_MONITOR_TICK);
    ASSERT_TRUE(waitUntil([&] { return monitor->GetProcessedCount() > before; }));
  }
  // Entries count from 0, so a list with DevicesAmount 2 has Device0 and Device1.
  std::string Entry(int i) { return store.getString(kAttachListSection, "Device" + std::to_string(i)); }

  // The monitor is declared last and therefore destroyed first, before the driver, queues and
  // timers it was given.
  platform::ConfigStore store;
  usbtest::ScriptedUsbDriver driver;
  DeviceThreadFactory factory;
  foundation::Queue input;
  foundation::Queue link;
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  int serial = 0;
  std::unique_ptr<CUsbDeviceMonitor> monitor;
};

// The older control channel borrows the device the monitor opened under a description.
TEST_F(DeviceMonitorTest, ControlChannelWorksTheMonitorsDeviceByDescription) {
  auto headset = Plug(0x8009, "Headset #1");  // a sound device: no thread of its own reads it here
  StartMonitor();
  Tick();
  CUsbControlChannel missing("No Such Device", *monitor);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.IsDead());

  CUsbControlChannel channel(*monitor);
  // The description is matched without regard to case or to blanks around it.
  ASSERT_TRUE(channel.Open("  HEADSET #1 "));
  const std::uint8_t out[] = {1, 2, 3};
  EXPECT_TRUE(channel.Write(out, sizeof out));
  EXPECT_EQ(headset->written(), (std::vector<std::uint8_t>{1, 2, 3}));
  headset->Send("abcd");
  // The bytes arrive on another thread, so the test waits for the full count before it reads all
  // four.
  ASSERT_TRUE(waitUntil([&] { return channel.GetRxBytes() == 4; }));
  char in[4] = {};
  EXPECT_TRUE(channel.Read(in, sizeof in));
  EXPECT_EQ(std::string(in, 4), "abcd");
  EXPECT_FALSE(channel.IsDead());

  headset->Unplug();
  // After the unplugging the same channel object reports itself dead and closed, and a write to it
  // fails.
  EXPECT_TRUE(channel.IsDead());
  EXPECT_FALSE(channel.IsOpen()) << "a dead device closes the channel";
  EXPECT_FALSE(channel.Write(out, sizeof out));
}

TEST(IsWithinInterval, ZeroOrFewerMillisecondsPassed) {
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  // An interval of 0 has no end, so a whole hour later still counts as within it. Otherwise the
  // end is excluded: 99 ms lies within 100 ms and 100 ms does not.
  EXPECT_TRUE(IsWithinInterval(start, 0, start + 1h));
  EXPECT_TRUE(IsWithinInterval(start, 100, start + 99ms));
  EXPECT_FALSE(IsWithinInterval(start, 100, start + 100ms));
}

// The devices present at the first scan are ready on that same tick, whatever their kinds; the timers' clock
// never moves, so no later tick of the monitor's own can help.
TEST_F(DeviceMonitorTest, ReadyOnTheFirstTick) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> devices;
  };
  const Case cases[] = {
      {"no device", {}},
      {"a headset and a foreign device", {{0x8009, "Headset #1"}, {0x1234, "Foreign"}}},
      {"a headset and a line unit", {{0x8009, "Headset #1"}, {kLineControlUnit, "Line Unit"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag stays at 1 after a successful case, so each case has to clear it to prove its own
    // tick.
    foundation::g_UsbDevicesReady = 0;
    std::vector<std::shared_ptr<usbtest::ScriptedDevice>> plugged;
    // Product 0x1234 is given another vendor identifier, which makes it the foreign device; it
    // must not hold up readiness.
    for (const auto& [product, description] : c.devices)
      plugged.push_back(Plug(product, description, product == 0x1234 ? 0x0403 : kOperatorVendorId));
    StartMonitor();
    Tick();
    EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
    // Readiness has to include the control threads: each one has finished its start by the end of
    // the same tick.
    for (const std::string& name : monitor->GetControlDeviceNames())
      EXPECT_TRUE(monitor->IsControlThreadInitialised(name)) << name;
    // The monitor ends before its devices leave the driver, so their removal is not taken for an
    // unplugging, and the next case starts with an empty driver.
    monitor.reset();
    for (const auto& device : plugged) driver.Remove(device);
  }
}

TEST_F(DeviceMonitorTest, SetupModeIsReadyAtOnceAndListsTheAttachList) {
  foundation::g_SetupMode = 1;
  store.setInteger(kAttachListSection, "DevicesAmount", 2);
  store.setString(kAttachListSection, "Device0", "radio control;3;3;3;3;3;3;3;3;3;3;3");
  store.setString(kAttachListSection, "Device1", "headset #1");
  // This device is plugged in but not in the stored list, so its absence from the answers shows
  // that set-up mode opens nothing.
  Plug(0x8009, "Headset #2");
  StartMonitor();
  Tick();
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
  EXPECT_TRUE(monitor->GetAllSoundDeviceNames().empty());  // nothing opened, and this list takes no entries
  // The entries are answered just as stored, state words included.
  EXPECT_EQ(monitor->GetControlDeviceNames(),
            (std::vector<std::string>{"radio control;3;3;3;3;3;3;3;3;3;3;3", "headset #1"}));
  monitor->WriteAttachList({}, {"other"});  // a set-up instance never changes the section
  EXPECT_EQ(Entry(1), "headset #1");
}

TEST_F(DeviceMonitorTest, DetachDropsTheDeviceBeforeItIsPassedOn) {
  Plug(0x8009, "Headset #1");
  auto line = Plug(kLineControlUnit, "Line Unit");
  StartMonitor();
  Tick();
  ASSERT_NE(monitor->Usb_FindDevice("line unit"), nullptr);
  line->Unplug();
  // Unplug makes the running thread notice the loss, and Remove keeps the next scan from finding
  // the device and opening it again.
  driver.Remove(line);
  bool detached = false;
  ASSERT_TRUE(waitUntil([&] {
    foundation::LINK_MSG msg;
    while (link.Get(msg))
      if (msg.code == foundation::USB_DEVICE_DETACH) detached = true;
    return detached;
  }));
  // Checked without waiting: the device has to be out of the map before the record reaches the
  // link queue.
  EXPECT_EQ(monitor->Usb_FindDevice("line unit"), nullptr);
  // The list is rewritten just after the record is passed on.
  EXPECT_TRUE(waitUntil([&] { return store.getInteger(kAttachListSection, "DevicesAmount") == 1; }));
  // The list is written anew from 0, so the remaining device takes the first place.
  EXPECT_EQ(Entry(0), "headset #1");
  EXPECT_TRUE(monitor->HasControlThread("line unit")) << "kept until the next tick";
  Tick();  // the ended thread is pruned
  EXPECT_EQ(monitor->FindControlThread("line unit"), nullptr);
}

TEST_F(DeviceMonitorTest, AttachListCarriesTheStateWordsOfARadioControlUnit) {
  Plug(0x8009, "Headset #1");
  Plug(0x800D, "Bluetooth AV/HS Audio");
  auto radio = Plug(kRadioControlUnit, "Radio Control");
  StartMonitor();
  Tick();
  ASSERT_TRUE(monitor->IsControlThreadInitialised("radio control"));  // its attach timer runs from here
  // The attach report the thread posts at this moment makes the monitor write the list.
  clock.advance(CUsbControlThread::kInitDelay);  // the thread reports itself attached
  // No state frame has come yet, so all 11 words are still unknown, and 0xFFFF is written as
  // 65535.
  const std::string unknown = "radio control;65535;65535;65535;65535;65535;65535;65535;65535;65535;65535;65535";
  ASSERT_TRUE(waitUntil([&] { return Entry(0) == unknown; })) << Entry(0);
  // Three devices are plugged in, but the one with product 0x800D is not listed.
  EXPECT_EQ(store.getInteger(kAttachListSection, "DevicesAmount"), 2);
  EXPECT_EQ(Entry(1), "headset #1");

  // The device has to be in binary mode before its state frame can be understood. Two blocks
  // without "#" and "*" bring that about.
  const std::string noHash(14, '\x01');
  radio->Send(noHash);
  radio->Send(noHash);
  ASSERT_TRUE(waitUntil([&] { return monitor->FindControlThread("radio control")->IsBinaryMode(); }));
  USB_SEQUENCE_COUNTERS counters;
  CUsbMessage frame;
  const std::array<std::uint16_t, 11> words{1, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7};
  frame.MakeLineState(words, counters);
  radio->Send(frame.bytes().data(), frame.size());
  // The entry has another order than the frame: words 8 and 9 (5;6), then the eight lines
  // (1;1;0;0;0;0;0;0), then word 10 (7).
  ASSERT_TRUE(waitUntil([&] { return Entry(0) == "radio control;5;6;1;1;0;0;0;0;0;0;7"; })) << Entry(0);
  EXPECT_EQ(Entry(1), "headset #1");
}

TEST_F(DeviceMonitorTest, PlayListsLeaveOutRecordOnlyDevices) {
  Plug(0x8009, "Headset #1");
  Plug(0x8008, "PTT Microphone");
  Plug(0x800E, "Desk Microphone");
  Plug(0x800D, "Bluetooth AV/HS Audio");
  StartMonitor();
  Tick();
  // 1 asks for play devices and 0 for record devices. The headset is both, the two microphones are
  // in the record list alone, and product 0x800D is in neither.
  EXPECT_EQ(monitor->GetSoundDeviceList(1), (std::vector<std::string>{"headset #1"}));
  EXPECT_EQ(monitor->GetSoundDeviceList(0),
            (std::vector<std::string>{"headset #1", "ptt microphone", "desk microphone"}));
}

}  // namespace
}  // namespace usb

namespace usb {
namespace {

/// A sound thread that only remembers what the monitor asked of it.
class FakeSoundThread final : public CUsbSoundThread {
public:
  FakeSoundThread(std::shared_ptr<CUsbDevice> device, std::string name)
      : m_device(std::move(device)), m_name(std::move(name)) {}
  // The thread is stopped here, while the members and overrides of this class still exist; in the
  // base destructor they would already be gone.
  ~FakeSoundThread() override { Stop(); }

  std::string GetDeviceName() const override { return m_device ? m_device->GetName() : m_name; }
  std::shared_ptr<CUsbDevice> GetUsbDevice() const override { return m_device; }
  // True only if the source was registered, because erase answers how many entries it removed.
  bool RemoveDocumentingChannel(const std::string& source) override { return documenting.erase(source) == 1; }
  void CloseAllDocumentingChannels() override {}
  // A source can be registered once: insert answers false for a repeat, and that becomes the
  // refusal the monitor passes on.
  bool AddDocumentingChannel(const std::string& source, bool, int) override {
    return documenting.insert(source).second;
  }
  bool HasDocumentingChannel(const std::string& source) const override { return documenting.count(source) == 1; }
  // The channel's address is the key, so the channel has to be taken out again before it is
  // destroyed. Adding it a second time replaces its buffer.
  std::shared_ptr<audio::AudioBuffer> AddToPlayerList(AttachedSoundChannel& channel) override {
    return players[&channel] = std::make_shared<audio::AudioBuffer>();
  }
  bool DeleteFromPlayerList(AttachedSoundChannel& channel) override { return players.erase(&channel) == 1; }
  std::shared_ptr<audio::AudioBuffer> AddToRecordList(AttachedSoundChannel& channel) override {
    return recorders[&channel] = std::make_shared<audio::AudioBuffer>();
  }
  bool DeleteFromRecordList(AttachedSoundChannel& channel) override { return recorders.erase(&channel) == 1; }
  bool IsFramedMode() const override { return true; }
  void OnUsbPlaying() override {}
  int ReadMixedAudio(std::int16_t*, int) override { return 0; }
  bool CheckUsbDeviceKind(int) const override { return m_device != nullptr; }
  // The comma stores the level first and then returns the flag, so the caller gets the level even
  // while self-listening is off.
  bool GetSelfListening(double& level) const override { return level = selfListeningLevel, selfListening; }
  void GetOutputGain(double& gain) const override { gain = outputGain; }
  void GetInputGain(double& gain) const override { gain = inputGain; }
  bool GetOutputScaleHold() const override { return false; }
  // The value is kept for the test to read, and 1 tells the monitor that the setting was taken.
  int SetOutputGain(double gain) override { return outputGain = gain, 1; }
  int SetInputGain(double gain) override { return inputGain = gain, 1; }
  int SetOutputScaleHold(bool) override { return 1; }
  int SetLoopback(bool enable, int value) override { return loopback = enable, loopbackValue = value, 1; }
  bool GetLoopback(int& value) const override { return value = loopbackValue, loopback; }
  int SetSelfListening(bool enable, double level) override {
    return selfListening = enable, selfListeningLevel = level, 1;
  }
  int SetUserRecording(bool on) override { return userRecording = on, 1; }
  bool IsPttPressed() const override { return pressed; }
  // Forcing sets both flags, while SetPttPressed sets the pressed flag alone. The tests tell the
  // two calls apart by `forced`.
  void SetForcedPtt(bool flag) override { pressed = forced = flag; }
  void SetPttPressed(bool flag) override { pressed = flag; }
  bool SetInputMonitorLine(bool enable) override { return monitorLine = enable, true; }
  int SetRtMode(int mode) override { return rtMode = mode, 1; }
  int SetRtModeSource(bool flag) override { return rtSource = flag, 1; }
  bool IsRtModeSource() const override { return rtSource; }
  // Fills the block with a constant sample, two bytes each, so that the sums in the mixing test
  // can be worked out by hand.
  int ReadRtModeBlock(void* buffer, std::size_t bytes) override {
    std::fill_n(static_cast<std::int16_t*>(buffer), bytes / 2, std::int16_t{20000});
    return 1;
  }
  void SetSecondOperatorDevice(const std::string&) override {}
  void SetSecondOperatorFilterMode(int) override {}

  // These are atomic because the monitor's thread may set them while the test reads them.
  std::atomic<double> outputGain{0};
  std::atomic<double> inputGain{0};
  std::atomic<bool> loopback{false};
  std::atomic<int> loopbackValue{0};
  std::atomic<bool> selfListening{false};
  std::atomic<double> selfListeningLevel{0};
  std::atomic<bool> monitorLine{false};
  std::atomic<bool> pressed{false};
  std::atomic<bool> forced{false};
  std::atomic<bool> userRecording{false};
  std::atomic<int> rtMode{0};
  std::atomic<bool> rtSource{false};
  // Test thread only.
  std::set<std::string> documenting;
  std::map<AttachedSoundChannel*, std::shared_ptr<audio::AudioBuffer>> players;
  std::map<AttachedSoundChannel*, std::shared_ptr<audio::AudioBuffer>> recorders;

private:
  std::shared_ptr<CUsbDevice> m_device;
  std::string m_name;
};

// Makes FakeSoundThread objects in place of real ones. By answering that it makes sound threads,
// it also leads the monitor to count a sound device without a thread as not ready.
class FakeSoundFactory final : public DeviceThreadFactory {
public:
  bool MakesSoundThreads() const override { return true; }
  std::shared_ptr<CUsbSoundThread> CreateSoundThread(std::shared_ptr<CUsbDevice> device, const std::string& name,
                                                     foundation::Queue*, foundation::Queue*) override {
    // The comparison is exact, and the monitor passes names in lower case, so `refused` has to be
    // written in lower case too.
    if (name == refused) return nullptr;
    return std::make_shared<FakeSoundThread>(std::move(device), name);
  }
  std::string refused;  // the device for which no thread can be made
};

class DeviceMonitorSoundTest : public DeviceMonitorTest {
protected:
  void StartWithSoundThreads() {
    monitor = std::make_unique<CUsbDeviceMonitor>(driver, soundFactory, &input, MonitorLinks{&link, nullptr, &timers, {}, {}});
    monitor->Resume();
    ASSERT_TRUE(monitor->WaitInitialised(10s));
  }
  FakeSoundThread& Thread(const std::string& name) {
    // The cast holds because every sound thread in this fixture comes from soundFactory. The name
    // has to belong to a stored thread, and the reference lasts as long as the monitor keeps that
    // thread.
    return static_cast<FakeSoundThread&>(*monitor->FindSoundThread(name));
  }
  // As a member of the derived class this is destroyed before the monitor in the base, which
  // refers to it. TearDown has already ended the monitor by then.
  FakeSoundFactory soundFactory;
};

// A sound thread counts on the tick that starts it; a device left without a thread keeps the terminal waiting
// until a later tick gives it one.
TEST_F(DeviceMonitorSoundTest, SoundThreadsCountOnTheTickThatStartsThem) {
  Plug(0x8009, "Headset #1");
  Plug(0x800F, "Handset #2");
  soundFactory.refused = "handset #2";
  StartWithSoundThreads();
  Tick();
  ASSERT_NE(monitor->FindSoundThread("headset #1"), nullptr);
  // One of the two sound devices is still without a thread, and that alone keeps the flag at 0.
  EXPECT_EQ(foundation::g_UsbDevicesReady, 0);
  // The tick has been processed by now and the clock stands still, so the monitor is not using the
  // factory while the name changes.
  soundFactory.refused.clear();
  Tick();
  ASSERT_NE(monitor->FindSoundThread("handset #2"), nullptr);
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
}

TEST_F(DeviceMonitorSoundTest, StoppedSoundThreadIsDroppedWithItsDeviceBeforeItIsPassedOn) {
  Plug(0x8009, "Headset #1");
  Plug(0x800F, "Handset #2");
  StartWithSoundThreads();
  Tick();
  const std::string name = "headset #1";
  // The payload is the device name with its closing zero, hence the size plus 1.
  input.Post(foundation::USB_SOUND_THREAD_STOPPED, static_cast<std::uint32_t>(name.size() + 1), name.c_str());
  foundation::LINK_MSG msg;
  ASSERT_TRUE(waitUntil([&] { return link.Get(msg); }));
  EXPECT_EQ(msg.code, foundation::USB_SOUND_THREAD_STOPPED);
  // The record has only just been taken from the link queue, so thread and device must have been
  // dropped before it was passed on.
  EXPECT_EQ(monitor->FindSoundThread(name), nullptr);
  EXPECT_EQ(monitor->Usb_FindDevice(name), nullptr);
  EXPECT_EQ(store.getInteger(kAttachListSection, "DevicesAmount"), 1);
  EXPECT_EQ(Entry(0), "handset #2");
}

TEST_F(DeviceMonitorSoundTest, SettingsReachTheThreadsAndRtModeSparesTheDocumentingDevices) {
  // Names the documenting device before the monitor starts; real-time mode has to leave it out
  // further down.
  store.setString("EndPointParameters", "SoundRadioDocumentizeDevice", "recorder");
  Plug(0x8009, "Headset #1");
  Plug(0x800F, "Handset #2");
  Plug(0x800D, "Recorder");
  StartWithSoundThreads();
  Tick();
  EXPECT_EQ(monitor->SetOutputGain("headset #1", 1.5), 1);
  EXPECT_EQ(Thread("headset #1").outputGain, 1.5);
  // For a name without a thread this flag decides the answer: with 1 the call reports failure (0),
  // with 0 it reports success (1). It is set to 1 again before the calls that follow.
  foundation::g_ButtonControlEnable = 1;
  EXPECT_EQ(monitor->SetOutputGain("nobody", 1.0), 0);
  foundation::g_ButtonControlEnable = 0;
  EXPECT_EQ(monitor->SetOutputGain("nobody", 1.0), 1);
  foundation::g_ButtonControlEnable = 1;
  EXPECT_EQ(monitor->SetUserRecording("headset #1", true), 1);
  EXPECT_TRUE(Thread("headset #1").userRecording);
  EXPECT_EQ(monitor->SetUserRecording("nobody", true), 0);

  EXPECT_TRUE(monitor->ForceHeadset1Ptt(true));
  EXPECT_TRUE(monitor->IsHeadset1PttPressed());
  // Forcing the key of "headset #1" must not show up as the second operator's key.
  EXPECT_FALSE(monitor->IsSecondOperatorPttPressed());

  monitor->SetRTMode(1, "headset #1");
  EXPECT_EQ(Thread("headset #1").rtMode, 1);
  // With "headset #1" in the mode, the other headset becomes a source, but the documenting device
  // does not.
  EXPECT_TRUE(Thread("handset #2").rtSource);
  EXPECT_FALSE(Thread("recorder").rtSource);
  std::int16_t block[4] = {20000, 0, -5, 1};
  monitor->MixRtModeSources(block, sizeof block);  // one source adds 20000 to each sample
  // 20000 + 20000 = 40000 is above the 16-bit range and is held at 32767. The second sample, 0 +
  // 20000, also shows that there is just one source; a second one would raise it further.
  EXPECT_EQ(block[0], 32767);
  EXPECT_EQ(block[1], 20000);
  // Leaving the mode also ends the source role of the other device.
  monitor->SetRTMode(0, "headset #1");
  EXPECT_EQ(Thread("headset #1").rtMode, 0);
  EXPECT_FALSE(Thread("handset #2").rtSource);
}

// Settings read back through the monitor answer the thread's values; a name without a thread answers 0 and
// leaves every output as it was.
TEST_F(DeviceMonitorSoundTest, SettingsReadBackFromTheThread) {
  Plug(0x8009, "Headset #1");
  StartWithSoundThreads();
  Tick();
  const std::string headset = "headset #1";
  monitor->SetOutputGain(headset, 1.5);
  monitor->SetInputGain(headset, 0.25);
  monitor->SetLoopback(headset, true, 1);
  monitor->SetSelfListening(headset, true, 0.5);
  double gain = 0;
  EXPECT_EQ(monitor->GetOutputGain(headset, gain), 1);
  EXPECT_EQ(gain, 1.5);
  EXPECT_EQ(monitor->GetInputGain(headset, gain), 1);
  EXPECT_EQ(gain, 0.25);
  int value = 0;
  EXPECT_TRUE(monitor->GetLoopback(headset, value));
  EXPECT_EQ(value, 1);
  double level = 0;
  EXPECT_TRUE(monitor->GetSelfListening(headset, level));
  EXPECT_EQ(level, 0.5);
  // Switched off, but with a new level, so that the flag and the level can be checked apart from
  // each other.
  monitor->SetSelfListening(headset, false, 0.125);
  EXPECT_FALSE(monitor->GetSelfListening(headset, level)) << "the flag is the answer, the level still comes";
  EXPECT_EQ(level, 0.125);
  EXPECT_TRUE(monitor->SetInputMonitorLine(headset, true));
  EXPECT_TRUE(Thread(headset).monitorLine);

  // 7 is none of the values set above, so an output that is overwritten for an unknown name would
  // show.
  gain = level = 7;
  value = 7;
  EXPECT_EQ(monitor->GetOutputGain("nobody", gain), 0);
  EXPECT_EQ(monitor->GetInputGain("nobody", gain), 0);
  EXPECT_FALSE(monitor->GetLoopback("nobody", value));
  EXPECT_FALSE(monitor->GetSelfListening("nobody", level));
  EXPECT_EQ(gain, 7);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(level, 7);
  EXPECT_FALSE(monitor->SetInputMonitorLine("nobody", true));
}

// The pressed flag of "headset #1" set alone leaves the forced flag alone; without that thread it does nothing.
TEST_F(DeviceMonitorSoundTest, Headset1PressedFlagIsSetWithoutForcing) {
  Plug(0x800F, "Handset #2");
  StartWithSoundThreads();
  Tick();
  // Only the handset has a thread so far. The call has to fail and must not fall back on another
  // device.
  EXPECT_FALSE(monitor->SetHeadset1PttPressed(true));
  EXPECT_FALSE(monitor->IsPttPressed("handset #2"));
  Plug(0x8009, "Headset #1");
  Tick();
  ASSERT_TRUE(monitor->HasSoundThread("headset #1"));
  EXPECT_TRUE(monitor->SetHeadset1PttPressed(true));
  EXPECT_TRUE(monitor->IsHeadset1PttPressed());
  // Had the monitor gone through SetForcedPtt, the pressed flag would look the same, but this one
  // would be set.
  EXPECT_FALSE(Thread("headset #1").forced);
  EXPECT_TRUE(monitor->SetHeadset1PttPressed(false));
  EXPECT_FALSE(monitor->IsHeadset1PttPressed());
}

// An ended sound thread stays stored, no longer running, until the pruning takes it out together with the
// documenting channels towards its device; the running threads stay.
TEST_F(DeviceMonitorSoundTest, PruningTakesOutOnlyEndedSoundThreads) {
  Plug(0x8009, "Headset #1");
  Plug(0x800F, "Handset #2");
  StartWithSoundThreads();
  Tick();
  EXPECT_TRUE(monitor->IsSoundThreadRunning("handset #2"));
  EXPECT_FALSE(monitor->HasSoundThread("nobody"));
  EXPECT_FALSE(monitor->IsSoundThreadRunning("nobody"));
  EXPECT_FALSE(monitor->HasControlThread("headset #1"));
  ASSERT_EQ(monitor->AddDocumentingChannel("headset #1", "handset #2", false, 1), 1);
  // The thread is ended behind the monitor's back, so the monitor still stores it and only its
  // running state changes.
  monitor->FindSoundThread("handset #2")->Stop();
  EXPECT_TRUE(monitor->HasSoundThread("handset #2"));
  EXPECT_FALSE(monitor->IsSoundThreadRunning("handset #2"));

  // Called directly instead of through a tick, so that no scan can open the handset again and give
  // it a new thread before the checks.
  monitor->PruneSoundThreads();
  EXPECT_FALSE(monitor->HasSoundThread("handset #2"));
  EXPECT_TRUE(monitor->IsSoundThreadRunning("headset #1"));
  EXPECT_EQ(monitor->HasDocumentingChannel("headset #1", "handset #2"), 0);
}

// Every device that no longer answers leaves the map at once, and the counts follow, so that a device plugged
// in again is opened at the next tick.
TEST_F(DeviceMonitorSoundTest, DeadDevicesAreRemovedAndOpenedAgainWhenBack) {
  Plug(0x8009, "Headset #1");
  auto handset = Plug(0x800F, "Handset #2");
  auto microphone = Plug(0x800E, "Desk Microphone");
  StartWithSoundThreads();
  Tick();
  for (const auto& device : {handset, microphone}) {
    device->Unplug();
    // The driver must forget the device as well, otherwise the next scan would find it again.
    driver.Remove(device);
  }
  // Both dead devices go in one call, and the second call below finds nothing left to remove.
  EXPECT_EQ(monitor->RemoveDeadDevices(), 2u);
  EXPECT_EQ(monitor->GetAllSoundDeviceNames(), std::vector<std::string>{"headset #1"});
  EXPECT_EQ(monitor->RemoveDeadDevices(), 0u);
  // A new device under the old description. It is opened at the next tick only because the earlier
  // entry is gone from the map.
  Plug(0x800F, "Handset #2");
  Tick();
  EXPECT_NE(monitor->Usb_FindDevice("handset #2"), nullptr);
}

// Made without queues, the monitor clears the readiness flag, takes its ticks from its own queue and passes
// reports on to no one.
TEST_F(DeviceMonitorTest, MonitorWithoutQueuesWorksOnItsOwnQueue) {
  // Set to 1 on purpose, so that the check after the construction shows the constructor clearing
  // it.
  foundation::g_UsbDevicesReady = 1;
  Plug(0x8009, "Headset #1");
  monitor = std::make_unique<CUsbDeviceMonitor>(driver, factory);
  EXPECT_EQ(foundation::g_UsbDevicesReady, 0);
  monitor->Resume();
  ASSERT_TRUE(monitor->WaitInitialised(10s));
  const std::string name = "headset #1";
  // Two ticks and one attach report make the three messages awaited below. The report has no queue
  // to be passed on to and must still count as processed.
  for (int i = 0; i < 2; ++i) monitor->GetInputQueue().Post(foundation::USB_MONITOR_TICK);
  monitor->GetInputQueue().Post(foundation::USB_DEVICE_ATTACH, static_cast<std::uint32_t>(name.size() + 1),
                                name.c_str());
  ASSERT_TRUE(waitUntil([&] { return monitor->GetProcessedCount() >= 3; }));
  EXPECT_EQ(foundation::g_UsbDevicesReady, 1);
  EXPECT_EQ(monitor->GetAllSoundDeviceNames(), std::vector<std::string>{name});
}

TEST_F(DeviceMonitorTest, LineStateQueriesFollowTheControlThreadsMode) {
  auto radio = Plug(kRadioControlUnit, "Radio Control");
  StartMonitor();
  Tick();
  ASSERT_NE(monitor->FindControlThread("radio control"), nullptr);
  // A name without a control thread is answered with 0, not with the 0xFFFF of an unknown state.
  EXPECT_EQ(monitor->GetLineState("nobody", 1), 0u);
  EXPECT_EQ(monitor->GetTerminalStateWord4("nobody"), 0u);
  // In text mode the monitor answers 3 for the line states, though the thread itself still holds
  // 0xFFFF.
  EXPECT_EQ(monitor->GetLineState("radio control", 1), 3u) << "text mode at start";
  EXPECT_EQ(monitor->GetLineStateWord10("radio control"), 3u);
  EXPECT_EQ(monitor->GetTerminalStateWord5("radio control"), 0xFFFFu) << "terminal words are answered as held";

  const std::string noHash(14, '\x01');
  radio->Send(noHash);
  radio->Send(noHash);
  ASSERT_TRUE(waitUntil([&] { return monitor->FindControlThread("radio control")->IsBinaryMode(); }));
  // In binary mode the held value comes through, and that is unknown until the first state frame.
  EXPECT_EQ(monitor->GetLineState("radio control", 8), 0xFFFFu) << "no LINE_STATE frame yet";
  EXPECT_EQ(monitor->GetLineStateWord8("radio control"), 0xFFFFu);
  // Lines count from 1 to 8 and interfaces from 1 to 4; numbers on either side of the range give
  // 0.
  EXPECT_EQ(monitor->GetLineState("radio control", 9), 0u);
  EXPECT_EQ(monitor->GetLineState("radio control", 0), 0u);
  EXPECT_EQ(monitor->GetTerminalInterfaceState("radio control", 4), 0xFFFFu);
  EXPECT_EQ(monitor->GetTerminalInterfaceState("radio control", 5), 0u);
}

TEST_F(DeviceMonitorSoundTest, DocumentingDevicesAndChannels) {
  Plug(0x8009, "Headset #1");
  Plug(0x800F, "Handset #2");
  Plug(0x800E, "Recorder");
  StartWithSoundThreads();
  // The name is kept even though the answer is false, so the device counts as attached as soon as
  // a tick has opened it.
  EXPECT_FALSE(monitor->SetRadioDocumentizeDevice("headset #1")) << "not attached yet";
  EXPECT_EQ(monitor->GetRadioDocumentizeDevice(), "headset #1");
  Tick();
  EXPECT_TRUE(monitor->IsRadioDocumentizeDeviceAttached());
  EXPECT_FALSE(monitor->SetTelefoneDocumentizeDevice("recorder")) << "a record-only device is no play device";
  EXPECT_FALSE(monitor->IsTelefoneDocumentizeDeviceAttached());

  // The first name is the source and the second the device that takes the channel.
  EXPECT_EQ(monitor->AddDocumentingChannel("headset #1", "handset #2", true, 1), 1);
  EXPECT_EQ(monitor->AddDocumentingChannel("headset #1", "handset #2", true, 1), 0) << "one channel per source";
  EXPECT_EQ(monitor->AddDocumentingChannel("", "", false, 1), 0);
  EXPECT_EQ(monitor->AddDocumentingChannel("nobody", "handset #2", false, 1), 0);
  // A route is source and device joined by one colon.
  EXPECT_EQ(monitor->HasDocumentingChannelByRoute("headset #1:handset #2"), 1);
  // Refused are a route without a colon, one with two, and one with both names empty.
  for (const char* route : {"headset #1", "headset #1:handset #2:x", ":"})
    EXPECT_EQ(monitor->HasDocumentingChannelByRoute(route), 0) << route;
  EXPECT_EQ(monitor->AddDocumentingChannelByRoute("headset #1handset #2", false, 1), 0);
  EXPECT_EQ(monitor->RemoveDocumentingChannelByRoute("headset #1:handset #2"), 1);
  EXPECT_EQ(monitor->HasDocumentingChannel("headset #1", "handset #2"), 0);
  EXPECT_EQ(monitor->RemoveDocumentingChannel("", "handset #2"), 0);
}

// A sound channel as the monitor attaches it.
struct FakeAttachedChannel final : AttachedSoundChannel {
  // Holds the buffers the monitor hands over, so a test can see which were set and which taken
  // back. `player` tells a play channel from a record channel.
  FakeAttachedChannel(std::string d, bool p) : device(std::move(d)), player(p) {}
  bool IsPlayer() const override { return player; }
  std::string GetDeviceName() const override { return device; }
  void SetPlayBuffer(std::shared_ptr<audio::AudioBuffer> b) override { play = std::move(b); }
  std::shared_ptr<audio::AudioBuffer> GetPlayBuffer() const override { return play; }
  void SetRecordBuffer(std::shared_ptr<audio::AudioBuffer> b) override { record = std::move(b); }
  std::shared_ptr<audio::AudioBuffer> GetRecordBuffer() const override { return record; }
  void SetFirstListeningBuffer(std::shared_ptr<audio::AudioBuffer> b) override { first = std::move(b); }
  void SetSecondListeningBuffer(std::shared_ptr<audio::AudioBuffer> b) override { second = std::move(b); }
  std::shared_ptr<audio::AudioBuffer> GetFirstListeningBuffer() const override { return first; }
  std::shared_ptr<audio::AudioBuffer> GetSecondListeningBuffer() const override { return second; }
  bool IsOpen() const override { return true; }
  std::string device;
  bool player;
  std::shared_ptr<audio::AudioBuffer> play, record, first, second;
};

TEST_F(DeviceMonitorSoundTest, AttachedPlayChannelStartsWithTwoBlocksOfSilence) {
  Plug(0x8009, "Headset #1");
  StartWithSoundThreads();
  Tick();
  FakeAttachedChannel speaker("headset #1", true);
  ASSERT_TRUE(monitor->AttachChannel(speaker, "headset #1", true));
  ASSERT_NE(speaker.play, nullptr);
  // Two blocks of silence, which leaves the other four of the six by default to writes that come early.
  const int kept = speaker.play->GetSize();
  const int block = foundation::g_PcmPacketBytes.load();
  EXPECT_EQ(kept, 2 * block);
  // The free room is at least as large as the silence. With six blocks, 6 - 2 = 4 are free.
  EXPECT_GE(speaker.play->GetBufferSize() - kept, kept);
  // Filled with ones first, so that the zeros compared below must have come out of the buffer.
  std::vector<char> bytes(static_cast<std::size_t>(kept), 1);
  speaker.play->Read(bytes.data(), kept);
  EXPECT_EQ(bytes, std::vector<char>(static_cast<std::size_t>(kept), 0));
  // A record channel gets its record buffer only, without a play buffer.
  FakeAttachedChannel microphone("headset #1", false);
  ASSERT_TRUE(monitor->AttachChannel(microphone, "headset #1", false));
  EXPECT_NE(microphone.record, nullptr);
  EXPECT_EQ(microphone.play, nullptr);

  EXPECT_TRUE(monitor->DetachChannel(speaker));
  EXPECT_EQ(speaker.play, nullptr);
  EXPECT_TRUE(monitor->DetachChannel(microphone));
  EXPECT_EQ(microphone.record, nullptr);
  // Detaching has to clear both sides: the channel's buffer and the entry in the thread's list,
  // whose key is the channel's address.
  EXPECT_TRUE(Thread("headset #1").players.empty());
  EXPECT_TRUE(Thread("headset #1").recorders.empty());

  // Without a thread of that name the attachment is refused and the channel is left without a
  // buffer.
  FakeAttachedChannel elsewhere("nobody", true);
  EXPECT_FALSE(monitor->AttachChannel(elsewhere, "nobody", true));
  EXPECT_EQ(elsewhere.play, nullptr);
}

TEST_F(DeviceMonitorSoundTest, RecordingKeyStartsAndClosesOneMixFile) {
  // The process number in the name keeps runs at the same time out of each other's directory,
  // which matters for the file count at the end.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-monitor-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Plug(0x8009, "Headset #1");
  // Built by hand because the fixture's helper passes no recording directory.
  monitor = std::make_unique<CUsbDeviceMonitor>(driver, soundFactory, &input,
                                                MonitorLinks{&link, nullptr, &timers, {}, dir});
  monitor->Resume();
  ASSERT_TRUE(monitor->WaitInitialised(10s));
  FakeAttachedChannel channel("headset #1", true);
  // The channel is registered without being attached to a device. This pair of calls sets and
  // clears the first listening buffer, and the pair below uses the second.
  EXPECT_TRUE(monitor->AddChannelToListeningMixer(channel));
  EXPECT_NE(channel.first, nullptr);
  EXPECT_TRUE(monitor->RemoveChannelFromListeningMixer(channel));
  EXPECT_EQ(channel.first, nullptr);
  // A silent channel registers and leaves the same way, as its destruction asks.
  EXPECT_TRUE(monitor->AddToListeningMixer(channel));
  EXPECT_NE(channel.second, nullptr);
  EXPECT_TRUE(monitor->RemoveFromListeningMixer(channel));
  EXPECT_EQ(channel.second, nullptr);

  // The number sent with the key press comes back as the recording's cookie; the release carries
  // no data.
  const std::uint32_t key = 42;
  input.Post(foundation::MONITOR_FUNCTION_KEY_16_DOWN, sizeof key, &key);
  ASSERT_TRUE(waitUntil([&] { return monitor->GetListeningMixer().IsRecording(); }));
  EXPECT_EQ(monitor->GetListeningMixer().GetRecordingCookie(), key);
  input.Post(foundation::MONITOR_FUNCTION_KEY_16_UP);
  ASSERT_TRUE(waitUntil([&] { return !monitor->GetListeningMixer().IsRecording(); }));
  // The monitor is ended before the files are counted, so nothing can add to the directory any
  // more. One press and one release must leave exactly one file.
  monitor.reset();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace usb
