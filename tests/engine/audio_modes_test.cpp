// Receive and transmit modes and devices: the intercom's fall-back when its device goes, the devices of
// running calls, the stations' fall-back and the documenting routes that follow a station's devices.
#include "call_road_support.h"
#include "foundation/radio_channel_groups.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

constexpr const char* kIntercom = "InternalCommunicationControl";

class AudioModes : public ::testing::Test {
protected:
  AudioModes() {
    h.setHostAddress(kOwnHost);
    h.config().setString("EndPointParameters", "DefaultSoundPlayDevice", "usb speaker");
    h.config().setString(kIntercom, "Headset1", "headset #1");
    h.config().setString(kIntercom, "MicHeadset1", "mic #1");
    h.config().setInteger(kIntercom, "ReciveMode", 0);
    h.config().setInteger(kIntercom, "TransmitMode", 0);
    h.usb().soundDevices = {"mic #1"};
  }

  FakeConnection& File(CallSet set, const std::string& address, const std::string& token) {
    FakeConnection& call = h.endpoint()->addConnection(token);
    call.playDevice = "headset #1";
    h.calls(set).Add(address, token);
    return call;
  }
  void SoundThreadStopped(const std::string& device) {
    h.clearRecords();
    h.postText(USB_SOUND_THREAD_STOPPED, device);
    h.sync();
  }
  void Station(const std::string& id, const std::string& control, const std::string& input) {
    h.config().setString("Radiostations", id, "Station,0,5,10.0.0.9");
    h.config().setString("RadiostationsControl\\" + id, "Control", control);
    h.config().setString("RadiostationsControl\\" + id, "Input", input);
    h.config().setString("RadiostationsControl\\" + id, "Headset1", "station headset");
    h.config().setString("RadiostationsControl\\" + id, "Speaker", "station speaker");
    h.config().setInteger("RadiostationsControl\\" + id, "ReciveMode", 2);
    h.config().setInteger("RadiostationsControl\\" + id, "TransmitMode", -1);
  }

  EngineHarness h;
};

// The intercom's receive device stops while the default play device is attached: the mode becomes 4, is
// saved, and every call takes the default device; none is cleared.
TEST_F(AudioModes, StoppedReceiveDeviceFallsBackToTheDefaultPlayDevice) {
  h.usb().playDevices = {"usb speaker"};
  FakeConnection& first = File(CallSet::Established, "10.0.0.7", "ip$10.0.0.7:1720/1");
  FakeConnection& second = File(CallSet::Established, "10.0.0.8", "ip$10.0.0.8:1720/2");
  FakeConnection& held = File(CallSet::Held, "10.0.0.9", "ip$10.0.0.9:1720/3");

  SoundThreadStopped("headset #1");

  EXPECT_EQ(h.config().getInteger(kIntercom, "ReciveMode", 0), 4);
  EXPECT_EQ(CLinkThread::GetCurrentReciveDevice(), "usb speaker");
  for (FakeConnection* call : {&first, &second, &held}) {
    EXPECT_EQ(call->playDevice, "usb speaker");
    EXPECT_EQ(call->log().count("SwitchReceiveDevice usb speaker"), 1u);
  }
  EXPECT_EQ(h.endpoint()->log().count("ClearCall"), 0u);
  EXPECT_EQ(h.endpoint()->openLocks(), 0);
  EXPECT_EQ(OfCode(h.windowRecords(), INTERNAL_RECEIVE_DEVICE_SET).size(), 1u);
  EXPECT_EQ(OfCode(h.windowRecords(), INTERNAL_TRANSMIT_DEVICE_SET).size(), 0u);  // the microphone stays
}

// With neither the device nor the default play device attached the mode becomes -1; the calls of the
// first five sets are cleared, offered and outgoing calls are left.
TEST_F(AudioModes, NoPlayDeviceClearsOnlyTheSpeakingSets) {
  struct Case {
    CallSet set;
    bool cleared;
  };
  const Case cases[] = {{CallSet::Established, true},      {CallSet::Held, true},
                        {CallSet::RemoteHold, true},       {CallSet::OutgoingListening, true},
                        {CallSet::IncomingListening, true}, {CallSet::Incoming, false},
                        {CallSet::Outgoing, false}};
  for (int i = 0; i < 7; ++i) File(cases[i].set, fmt::format("10.0.0.{}", 10 + i), fmt::format("ip$x:1720/{}", i));

  SoundThreadStopped("headset #1");

  EXPECT_EQ(h.config().getInteger(kIntercom, "ReciveMode", 0), -1);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.endpoint()->log().count(fmt::format("ClearCall ip$x:1720/{} 0", i)), cases[i].cleared ? 1u : 0u);
  }
}

// A terminal whose intercom already has no device keeps its calls at the start-up check (a standby copy
// checks while its operator may already speak on a button's own device); a mode that changes is applied.
TEST_F(AudioModes, TheStartUpCheckAppliesOnlyAModeThatChanges) {
  h.usb().soundDevices = {};
  h.config().setString("EndPointParameters", "DefaultSoundPlayDevice", "");
  h.config().setInteger(kIntercom, "ReciveMode", -1);
  h.config().setInteger(kIntercom, "TransmitMode", -1);
  File(CallSet::Established, "10.0.0.7", "ip$10.0.0.7:1720/1");

  h.post(CHECK_AUDIO_MODES);
  h.sync();
  EXPECT_EQ(h.endpoint()->log().count("ClearCall"), 0u);

  h.config().setInteger(kIntercom, "TransmitMode", 0);
  h.post(CHECK_AUDIO_MODES);
  h.sync();
  EXPECT_EQ(h.config().getInteger(kIntercom, "TransmitMode", 0), -1);
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.7:1720/1 0"), 1u);
}

// Of a line call's two legs, the leg away from the local line takes the device, and is the one cleared.
TEST_F(AudioModes, PairedLineCallSwitchesTheLegAwayFromTheLine) {
  FakeConnection& line = File(CallSet::Established, "2*ggs control #1@10.0.0.1", "ip$10.0.0.1:1720/5");
  FakeConnection& far = File(CallSet::Established, "10.0.0.7", "ip$10.0.0.7:1720/5");

  SoundThreadStopped("headset #1");

  EXPECT_EQ(line.log().count("SwitchReceiveDevice"), 0u);
  EXPECT_EQ(far.log().count("SwitchReceiveDevice"), 2u);
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.7:1720/5"), 2u);
  EXPECT_EQ(h.endpoint()->log().count("ClearCall ip$10.0.0.1:1720/5"), 0u);
}

// The intercom dialog's change applies the transmit device the same way, and the getters follow the store.
TEST_F(AudioModes, ModeChangeAppliesTheTransmitDevice) {
  h.config().setString(kIntercom, "MicDesk", "desk mic");
  h.config().setInteger(kIntercom, "TransmitMode", 2);
  FakeConnection& call = File(CallSet::Outgoing, "10.0.0.7", "ip$10.0.0.7:1720/1");
  h.post(INTERNAL_TRANSMIT_MODE_CHANGED, 1, "");
  h.sync();
  EXPECT_EQ(call.recordDevice, "desk mic");
  EXPECT_EQ(CLinkThread::GetCurrentTransmitMode(), 2);
  EXPECT_EQ(CLinkThread::GetCurrentTransmitDevice(), "desk mic");
  EXPECT_EQ(OfCode(h.windowRecords(), INTERNAL_TRANSMIT_DEVICE_SET).size(), 1u);
}

// A station whose device has gone falls back to 4 (saved, re-applied, announced); one already on the
// fall-back value is neither saved nor re-applied; one without a group-1 address is not switched.
TEST_F(AudioModes, StationReceiveModesFallBack) {
  Station("S1", "11*radio control #1", "input #1");
  Station("S2", "12*radio control #1", "input #2");
  h.config().setInteger("RadiostationsControl\\S2", "ReciveMode", -1);
  h.config().setString("RadiostationsControl\\S2", "Headset1", "");
  h.usb().playDevices = {"station headset"};
  h.config().setString("EndPointParameters", "DefaultSoundPlayDevice", "");
  FakeConnection& call = File(CallSet::Radio, "1*radio control #1@10.0.0.9", "ip$10.0.0.9:1720/1");
  call.localGroup1 = true;
  call.radiostationIdf = "S1";

  h.post(CHECK_AUDIO_MODES);
  h.sync();

  // S1's speaker is missing and so is the default play device: -1, applied to its call.
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S1", "ReciveMode", 0), -1);
  EXPECT_EQ(call.log().count("SwitchReceiveDevice"), 1u);
  const auto set = OfCode(h.windowRecords(), RECEIVE_DEVICE_SET);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(fieldText(set[0].as<NAME_STATE_MSG>().szName), "S1");

  // Now the default device comes: both move to 4.
  h.config().setString("EndPointParameters", "DefaultSoundPlayDevice", "station headset");
  h.config().setInteger("RadiostationsControl\\S1", "ReciveMode", 2);
  h.clearRecords();
  h.post(CHECK_AUDIO_MODES);
  h.sync();
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S1", "ReciveMode", 0), 4);
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S2", "ReciveMode", 0), 4);
  EXPECT_EQ(call.playDevice, "station headset");
  EXPECT_EQ(OfCode(h.windowRecords(), RECEIVE_DEVICE_SET).size(), 2u);

  // A station whose Control is no control channel has no group-1 address: nothing is switched or posted.
  Station("S3", "", "input #3");
  h.clearRecords();
  h.postText(SET_RECEIVE_DEVICE, "S3");
  h.sync();
  EXPECT_EQ(OfCode(h.windowRecords(), RECEIVE_DEVICE_SET).size(), 0u);
}

// Two stations share a receive route: moving one keeps the route's documenting channel for the other;
// moving the second closes it.
TEST_F(AudioModes, SharedReceiveRouteStaysOpenForTheOtherStation) {
  Station("S1", "11*radio control #1", "input");
  Station("S2", "12*radio control #1", "input");
  const std::string ch1 = RadioChannelGroups::GetGroup1FullAddress("S1");
  const std::string ch2 = RadioChannelGroups::GetGroup1FullAddress("S2");
  ASSERT_FALSE(ch1.empty());
  h.usb().AddDocumentingChannelByRoute("input:station headset", 0, 1);
  h.receiveDocumentingRoutes().emplace("input:station headset", ch1);
  h.receiveDocumentingRoutes().emplace("input:station headset", ch2);

  h.postText(SET_RECEIVE_DEVICE, "S1");  // S1's mode 2 is the speaker
  h.sync();
  EXPECT_TRUE(h.usb().HasDocumentingChannelByRoute("input:station headset"));
  EXPECT_TRUE(h.usb().HasDocumentingChannelByRoute("input:station speaker"));
  EXPECT_EQ(RouteOfAddress(h.receiveDocumentingRoutes(), ch1), "input:station speaker");
  EXPECT_EQ(RouteOfAddress(h.receiveDocumentingRoutes(), ch2), "input:station headset");
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannelByRoute input:station speaker 0 1"), 1u);

  h.postText(SET_RECEIVE_DEVICE, "S2");
  h.sync();
  EXPECT_FALSE(h.usb().HasDocumentingChannelByRoute("input:station headset"));
  EXPECT_EQ(RouteOfAddress(h.receiveDocumentingRoutes(), ch2), "input:station speaker");
  EXPECT_EQ(h.receiveDocumentingRoutes().size(), 2u);
}

// The last channel leaving a transmit route closes the route and the second operator's channel of its
// source; a route that cannot be opened leaves the channel out.
TEST_F(AudioModes, LastTransmitChannelClosesTheSecondOperatorsChannel) {
  Station("S1", "11*radio control #1", "input");
  h.config().setString("RadiostationsControl\\S1", "Output", "output");
  h.config().setString("RadiostationsControl\\S1", "MicDesk", "desk mic");
  h.config().setInteger("RadiostationsControl\\S1", "TransmitMode", 2);
  h.usb().secondOperatorDevice = "headset #2";
  const std::string control = RadioChannelGroups::GetControlFullAddress("S1");
  h.usb().AddDocumentingChannelByRoute("old mic:output", 0, 0);
  h.usb().AddDocumentingChannel("headset #2", "output", 0, 0);
  h.transmitDocumentingRoutes().emplace("old mic:output", control);

  h.postText(SET_TRANSMIT_DEVICE, "S1");
  h.sync();
  EXPECT_FALSE(h.usb().HasDocumentingChannelByRoute("old mic:output"));
  EXPECT_FALSE(h.usb().HasDocumentingChannel("headset #2", "output"));
  EXPECT_EQ(h.usb().log().count("AddDocumentingChannelByRoute desk mic:output 0 0"), 1u);
  EXPECT_EQ(RouteOfAddress(h.transmitDocumentingRoutes(), control), "desk mic:output");
  EXPECT_EQ(OfCode(h.windowRecords(), TRANSMIT_DEVICE_SET).size(), 1u);

  // The new route exists already and is the old one: the channel stays filed once under it.
  h.postText(SET_TRANSMIT_DEVICE, "S1");
  h.sync();
  EXPECT_EQ(h.transmitDocumentingRoutes().count("desk mic:output"), 1u);
}

}  // namespace
}  // namespace engine::test
