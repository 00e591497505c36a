/*
 * Exercises the free functions that read and write a radio station's settings by id. Stations and
 * keys are put into the fixture's store, an accessor runs, and either its answer or the raw key it
 * touched is compared. Addresses written as channel, asterisk, device and optional host link
 * several tests, because receive and transmit channels are derived from the stored control
 * channel. Two global switches change results, so a test that sets one puts the old value back.
 */
#include "foundation/radiostation_accessors.h"

#include "foundation/globals.h"
#include "station_config_fixture.h"

#include <gmock/gmock.h>

namespace foundation {
namespace {

using ::testing::ElementsAre;
using testing::StationConfigTest;

using RadiostationAccessorsTest = StationConfigTest;

TEST_F(RadiostationAccessorsTest, StationWithoutSectionReadsDefaults) {
  EXPECT_EQ(Radiostation_GetStatus("x"), 1);
  EXPECT_EQ(Radiostation_GetPair("x"), "");
  EXPECT_EQ(Radiostation_GetControl("x"), "");
  EXPECT_EQ(Radiostation_GetInputDevice("x"), "");
  EXPECT_EQ(Radiostation_GetOutputDevice("x"), "");
  double volume = 0;
  EXPECT_TRUE(Radiostation_GetTransmitVolume("x", volume));
  EXPECT_EQ(volume, 1.0);
  // Cleared before each reader, so the 1.0 left by the previous call cannot make this one pass.
  volume = 0;
  EXPECT_TRUE(Radiostation_GetSelfListeningVolume("x", volume));
  EXPECT_EQ(volume, 1.0);
  volume = 0;
  EXPECT_TRUE(Radiostation_GetReciveVolume("x", volume));
  EXPECT_EQ(volume, 1.0);
  EXPECT_FALSE(Radiostation_GetSelfListeningEnable("x"));
  EXPECT_FALSE(Radiostation_GetInhibitRadioReceiverDisable("x"));
  EXPECT_EQ(Radiostation_GetCurrentReciveMode("x"), 2);
  EXPECT_EQ(Radiostation_GetCurrentTransmitMode(""), 2);
  EXPECT_EQ(Radiostation_GetFreq("x"), 0.0f);
}

TEST_F(RadiostationAccessorsTest, WritersOfEngineStateNeedAListedStation) {
  station("1");
  EXPECT_FALSE(Radiostation_State("9", 5));
  EXPECT_FALSE(Radiostation_Mode("9", 5));
  EXPECT_FALSE(Radiostation_SetControl("9", "11*radio control #1"));
  // Has to come before the status write below, so that it judges just the three refused writers: a
  // refusal must not leave an empty section behind.
  EXPECT_FALSE(store.hasSection("RadiostationsControl\\9"));
  Radiostation_SetStatus("9", 2);
  EXPECT_EQ(Radiostation_GetStatus("9"), 2) << "the status writer writes for any id";

  EXPECT_TRUE(Radiostation_State("1", 5));
  EXPECT_TRUE(Radiostation_Mode("1", 6));
  EXPECT_TRUE(Radiostation_SetControl("1", "11*radio control #1"));
  EXPECT_EQ(store.getInteger("RadiostationsControl\\1", "State"), 5);
  EXPECT_EQ(store.getInteger("RadiostationsControl\\1", "Mode"), 6);
  EXPECT_EQ(Radiostation_GetControl("1"), "11*radio control #1");
}

TEST_F(RadiostationAccessorsTest, DeviceGroupsRoundTrip) {
  // Station 1 is not listed here, yet both group setters succeed, unlike the engine state writers.
  // The values differ, so joining them in argument order also reveals two swapped fields.
  EXPECT_TRUE(Radiostation_SetReciveDevices("1", "a", "b", "c"));
  EXPECT_TRUE(Radiostation_SetTransmitDevices("1", "m1", "m2", "d", "h1", "h2"));
  std::string h1, h2, s;
  EXPECT_TRUE(Radiostation_GetReciveDevices("1", h1, h2, s));
  EXPECT_EQ(h1 + h2 + s, "abc");
  std::string m[5];
  EXPECT_TRUE(Radiostation_GetTransmitDevices("1", m[0], m[1], m[2], m[3], m[4]));
  EXPECT_EQ(m[0] + m[1] + m[2] + m[3] + m[4], "m1m2dh1h2");
}

// A channel address finds the station whose control channel (written without host) is on the same
// device and whose receive, transmit or control channel it names.
TEST_F(RadiostationAccessorsTest, GetIdfOnControlReverseLookup) {
  station("A");
  station("B");
  station("H");
  station("S");
  station("E");
  // Control channel 11 gives receive channel 1 and transmit channel 6, so 1, 6 and 11 lead to A.
  // For B, 26 gives 20 and 23. H is stored with a host and is therefore not found through 2 or 12;
  // S is not found even by its own text; E has no control, and an empty address must not match it.
  stationKey("A", "Control", "11*radio control #1");
  stationKey("B", "Control", "26*radio control #1");
  stationKey("H", "Control", "12*radio control #1@10.0.0.1");
  stationKey("S", "Control", "16*radio control #1");
  struct Case {
    const char* address;
    const char* station;
  };
  const Case cases[] = {
      {"1*radio control #1", "A"},             {"6*radio control #1", "A"},
      {"6*radio control #1@10.0.0.7", "A"},    {"11*radio control #1@10.0.0.1", "A"},
      {"28*radio control #1", ""},             {"6*radio control #2", ""},
      {"20*radio control #1", "B"},            {"23*radio control #1", "B"},
      {"26*radio control #1", "B"},            {"21*radio control #1", ""},
      {"2*radio control #1", ""},              {"12*radio control #1", ""},
      {"16*radio control #1", ""},             {"", ""},
      {"garbage", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Radiostation_GetIdfOnControl(c.address), c.station) << c.address;
}

TEST_F(RadiostationAccessorsTest, GetIdfOnNumberTakesTheTextAfterTheHash) {
  struct Case {
    const char* text;
    const char* station;
  };
  // The id is cut out of the text without asking whether such a station is listed. It ends at the
  // @ or at the end of the text, and the part before the hash must match in case too, so "Radio
  // Control #2" gives an empty id.
  const Case cases[] = {
      {"3*radio control #7@10.0.0.1", "7"}, {"3*radio control #12", "12"}, {"3*radio control 7", ""},
      {"3*Radio Control #2", ""},           {"3*radio control #@10.0.0.1", ""}, {"3*ggs control #1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Radiostation_GetIdfOnNumber(c.text), c.station) << c.text;
}

TEST_F(RadiostationAccessorsTest, ControlAtIpUsesTheStationAddress) {
  // The fourth comma-separated field of the station entry is the address that gets appended.
  // Station 2 has neither that field nor a control, so its result is an empty control followed by
  // the fallback host.
  station("1", "North,0,0,10.0.0.20");
  station("2", "South");
  stationKey("1", "Control", "11*radio control #1");
  EXPECT_EQ(Radiostation_GetControlAtIp("1"), "11*radio control #1@10.0.0.20");
  EXPECT_EQ(Radiostation_GetControlAtIp("2"), "@10.0.0.1");
}

TEST_F(RadiostationAccessorsTest, CurrentDevicesOfAControlAddressAreNotRepaired) {
  station("1");
  stationKey("1", "Control", "13*radio control #1");
  stationKey("1", "Speaker", "spk");
  stationKey("1", "MicHand1", "hand");
  store.setInteger("RadiostationsControl\\1", "TransmitMode", 3);
  // Channel 3 belongs to control 13, which selects station 1. No receive mode was stored, so the
  // default 2 picks the speaker; for channel 8 the stored transmit mode 3 picks the first hand
  // microphone.
  EXPECT_EQ(Radiostation_GetCurrentReciveDevice("3*radio control #1"), "spk");
  EXPECT_EQ(Radiostation_GetCurrentTransmitDevice("8*radio control #1"), "hand");
  store.setInteger("RadiostationsControl\\1", "ReciveMode", 0);
  // Flushed so that a dirty store afterwards could only come from the getter. Mode 0 points to the
  // empty headset 1, and the getter answers with an empty name but leaves the stored 0 alone,
  // where a record's Load would write -1.
  store.flush();
  EXPECT_EQ(Radiostation_GetCurrentReciveDevice("3*radio control #1"), "");
  EXPECT_FALSE(store.isDirty());
  EXPECT_EQ(Radiostation_GetCurrentReciveMode("1"), 0);
  EXPECT_EQ(Radiostation_GetCurrentReciveDevice("3*radio control #2"), "");
}

TEST_F(RadiostationAccessorsTest, FrequencyIsHandedOutAsFloat) {
  store.setReal("RunTime\\RadiostationsFrequency", "1", 145.1);
  // The exact comparison holds only if the stored double is narrowed to float, since 145.1 and
  // 145.1f are different values. Reading works although station 1 is not listed; writing, further
  // down, does not.
  EXPECT_EQ(Radiostation_GetFreq("1"), 145.1f);
  station("2");
  Radiostation_SetFreq("2", 150.25f);
  EXPECT_EQ(Radiostation_GetFreq("2"), 150.25f);
  Radiostation_SetFreq("9", 150.25f);  // not listed: no key
  EXPECT_FALSE(store.hasKey("RunTime\\RadiostationsFrequency", "9"));
}

TEST_F(RadiostationAccessorsTest, ReciveVolumeFollowsTheControlKeySwitch) {
  stationKey("1", "Input", "line in");
  const int saved = g_VolumeOnControlConfigKey;
  g_VolumeOnControlConfigKey = 0;
  EXPECT_TRUE(Radiostation_SetReciveVolume("1", 0.5));
  // With the switch off, the volume is filed under the station's input device name plus " :input".
  // Station 2 has no input device, which leaves the bare suffix as the key.
  EXPECT_EQ(store.getReal("ChannelParameters", "line in :input"), 0.5);
  EXPECT_TRUE(Radiostation_SetReciveVolume("2", 0.25));
  EXPECT_EQ(store.getReal("ChannelParameters", " :input"), 0.25);

  g_VolumeOnControlConfigKey = 1;
  double volume = 0;
  EXPECT_TRUE(Radiostation_GetReciveVolume("1", volume));
  // The 0.5 written earlier sits under the device key. With the switch on, the reader looks in the
  // station's own section, finds nothing there and returns the default.
  EXPECT_EQ(volume, 1.0);
  EXPECT_TRUE(Radiostation_SetReciveVolume("1", 0.75));
  EXPECT_EQ(store.getReal("RadiostationsControl\\1", "ReceiveVolume"), 0.75);
  // The checks above are EXPECTs, so a failed one does not return early and the global is still
  // restored for later tests.
  g_VolumeOnControlConfigKey = saved;
}

TEST_F(RadiostationAccessorsTest, AllowedListsTheStationsInConfigurationOrder) {
  station("30");
  station("4");
  station("12");
  // 30, 4, 12 is neither numeric nor alphabetical order, so sorting the list in either way would
  // fail here.
  EXPECT_THAT(Radiostation_GetAllowed(), ElementsAre("30", "4", "12"));
}

TEST_F(RadiostationAccessorsTest, ControlBlocksMapTheControlChannel) {
  struct Case {
    const char* control;
    const char* block1;
    const char* block2;
  };
  // Block 1 is the receive channel and block 2 the transmit channel: 15 becomes 5 and 10, 27
  // becomes 21 and 24. A stored host is dropped from both, and channel 7, not being a control
  // channel, yields empty texts.
  const Case cases[] = {
      {"11*radio control #1", "1*radio control #1", "6*radio control #1"},
      {"15*radio control #1@10.0.0.9", "5*radio control #1", "10*radio control #1"},
      {"27*radio control #2", "21*radio control #2", "24*radio control #2"},
      {"7*radio control #1", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    stationKey("1", "Control", c.control);
    EXPECT_EQ(Radiostation_GetControlBlock1("1"), c.block1) << c.control;
    EXPECT_EQ(Radiostation_GetControlBlock2("1"), c.block2) << c.control;
  }
  // The loop ended with an empty control, which would give an empty block by itself. A valid one
  // is stored again so that the empty answer below can come only from the switch.
  stationKey("1", "Control", "11*radio control #1");
  const int saved = g_bRadioControlMode1;
  g_bRadioControlMode1 = 0;
  EXPECT_EQ(Radiostation_GetControlBlock1("1"), "");
  g_bRadioControlMode1 = saved;
}

}  // namespace
}  // namespace foundation
