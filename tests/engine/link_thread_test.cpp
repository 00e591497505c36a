// The engine object: start, the web set-up's initialisation, the housekeeping tick and the exit.
#include "call_road_support.h"
#include "engine/sounds_parameters.h"
#include "engine/support/engine_harness.h"
#include "engine/support/tone_probe.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace engine::test {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

/// Puts the test-mode flags back when a test changed them.
struct FlagReset {
  // The flags are process-wide globals, so a value left at 1 would reach later tests in the same
  // run. As a destructor it also runs when an ASSERT returns early. It stores 0 rather than a
  // saved value.
  ~FlagReset() {
    g_bTerminalTestMode.store(0);
    g_bGgsImitation.store(0);
    g_bBsrImitation.store(0);
  }
};

TEST(LinkThreadLifecycle, EveryStartBeginsWithForwardingOff) {
  // Creating the harness unstarted lets the three forwarding values be stored first, so the start
  // finds them switched on and has something to clear.
  EngineHarness h({.start = false});
  h.config().setInteger("RunTime", "LocalForwardingEnable", 1);
  h.config().setString("RunTime", "LocalForwardingNumber", "2001");
  h.config().setBoolean("EndPointParameters", "RemoteForwardingEnable", true);
  h.start();
  h.sync();
  // The fallbacks -1, "x" and true here and below differ from the expected values, so a missing
  // entry would fail the check instead of passing for a cleared one.
  EXPECT_EQ(h.config().getInteger("RunTime", "LocalForwardingEnable", -1), 0);
  EXPECT_EQ(h.config().getString("RunTime", "LocalForwardingNumber", "x"), "");
  EXPECT_FALSE(h.config().getBoolean("EndPointParameters", "RemoteForwardingEnable", true));
  EXPECT_EQ(g_pLinkThread.load(), &h.engine());
}

TEST(LinkThreadLifecycle, HousekeepingTicksEvery100Milliseconds) {
  EngineHarness h;
  h.sync();
  h.advance(99ms);
  h.advance(1ms);  // the first tick
  // Eight more steps bring the count to nine ticks at 900 ms, one short of the heartbeat.
  for (int i = 0; i < 8; ++i) h.advance(100ms);
  EXPECT_EQ(OfCode(h.windowRecords(), LINK_HEARTBEAT).size(), 0u);
  h.advance(100ms);  // the tenth tick: the once-a-second step
  EXPECT_EQ(OfCode(h.windowRecords(), LINK_HEARTBEAT).size(), 1u);
}

TEST(LinkThreadLifecycle, ExitReleasesTheDefaultPlayDeviceAndTheEndPoint) {
  EngineHarness h;
  h.sync();
  h.stop();
  EXPECT_EQ(h.usb().log().lines(), std::vector<std::string>{"PlayingListDelete headset #1"});
  // One copy is kept because find returns iterators into it, and the order check below may compare
  // only iterators of the same vector.
  const auto lines = h.traces().lines();
  const auto find = [&](std::string_view text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  const auto enter = find("Enter - CLinkThread::ExitInstance()");
  const auto exit = find("Exit - CLinkThread::ExitInstance()");
  // A missing line gives end(), which would sort after any found line, so both are checked for
  // presence before their order counts.
  EXPECT_TRUE(enter != lines.end() && exit != lines.end() && enter < exit);
  // The housekeeping tick stopped with the exit.
  h.clearRecords();
  // One second spans ten tick periods; the empty queue below shows that no tick posted anything to
  // the link thread.
  h.clock().advance(1s);
  h.timers().settle();
  EXPECT_TRUE(h.linkQueue().IsEmpty());
}

// One-shot timers come from the web set-up on its own thread and from the link thread at once: each gets
// its own entry and each fires once.
TEST(LinkThreadLifecycle, OneShotTimersFromTwoThreads) {
  constexpr int kEach = 20;
  EngineHarness h;
  platform::ConfigStore store;
  for (int i = 0; i < kEach; ++i) {
    INCOMING_CALL_PROPERTY_MSG record{};
    copyText(record.szToken, fmt::format("ip$10.0.0.2/{}", i));
    h.postRecord(ENDPOINT_TRANSFER_START, record);  // the link thread arms a 500 ms timer for each
  }
  // There is no sync between the posts and this loop, so the link thread may still be arming its
  // transfer timers while Initialise arms the 5 s clean-ups from the test's thread. A null page is
  // accepted.
  for (int i = 0; i < kEach; ++i) h.engine().Initialise(platform::Config(store, "Parameters"), nullptr);
  h.sync();
  // This step covers both delays, 500 ms for the transfers and 5 s for the clean-ups, so all forty
  // timers are due in it.
  h.advance(5000ms);
  EXPECT_EQ(h.traces().count("Enter - OnTransferTimeout"), static_cast<std::size_t>(kEach));
  EXPECT_EQ(h.traces().count("Enter - OnClearOnlyAbsentConnection"), static_cast<std::size_t>(kEach));
  // A repeating transfer timer would fire again here and raise the count above twenty.
  h.advance(5000ms);
  EXPECT_EQ(h.traces().count("Enter - OnTransferTimeout"), static_cast<std::size_t>(kEach));
}

TEST(LinkThreadLifecycle, InitialiseWithoutTestMode) {
  EngineHarness h;
  platform::ConfigStore store;
  store.setBoolean("Parameters", "Terminal Test Mode", false);
  // Both imitation switches are stored as on, yet their flags are expected to be 0 below: without
  // test mode the stored values have no effect.
  store.setBoolean("Parameters", "GGSImitation Enable", true);
  store.setBoolean("Parameters", "BSRImitation Enable", true);
  h.config().setInteger("GgsGatewayRoute", "GgsGatewayRoute Array Size", 3);
  h.config().setString("GgsGatewayRoute", "GgsGatewayRoute 1", "10.1.1.1");
  h.config().setString("GgsGatewayRoute", "GgsGatewayRoute 3", "10.1.1.3");
  // Initialise hands the end point's own result back to its caller; 7 is distinct from the 0
  // returned when there is no end point.
  h.endpoint()->initResult = 7;
  // A call whose button is gone: the refresh clears it.
  h.endpoint()->addConnection("ip$10.0.0.7:1720/1");
  h.calls(CallSet::Established).Add("10.0.0.7", "ip$10.0.0.7:1720/1");
  FakeWebForm page;

  EXPECT_EQ(h.engine().Initialise(platform::Config(store, "Parameters"), &page), 7);
  // ASSERT rather than EXPECT, because the checks below index the first field.
  ASSERT_EQ(page.fields.size(), 1u);
  EXPECT_EQ(page.fields[0].key, "Terminal Test Mode");
  EXPECT_EQ(page.fields[0].title, "Тестовый режим работы терминала ВКЛ/ВЫКЛ:");
  EXPECT_EQ(g_bTerminalTestMode.load(), 0);
  EXPECT_EQ(g_bGgsImitation.load(), 0);
  EXPECT_EQ(g_bBsrImitation.load(), 0);
  EXPECT_EQ(CLinkThread::GetGgsGateways(), (std::vector<std::string>{"10.1.1.1", "10.1.1.3"}));
  EXPECT_EQ(h.traces().count("Адреса используемых шлюзов ГГС: 10.1.1.1;10.1.1.3;"), 1u);

  // The call-state refresh runs on the link thread; the start-up clean-up 5 s later.
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.7:1720/1 0"), 1u);
  h.advance(4999ms);
  // The bare name matches both the Enter and the Exit trace line, so zero means that the clean-up
  // has not even begun.
  EXPECT_EQ(h.traces().count("OnClearOnlyAbsentConnection"), 0u);
  h.advance(1ms);
  EXPECT_EQ(h.traces().count("Exit - OnClearOnlyAbsentConnection"), 1u);
}

// In test mode the serial port is opened (here a pseudo-terminal) with its lines dropped, and the page
// offers its settings and the two imitation switches.
TEST(LinkThreadLifecycle, InitialiseInTestMode) {
  // Declared before the harness, so it is destroyed after it: the flags go back to 0 once the
  // engine is gone.
  FlagReset reset;
  int controller = -1, device = -1;
  char name[64] = {};
  // openpty writes the path of the device side into name, which then serves as the stored PortName
  // and in the expected message.
  ASSERT_EQ(openpty(&controller, &device, name, nullptr, nullptr), 0);
  EngineHarness h;
  platform::ConfigStore store;
  store.setBoolean("Parameters", "Terminal Test Mode", true);
  store.setBoolean("Parameters", "GGSImitation Enable", true);
  store.setString("Parameters", "PortName", name);
  store.setInteger("Parameters", "PortSpeed", 19200);
  FakeWebForm page;
  h.engine().Initialise(platform::Config(store, "Parameters"), &page);
  EXPECT_EQ(g_bTerminalTestMode.load(), 1);
  EXPECT_EQ(g_bGgsImitation.load(), 1);
  // No BSRImitation value was stored, so this switch stays off although test mode is on.
  EXPECT_EQ(g_bBsrImitation.load(), 0);
  std::vector<std::string> keys;
  for (const auto& field : page.fields) keys.push_back(field.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Terminal Test Mode", "PortName", "PortSpeed", "PortDataBits", "PortParity",
                                            "PortStopBits", "GGSImitation Enable", "BSRImitation Enable"}));
  // Index 2 is PortSpeed in the order checked above; the stored integer 19200 reaches the form as
  // text.
  EXPECT_EQ(page.fields[2].value, "19200");
  h.sync();
  ASSERT_FALSE(h.windowRecords().empty());
  EXPECT_EQ(h.windowRecords()[0].text(), fmt::format("Serial port {} is opened\n", name));
  ::close(controller);
  ::close(device);

  store.setString("Parameters", "PortName", "/nonexistent/tty");
  FakeWebForm second;
  // Without this, record 0 would still be the message about the port that opened. The fresh page
  // likewise keeps the first eight fields out of the count.
  h.clearRecords();
  h.engine().Initialise(platform::Config(store, "Parameters"), &second);
  h.sync();
  ASSERT_FALSE(h.windowRecords().empty());
  EXPECT_EQ(h.windowRecords()[0].text(), "Serial port /nonexistent/tty is NOT opened\n");
  // A port that fails to open does not shorten the page: all eight settings are still offered, so
  // the port name can be corrected there.
  EXPECT_EQ(second.fields.size(), 8u);
}

TEST(LinkThreadLifecycle, InitialiseWithoutEndPointReturnsZero) {
  EngineHarness h({.withEndPoint = false});
  platform::ConfigStore store;
  EXPECT_EQ(h.engine().Initialise(platform::Config(store, "Parameters"), nullptr), 0);
}

TEST(LinkThreadLifecycle, SoundSettingsAreCopiedWhole) {
  EngineHarness h;
  EXPECT_EQ(h.engine().GetSoundSettings().EnableClickSoundFile, 0);
  LinkSoundSettings settings;
  settings.BusySoundFile = "busy.wav";
  settings.BusySoundPeriod = 1000;
  h.engine().SetSoundSettings(settings);
  EXPECT_EQ(h.engine().GetSoundSettings().BusySoundFile, "busy.wav");
  EXPECT_EQ(h.engine().GetSoundSettings().BusySoundPeriod, 1000);
}

// The stored sound settings reach the engine: an empty section gives every signal but the click with its
// default period; stored values replace them; the form gets its thirty fields in order.
TEST(LinkThreadLifecycle, SoundSettingsComeFromTheStoredSection) {
  EngineHarness h;
  // Blank settings replace whatever the engine holds, so the match with the defaults below must
  // come from the page build.
  h.engine().SetSoundSettings({});
  platform::ConfigStore store;
  const platform::Config sounds(store, "SoundsParameters");
  // A null form still applies the settings to the engine; it just receives no fields.
  ASSERT_TRUE(BuildSoundsParametersPage(&h.engine(), sounds, nullptr));
  EXPECT_EQ(h.engine().GetSoundSettings(), DefaultSoundSettings());

  store.setString("SoundsParameters", "RingOutSoundFile", "ringback.wav");
  store.setBoolean("SoundsParameters", "EnableClickSoundFile", true);
  store.setBoolean("SoundsParameters", "EnableHeldSoundFile", false);
  store.setInteger("SoundsParameters", "BlockedSoundFilePeriod", 300);
  FakeWebForm form;
  // The same sounds object is reused, so this call also shows that it reads values written to the
  // store after it was created.
  BuildSoundsParametersPage(&h.engine(), sounds, &form);
  // Starting from the defaults means that every setting not stored above must still have its
  // default, and the stored booleans must arrive as 1 and 0.
  LinkSoundSettings expected = DefaultSoundSettings();
  expected.RingOutSoundFile = "ringback.wav";
  expected.EnableClickSoundFile = 1;
  expected.EnableHeldSoundFile = 0;
  expected.BlockedSoundFilePeriod = 300;
  EXPECT_EQ(h.engine().GetSoundSettings(), expected);
  ASSERT_EQ(form.fields.size(), 30u);
  EXPECT_EQ(form.fields.front().key, "ClickSoundFile");
  EXPECT_EQ(form.fields[6].value, "ringback.wav");
  EXPECT_EQ(form.fields.back().key, "UrgentCallSoundPeriod");

  FakeWebForm none;
  // Without an engine the call still returns true but leaves the form empty.
  EXPECT_TRUE(BuildSoundsParametersPage(nullptr, sounds, &none));
  EXPECT_TRUE(none.fields.empty());
}

}  // namespace
}  // namespace engine::test
