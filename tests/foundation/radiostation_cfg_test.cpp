/*
 * Pins down how the station record and the intercom record turn a stored mode number into a device
 * name and back. Modes and device names are read from the store into fields, lookups then work on
 * those fields, and Load replaces a mode that has no device by -1 and saves it. Station records
 * need an id before they answer or save, while the intercom record works on one fixed section
 * without an id. Many tests flush the store first, so that its dirty flag shows whether the call
 * under test wrote something.
 */
#include "foundation/radiostation_cfg.h"

#include "flush_requests.h"
#include "station_config_fixture.h"

#include <gmock/gmock.h>

#include <optional>

namespace foundation {
namespace {

using ::testing::ElementsAre;
using testing::FlushRequests;
using testing::StationConfigTest;
using namespace std::chrono_literals;

constexpr const char* kSection = "RadiostationsControl\\7";

class RadiostationCfgTest : public StationConfigTest {
protected:
  // Station 7 has headset 1, speaker, the headset-1 microphone and the desk microphone; headset 2 and
  // the hand microphones are empty. The default play device is set, the default microphone is not.
  void SetUp() override {
    StationConfigTest::SetUp();
    station("7", "North");
    stationKey("7", "Headset1", "hs1");
    stationKey("7", "Speaker", "spk");
    stationKey("7", "MicHeadset1", "mic1");
    stationKey("7", "MicDesk", "desk");
    set("EndPointParameters", "DefaultSoundPlayDevice", "play");
  }

  // An empty optional leaves the key as it is and does not remove it, so a test that needs a
  // missing key has to delete it first.
  void storeModes(std::optional<int> recive, std::optional<int> transmit) {
    if (recive) store.setInteger(kSection, "ReciveMode", *recive);
    if (transmit) store.setInteger(kSection, "TransmitMode", *transmit);
  }
};

// A mode whose device is missing from the station's table reads -1 after Load and is written back so;
// the constructor with the id shows the stored value (2 when missing) untouched.
TEST_F(RadiostationCfgTest, LoadRepairsModesWithoutDevice) {
  struct Case {
    const char* name;
    std::optional<int> storedRecive, storedTransmit;
    int loadedRecive, loadedTransmit;
    int constructedRecive, constructedTransmit;
    bool saved;
  };
  // In "empty headset 2" the stored receive mode 1 names a field without a device: the constructor
  // keeps 1, Load turns it into -1 and saves. Transmit mode 0 has a microphone and stays 0. With
  // both keys missing, Load reads 0 and 0, which both have devices here, so nothing is written.
  const Case cases[] = {
      {"both usable", 0, 2, 0, 2, 0, 2, false},
      {"speaker and desk", 2, 2, 2, 2, 2, 2, false},
      {"default play device", 4, 0, 4, 0, 4, 0, false},
      {"empty headset 2", 1, 0, -1, 0, 1, 0, true},
      {"telephone modes are intercom only", 3, 5, -1, -1, 3, 5, true},
      {"empty hand microphone", 0, 3, 0, -1, 0, 3, true},
      {"empty default microphone", 0, 6, 0, -1, 0, 6, true},
      {"numbers outside the tables", 9, -5, -1, -1, 9, -5, true},
      {"stored -1 is written again", -1, -1, -1, -1, -1, -1, true},
      {"missing keys read 0 on load, 2 in the constructor", std::nullopt, std::nullopt, 0, 0, 2, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys left by the previous case would otherwise survive into the case that stores no modes.
    store.deleteKey(kSection, "ReciveMode");
    store.deleteKey(kSection, "TransmitMode");
    storeModes(c.storedRecive, c.storedTransmit);
    store.flush();

    // Constructed before Load runs, because Load may overwrite the stored modes that this object
    // is expected to show unchanged.
    const CRadiostationCfg constructed("7");
    EXPECT_EQ(constructed.m_nReciveMode, c.constructedRecive);
    EXPECT_EQ(constructed.m_nTransmitMode, c.constructedTransmit);
    EXPECT_FALSE(store.isDirty());

    CRadiostationCfg loaded;
    loaded.Load("7");
    EXPECT_EQ(loaded.m_nReciveMode, c.loadedRecive);
    EXPECT_EQ(loaded.m_nTransmitMode, c.loadedTransmit);
    if (!c.saved) {
      EXPECT_FALSE(store.isDirty());
    } else {
      // The fallback 99 matches no expected mode, so a key that is absent cannot pass for a saved
      // one. Both keys are compared, which also shows that saving one repaired mode keeps the
      // other.
      EXPECT_EQ(store.getInteger(kSection, "ReciveMode", 99), c.loadedRecive);
      EXPECT_EQ(store.getInteger(kSection, "TransmitMode", 99), c.loadedTransmit);
    }
  }
}

// Whole-record saves request a flush, also each Load that writes a -1 mode again; a Load that writes
// nothing, and a Save without a station id, ask for nothing.
TEST_F(RadiostationCfgTest, RecordSavesRequestARegistryFlush) {
  FlushRequests requests;
  storeModes(-1, 0);
  CRadiostationCfg cfg;
  std::size_t before = requests.count();
  cfg.Load("7");
  EXPECT_GT(requests.count(), before);
  before = requests.count();
  // The first Load left -1 in the store, and -1 has no device either, so the second Load saves and
  // asks again.
  cfg.Load("7");
  EXPECT_GT(requests.count(), before);
  storeModes(0, 0);
  before = requests.count();
  cfg.Load("7");
  CRadiostationCfg().Save();
  EXPECT_EQ(requests.count(), before);
  // The intercom record has no station id, yet its Save does request a flush. The count taken
  // before the silent calls still serves, as they did not change it.
  CCommonCfg intercom;
  intercom.Save();
  EXPECT_GT(requests.count(), before);
}

TEST_F(RadiostationCfgTest, DeviceTablesOfStationRecord) {
  CRadiostationCfg cfg("7");
  // Set on the object alone, since the store has no default microphone in this fixture; the lookup
  // reads the record's fields and does not go back to the store.
  cfg.m_strDefaultSoundRecordDevice = "rec";
  // The index is the mode number. Receive mode 3 and transmit mode 5 are the telephone entries,
  // which stay empty for a station; receive mode 4 and transmit mode 6 are the default devices.
  const char* recive[] = {"hs1", "", "spk", "", "play"};
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(cfg.GetReciveDevice(mode), recive[mode]) << mode;
  const char* transmit[] = {"mic1", "", "desk", "", "", "", "rec"};
  for (int mode = 0; mode < 7; ++mode) EXPECT_EQ(cfg.GetTransmitDevice(mode), transmit[mode]) << mode;
  EXPECT_EQ(cfg.GetReciveDevice(-5), "");
  EXPECT_EQ(cfg.GetTransmitDevice(7), "");
  EXPECT_EQ(CRadiostationCfg().GetReciveDevice(0), "") << "a record without station answers nothing";
}

TEST_F(RadiostationCfgTest, SaveWritesTheStationSectionOnlyWhenBound) {
  CRadiostationCfg cfg("7");
  cfg.m_nReciveMode = 2;
  cfg.m_nTransmitMode = 0;
  cfg.m_strControl = "11*radio control #1";
  cfg.Save();
  EXPECT_EQ(store.getString(kSection, "Control"), "11*radio control #1");
  EXPECT_EQ(store.getInteger(kSection, "ReciveMode"), 2);
  // The record does hold the default play device, loaded from the shared section, but Save must
  // not copy it into the station's own section.
  EXPECT_FALSE(store.hasKey(kSection, "DefaultSoundPlayDevice"));

  store.flush();
  CRadiostationCfg unbound;
  unbound.Save();
  EXPECT_FALSE(store.isDirty());
}

TEST_F(RadiostationCfgTest, ReverseLookupsTakeTheFirstEqualField) {
  CRadiostationCfg cfg("7");
  EXPECT_EQ(cfg.GetReciveModeOfDevice("spk"), 2);
  EXPECT_EQ(cfg.GetReciveModeOfDevice("play"), 4);
  EXPECT_EQ(cfg.GetReciveModeOfDevice(""), 1) << "empty headset 2 takes part in the comparison";
  EXPECT_EQ(cfg.GetReciveModeOfDevice("nothing"), -1);
  // Now both the speaker (2) and the default device (4) are called "play", and the lower number
  // wins. Changing the field is enough; no Save is needed for the lookup to see it.
  cfg.m_strSpeaker = "play";
  EXPECT_EQ(cfg.GetReciveModeOfDevice("play"), 2);
  cfg.m_strHeadset1.clear();
  EXPECT_EQ(cfg.GetReciveModeOfDevice(""), 0);
  EXPECT_EQ(cfg.GetTransmitModeOfDevice("desk"), 2);
  EXPECT_EQ(cfg.GetTransmitModeOfDevice("x"), -1);
}

TEST_F(RadiostationCfgTest, SecondFormsLoadTheGivenStation) {
  storeModes(2, 2);
  CRadiostationCfg cfg;
  // The record starts without a station. Passing an id loads that station into it, and the binding
  // remains after the call, as the id check at the end shows.
  EXPECT_EQ(cfg.GetCurrentReciveDevice(std::string("7")), "spk");
  EXPECT_EQ(cfg.GetTransmitDevice(std::string("7"), 0), "mic1");
  EXPECT_EQ(cfg.m_strIdf, "7");
}

class IntercomCfgTest : public StationConfigTest {
protected:
  static constexpr const char* kIntercom = "InternalCommunicationControl";
};

TEST_F(IntercomCfgTest, TelephoneModesBelongToTheIntercom) {
  set(kIntercom, "Telephone", "phone");
  set(kIntercom, "MicTelephone", "phonemic");
  // The same numbers 3 and 5 that Load turns into -1 for a station are valid here, because the
  // intercom has telephone fields to back them.
  store.setInteger(kIntercom, "ReciveMode", 3);
  store.setInteger(kIntercom, "TransmitMode", 5);
  store.flush();
  CCommonCfg cfg;
  // The intercom is loaded with an empty id, there being no station to name.
  cfg.Load("");
  EXPECT_EQ(cfg.m_nReciveMode, 3);
  EXPECT_EQ(cfg.m_nTransmitMode, 5);
  EXPECT_EQ(cfg.GetCurrentReciveDevice(), "phone");
  EXPECT_EQ(cfg.GetCurrentTransmitDevice(), "phonemic");
  EXPECT_FALSE(store.isDirty());

  EXPECT_EQ(cfg.GetReciveModeOfDevice("phone"), 3);
  EXPECT_EQ(cfg.GetTransmitModeOfDevice("phonemic"), 5);
  cfg.m_strDefaultSoundPlayDevice = "phone";
  EXPECT_EQ(cfg.GetReciveModeOfDevice("phone"), 4) << "the default play device is compared first";
}

TEST_F(IntercomCfgTest, LoadRepairsAndSavesTheIntercomSection) {
  // No telephone is configured, so receive mode 3 has no device and is repaired to -1, while
  // transmit mode 0 is kept thanks to the headset microphone.
  store.setInteger(kIntercom, "ReciveMode", 3);
  store.setInteger(kIntercom, "TransmitMode", 0);
  set(kIntercom, "MicHeadset1", "m1");
  CCommonCfg cfg;
  cfg.Load("");
  EXPECT_EQ(cfg.m_nReciveMode, -1);
  EXPECT_EQ(store.getInteger(kIntercom, "ReciveMode"), -1);
  EXPECT_EQ(store.getInteger(kIntercom, "TransmitMode"), 0);
  // The empty id must not be treated as a station id, which would create a section with nothing
  // after the backslash.
  EXPECT_FALSE(store.hasSection("RadiostationsControl\\"));
}

TEST_F(IntercomCfgTest, DefaultDevicesAppearOnlyAfterReload) {
  set("EndPointParameters", "DefaultSoundPlayDevice", "play");
  set("EndPointParameters", "DefaultSoundRecordDevice", "rec");
  CCommonCfg cfg;
  // Unlike the station constructor that takes an id, this constructor leaves the default devices
  // empty, so code that needs modes 4 or 6 has to call Reload or fill the fields first.
  EXPECT_EQ(cfg.GetReciveDevice(4), "");
  EXPECT_EQ(cfg.GetTransmitDevice(6), "");
  cfg.Reload();
  EXPECT_EQ(cfg.GetReciveDevice(4), "play");
  EXPECT_EQ(cfg.GetTransmitDevice(6), "rec");
}

TEST_F(IntercomCfgTest, GetDevicesListsEachIntercomDeviceOnce) {
  set(kIntercom, "Headset1", "handset");
  set(kIntercom, "Telephone", "handset");
  set(kIntercom, "MicDesk", "desk");
  set("EndPointParameters", "DefaultSoundPlayDevice", "play");
  CCommonCfg cfg;
  cfg.Reload();
  // The headset and the telephone share one device, which is listed once. The default play device
  // is left out although Reload has filled its field.
  EXPECT_THAT(cfg.GetDevices(), ElementsAre("handset", "desk"));
}

TEST_F(IntercomCfgTest, CollectStationDevicesSkipsRemoteControlsAndRebindsTheRecord) {
  station("1");
  station("2");
  stationKey("1", "Control", "11*radio control #1");
  stationKey("1", "Headset1", "shared");
  stationKey("1", "MicHeadset1", "m1");
  stationKey("2", "Control", "12*radio control #2@10.0.0.9");
  stationKey("2", "Headset1", "shared");
  stationKey("2", "Speaker", "spk2");
  stationKey("2", "MicHeadset1", "m2");
  set(kIntercom, "Telephone", "phone");

  CCommonCfg intercom;
  intercom.Reload();
  // Station 1 gives its control device, without the channel prefix, then its headset and
  // microphone. Station 2 has a control with a host, so that device is skipped, but its speaker
  // and microphone still count; "shared" is already listed. The intercom's own telephone does not
  // appear.
  EXPECT_THAT(intercom.CollectStationDevices(), ElementsAre("radio control #1", "shared", "m1", "spk2", "m2"));
  // Walking through the stations must not leave the last one in the record: headset 1 is empty
  // again instead of "shared", and the intercom's telephone is back.
  EXPECT_EQ(intercom.m_strIdf, "");
  EXPECT_EQ(intercom.m_strTelephone, "phone");
  EXPECT_EQ(intercom.m_strHeadset1, "");

  // A record bound to a station must likewise return to it; a leftover from station 2 would show
  // up as "spk2" in the speaker field.
  CRadiostationCfg bound("1");
  bound.GetStationDevices();
  EXPECT_EQ(bound.m_strIdf, "1");
  EXPECT_EQ(bound.m_strSpeaker, "");
}

}  // namespace
}  // namespace foundation
