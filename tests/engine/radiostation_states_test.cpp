// The radio-station state table and the selected station.
#include "engine/support/engine_harness.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

/// Station S1 on "radio control #1" (channel 11) with input "mic #1" and output "speaker #1"; S2's
/// control text has no star.
class StationTable : public ::testing::Test {
protected:
  // Fills only the configuration and the fake device lists. No state table is built here, so a
  // test that needs entries has to post NOTIFY_CLEAR_PEERS itself or send a device event.
  StationTable() {
    h.setHostAddress("10.0.0.5");
    h.config().setString("Radiostations", "S1", "Станция 1,0,1,0.0.0.0");
    h.config().setString("Radiostations", "S2", "Станция 2,0,1,0.0.0.0");
    h.config().setString("RadiostationsControl\\S1", "Control", "11*radio control #1");
    h.config().setString("RadiostationsControl\\S1", "Input", "mic #1");
    h.config().setString("RadiostationsControl\\S1", "Output", "speaker #1");
    h.config().setString("RadiostationsControl\\S2", "Control", "radio control #2");
    // Both control units are present, and S1's input and output are listed too, so S1 lacks
    // nothing. S2 has no Input or Output key at all.
    h.usb().radioControlDevices = {"radio control #1", "radio control #2"};
    h.usb().soundDevices = {"mic #1", "speaker #1"};
    h.usb().playDevices = {"speaker #1"};
    h.sync();
  }

  // Syncs after posting, so the caller can read the new state or the traces on its next line.
  void deviceEvent(std::uint32_t code, std::string_view device) {
    ADDRESS_MSG record{};
    copyText(record.szAddress, device);
    h.postRecord(code, record);
    h.sync();
  }

  EngineHarness h;
};

// With no rebuild posted, the lookup answers 7, which is all three fault bits (1 + 2 + 4). A flag
// change is refused and must not leave a Mode key in the configuration.
TEST_F(StationTable, StationWithoutEntry) {
  EXPECT_EQ(h.engine().GetRadiostationState("S1"), 7);
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 0);
  EXPECT_FALSE(h.engine().SetRadiostationFlags("S1", 1));
  EXPECT_FALSE(h.config().hasKey("RadiostationsControl\\S1", "Mode"));
}

TEST_F(StationTable, RebuildAndFlags) {
  h.post(NOTIFY_CLEAR_PEERS);
  h.sync();
  EXPECT_EQ(h.engine().GetRadiostationState("S1"), 0);
  // The state is a sum of fault bits: 2 for the input and 4 for the output, as the device events
  // below show, and 1 for the control unit. S2 has neither input nor output, so 2 + 4 = 6.
  EXPECT_EQ(h.engine().GetRadiostationState("S2"), 6);  // the whole control text is its device
  EXPECT_EQ(h.traces().count("Состояние радиостанции: Станция 1(S1) - НОРМА:0"), 1u);
  EXPECT_EQ(h.traces().count("Состояние радиостанции: Станция 2(S2) - ОШИБКА:6"), 1u);
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S2", "State", -1), 6);
  EXPECT_EQ(h.endpoint()->radiostationStates().size(), 2u);

  // The stored 9 is there to be overwritten: Mode is written from the table's flags, not merged
  // with the old value. Bit 0x100 is dropped, so 1 | 0x100 is kept as 1.
  h.config().setInteger("RadiostationsControl\\S1", "Mode", 9);
  EXPECT_TRUE(h.engine().SetRadiostationFlags("S1", 1 | 0x100));
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 1);
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S1", "Mode", -1), 1);
  // Setting adds to the flags already there: 1 | 2 = 3, and clearing 1 then leaves 2. The state
  // stays 0 throughout, because flags and state are separate.
  EXPECT_TRUE(h.engine().SetRadiostationFlags("S1", 2));
  EXPECT_TRUE(h.engine().ClearRadiostationFlags("S1", 1));
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 2);
  EXPECT_EQ(h.config().getInteger("RadiostationsControl\\S1", "Mode", -1), 2);
  EXPECT_EQ(h.engine().GetRadiostationState("S1"), 0);
}

TEST_F(StationTable, DeviceEvents) {
  deviceEvent(USB_DEVICE_DETACH, "speaker #1");  // before the start-up is done: ignored
  EXPECT_EQ(h.endpoint()->log().count("SetRadiostationState"), 0u);

  h.post(NOTIFY_CLEAR_PEERS);
  h.sync();
  h.markStartupDone();
  h.engine().SetRadiostationFlags("S1", 2);
  // Drops the rebuild's own traces; otherwise its НОРМА:0 line for S1 would be counted together
  // with the one expected after the attach.
  h.traces().clear();
  // The fake's list is changed before each event, so the event and the list agree when it is
  // handled.
  h.usb().playDevices.clear();
  deviceEvent(USB_DEVICE_DETACH, "speaker #1");
  EXPECT_EQ(h.engine().GetRadiostationState("S1"), 4);
  EXPECT_EQ(h.engine().GetRadiostationFlags("S1"), 2);  // flags stay
  EXPECT_EQ(h.traces().count("Состояние радиостанции: Станция 1(S1) - ОШИБКА:4"), 1u);
  h.usb().playDevices = {"speaker #1"};
  deviceEvent(USB_DEVICE_ATTACH, "speaker #1");
  EXPECT_EQ(h.traces().count("Состояние радиостанции: Станция 1(S1) - НОРМА:0"), 1u);

  // A device no station uses changes and logs nothing, but the table still goes to the endpoint.
  h.traces().clear();
  // Cleared so that the count of 1 below belongs to this event alone.
  h.endpoint()->log().clear();
  deviceEvent(USB_DEVICE_ATTACH, "other device");
  EXPECT_EQ(h.traces().count("Состояние радиостанции"), 0u);
  EXPECT_EQ(h.endpoint()->log().count("SetRadiostationState"), 1u);
  EXPECT_EQ(h.endpoint()->radiostationStates().at("S1").GetState(), 0);
}

// A station first seen in a device event starts from 7: only its own device's bit changes.
TEST_F(StationTable, StationFirstSeenInADeviceEvent) {
  h.markStartupDone();
  deviceEvent(USB_DEVICE_ATTACH, "mic #1");
  // 7 without the input's bit 2 is 5. The control unit and the speaker are listed as present, yet
  // their bits 1 and 4 stay set until a rebuild or their own events.
  EXPECT_EQ(h.engine().GetRadiostationState("S1"), 5);
}

USER_REQUEST_MSG StationButton(std::string_view station, bool withStation = true) {
  USER_REQUEST_MSG request{};
  request.property.isStation = withStation ? 1 : 0;
  copyText(request.property.stationId, station);
  return request;
}

class SelectedStation : public StationTable {
protected:
  // Each station press yields two texts: the previously selected station, then the new one, with
  // an empty text for none.
  std::vector<std::string> selections() const {
    std::vector<std::string> out;
    for (const PostedRecord& record : h.windowRecords())
      if (record.code == RADIOSTATION_SELECTED) out.push_back(record.text());
    return out;
  }
  // Clears the records first, so selections() afterwards covers this press only.
  void select(std::string_view station, bool withStation = true) {
    h.clearRecords();
    h.usb().log().clear();
    h.postRecord(USER_SELECT_RADIOSTATION, StationButton(station, withStation));
    h.sync();
  }
};

TEST_F(SelectedStation, ChooseToggleAndMove) {
  select("S1");
  EXPECT_EQ(selections(), (std::vector<std::string>{"", "S1"}));
  EXPECT_EQ(h.engine().GetSelectedRadiostation(), "S1");
  select("S2");
  EXPECT_EQ(selections(), (std::vector<std::string>{"S1", "S2"}));
  // A second press on the selected station takes the selection off, hence S2 followed by the empty
  // text.
  select("S2");
  EXPECT_EQ(selections(), (std::vector<std::string>{"S2", ""}));
  EXPECT_EQ(h.engine().GetSelectedRadiostation(), "");
  // With isStation at 0 the request is ignored even though it names S1.
  select("S1", false);
  EXPECT_TRUE(h.windowRecords().empty());
}

// The raise is 1.5 times the configured volume, capped at 2.0 where volumes are kept per station.
TEST_F(SelectedStation, RaiseOnBusyChannel) {
  h.watchControlThread("radio control #1");
  h.usb().addControlThread("radio control #1");
  // Both volume sources hold 1.6, one for each setting of the flag, so the two passes start from
  // the same level: 1.6 * 1.5 = 2.4.
  h.config().setString("RadiostationsControl\\S1", "ReceiveVolume", "1.6");
  h.config().setString("ChannelParameters", "mic #1 :input", "1.6");
  h.receiveDocumentingRoutes().emplace("mic #1:headset #1", "1*radio control #1@10.0.0.5");
  h.loadStatistics().BeginReceive("S9");
  select("S1");
  INTERFACE_CHANNEL_MSG busy{};
  busy.channel = 1;
  copyText(busy.szDevice, "radio control #1");

  for (const int perStation : {1, 0}) {
    SCOPED_TRACE(perStation);
    const FlagGuard guard(g_VolumeOnControlConfigKey, perStation);
    h.clearRecords();
    h.usb().log().clear();
    h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, busy);
    // The free event follows the busy one before the sync, so each pass gives exactly two changes
    // in order: the raise, then the return to 1.6.
    h.postRecord(INTERFACE_RADIOSTATION_FREE_EVENT, busy);
    h.sync();
    if (perStation != 0) {
      const auto volumes = h.controlRecords("radio control #1");
      ASSERT_EQ(volumes.size(), 2u);
      const auto raised = volumes[0].as<RADIOSTATION_VOLUME_MSG>();
      EXPECT_EQ(volumes[0].code, USB_RADIOSTATION_VOLUME);
      EXPECT_EQ(raised.kind, 5u);
      EXPECT_EQ(raised.channel, 1u);
      EXPECT_DOUBLE_EQ(raised.level, 2.0);
      EXPECT_DOUBLE_EQ(volumes[1].as<RADIOSTATION_VOLUME_MSG>().level, 1.6);
    } else {
      // No cap applies here. The gain is compared as text, so the expected value carries the
      // rounding of 1.6 * 1.5 in double.
      EXPECT_EQ(h.usb().log().lines(), (std::vector<std::string>{"SetInputGain mic #1 2.4000000000000004",
                                                                 "SetInputGain mic #1 1.6"}));
    }
  }
  // A station that is not selected is left alone.
  select("S1");
  // The press above was the second on S1 and so deselected it; the same busy event now has no
  // selected station to raise.
  h.clearRecords();
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, busy);
  h.sync();
  EXPECT_TRUE(h.controlRecords("radio control #1").empty());
}

}  // namespace
}  // namespace engine::test
