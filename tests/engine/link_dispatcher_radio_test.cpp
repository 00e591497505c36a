// The dispatcher's own work that reads the station configuration: radio channel busy and free, the
// station interface journal, switched and refused connections, intrusions and station settings.
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

/// A harness on host 10.0.0.5 with station "101" on channel group index 1 of "radio control #1".
class StationHarness : public ::testing::Test {
protected:
  StationHarness() {
    h.setHostAddress("10.0.0.5");
    h.config().setString("Radiostations", "101", "Станция 1,0,1,0.0.0.0");
    h.config().setString("RadiostationsControl\\101", "Control", "11*radio control #1");
  }

  static INTERFACE_CHANNEL_MSG Channel(std::uint32_t channel, std::string_view device) {
    INTERFACE_CHANNEL_MSG record{};
    record.channel = channel;
    copyText(record.szDevice, device);
    return record;
  }

  EngineHarness h;
};

TEST_F(StationHarness, RadioChannelOfNoStationIsOnlyShown) {
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, Channel(1, "radio control #2"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), std::vector<std::uint32_t>{INTERFACE_RADIOSTATION_BUSY});
  EXPECT_EQ(h.traces().count("request not handled"), 0u);
}

// A busy receive channel starts the station's receive; free ends it. The transmit channel is no receive
// event.
TEST_F(StationHarness, RadioChannelBusyAndFreeOfAStation) {
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, Channel(1, "radio control #1"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), std::vector<std::uint32_t>{INTERFACE_RADIOSTATION_BUSY});
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 1);

  h.clearRecords();
  h.postRecord(INTERFACE_RADIOSTATION_FREE_EVENT, Channel(1, "radio control #1"));
  h.sync();
  EXPECT_EQ(h.windowCodes(), std::vector<std::uint32_t>{INTERFACE_RADIOSTATION_FREE});
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 0);

  h.clearRecords();
  h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, Channel(6, "radio control #1"));
  h.sync();
  EXPECT_EQ(h.loadStatistics().GetReceivingCount(), 0);
}

// A busy receive channel raises the selected station's volume only when this terminal holds the channel
// on, that is when a documenting route leads to its address; the count of receiving stations decides then.
TEST_F(StationHarness, RadioChannelBusyLooksForItsRoute) {
  h.config().setString("RadiostationsControl\\101", "Input", "mic #1");
  USER_REQUEST_MSG select{};
  select.property.isStation = 1;
  copyText(select.property.stationId, "101");
  h.postRecord(USER_SELECT_RADIOSTATION, select);
  h.sync();
  h.loadStatistics().BeginReceive("S1");
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    h.receiveDocumentingRoutes().clear();
    h.receiveDocumentingRoutes().emplace("input #1:headset #1", held ? "1*radio control #1@10.0.0.5" : "2*other");
    h.usb().log().clear();
    h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, Channel(1, "radio control #1"));
    h.sync();
    EXPECT_EQ(h.usb().log().count("SetInputGain mic #1"), held ? 1u : 0u);
  }
}

TEST_F(StationHarness, StationInterfaceJournal) {
  LINE_STATUS_MSG record{};
  copyText(record.szDevice, "radio control #1");
  record.index = 1;
  h.postRecord(LINE_RADIOSTATION_UP, record);
  h.postRecord(LINE_RADIOSTATION_DOWN, record);
  h.sync();
  const auto records = h.windowRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].text().find("\nИнтерфейс р/с Станция 1 : НОРМА\n\n"), std::string::npos);
  EXPECT_NE(records[1].text().find("\nИнтерфейс р/с Станция 1 : ОТКАЗ\n\n"), std::string::npos);
}

TEST_F(StationHarness, StationSettingsGoToTheStationsControlThread) {
  h.watchControlThread("radio control #1");
  const char text[] = "101";
  h.post(RADIOSTATION_CONFIG_APPLY, sizeof text, text);
  h.sync();
  const auto records = h.controlRecords("radio control #1");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, USB_SET_VOLUME);
  EXPECT_EQ(records[0].text(), "101");
}

CONNECTION_ESTABLISHED_PROPERTY_MSG Switched(std::string_view remote, std::string_view switchAddress, bool answering) {
  CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
  copyText(record.szRemoteName, remote);
  copyText(record.callData.szSwitchAddress, switchAddress);
  record.callData.bSwitchAddress = 1;
  record.callData.bAnsweringSide = answering ? 1 : 0;
  return record;
}

// A switched call is journaled on the answering side only; both switched and refused press the local
// channel key of the switch address.
TEST_F(StationHarness, SwitchedAndRefusedConnections) {
  h.watchControlThread("ggs control #1");
  h.postRecord(CONNECTION_SWITCHED, Switched("10.0.0.7", "2*ggs control #1@10.0.0.5", true));
  h.postRecord(CONNECTION_SWITCHED, Switched("10.0.0.7", "2*ggs control #1@10.0.0.5", false));
  h.postRecord(OUTGOING_INTRUSION_REFUSED, Switched("10.0.0.7", "10.0.0.8", false));
  h.sync();
  const auto records = h.windowRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].text().find("\nПереключение соединения\nПереключаемый абонент: 10.0.0.7\n"), std::string::npos);
  EXPECT_NE(records[1].text().find("\nОтмена исходящего прерывания - недостаточный приоритет\nАбонент: 10.0.0.8"),
            std::string::npos);
  const auto presses = h.controlRecords("ggs control #1");
  ASSERT_EQ(presses.size(), 2u);
  const auto press = presses[0].as<INTERFACE_CHANNEL_MSG>();
  EXPECT_EQ(presses[0].code, USB_CHANNEL_PRESS);
  EXPECT_EQ(press.event, 3u);
  EXPECT_EQ(press.channel, 2u);
}

TEST_F(StationHarness, IntrusionJournalsAskForTheHostsState) {
  h.postText(CALL_INTRUSION_DENIED, "10.0.0.7");
  h.postText(CALL_INTRUSION_IMPENDING_NO_TEXT, "10.0.0.8");
  h.sync();
  EXPECT_EQ(h.notify().log().lines(), std::vector<std::string>{"UpdateHostState 10.0.0.7"});
  const auto records = h.windowRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].text().find("\nОтмена входящего прерывания - недостаточный приоритет\nАбонент: 10.0.0.7"),
            std::string::npos);
  EXPECT_NE(records[1].text().find("\nИсходящее прерывание соединения\nАбонент: 10.0.0.8"), std::string::npos);
}

}  // namespace
}  // namespace engine::test
