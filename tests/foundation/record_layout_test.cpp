#include "foundation/message_codes.h"
#include "foundation/records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace foundation {
namespace {

// The exact sizes that the queue consumers check for each code, next to the record the code carries.
// The headers pin every size and offset at compile time; this table ties them to the codes.
struct SizeCase {
  std::uint32_t code;
  const char* record;
  std::size_t recordSize;
  std::size_t checkedSize;
};

constexpr SizeCase kCheckedSizes[] = {
    {BUTTON_DOWN, "USER_REQUEST_MSG", sizeof(USER_REQUEST_MSG), 1320},
    {BUTTON_PROPERTY_CHANGED, "BUTTON_PROPERTY_MSG", sizeof(BUTTON_PROPERTY_MSG), 1300},
    {PAGE_MENU_ADD_BUTTON, "ADD_BUTTON_REQUEST", sizeof(ADD_BUTTON_REQUEST), 16},
    {PAGE_ADDED, "PAGE_RECORD", sizeof(PAGE_RECORD), 144},
    {USER_CALL_BEGIN, "USER_REQUEST_MSG", sizeof(USER_REQUEST_MSG), 1320},
    {ENDPOINT_CONNECTION_ESTABLISHED, "CONNECTION_ESTABLISHED_PROPERTY_MSG",
     sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG), 2408},
    {ENDPOINT_CONNECTION_CLEARED, "CONNECTION_CLEARED_PROPERTY_MSG", sizeof(CONNECTION_CLEARED_PROPERTY_MSG), 2560},
    {ENDPOINT_INCOMING_CALL, "INCOMING_CALL_PROPERTY_MSG", sizeof(INCOMING_CALL_PROPERTY_MSG), 1344},
    {ATTACH_BUTTON_TO_CALL, "BUTTON_ATTACH_MSG", sizeof(BUTTON_ATTACH_MSG), 2408},
    {DIALOG_CALL_REQUEST, "BUTTON_ATTACH_MSG", sizeof(BUTTON_ATTACH_MSG), 2408},
    {CONNECTION_ALERTING, "ALERTING_PROPERTY_MSG", sizeof(ALERTING_PROPERTY_MSG), 1472},
    {CONNECTION_PROGRESS, "CALL_PROGRESS_PROPERTY_MSG", sizeof(CALL_PROGRESS_PROPERTY_MSG), 1464},
    {CONNECTION_REMOTE_HOLD, "TOKEN_STAMP_MSG", sizeof(TOKEN_STAMP_MSG), 144},
    {ENDPOINT_CALL_FORWARDED, "FORWARD_CALL_PROPERTY_MSG", sizeof(FORWARD_CALL_PROPERTY_MSG), 784},
    {CONNECTION_TOKEN_PAIR, "TOKEN_PAIR_MSG", sizeof(TOKEN_PAIR_MSG), 272},
    {CONNECTION_SOUND_DEVICE_FAILED, "SOUND_DEVICE_MSG", sizeof(SOUND_DEVICE_MSG), 280},
    {INTERFACE_LINE_INCOMING, "INTERFACE_CHANNEL_MSG", sizeof(INTERFACE_CHANNEL_MSG), 152},
    {USB_DEVICE_ATTACH, "ADDRESS_MSG", sizeof(ADDRESS_MSG), 144},
    {LINE_STATE_1_UP, "LINE_STATUS_MSG", sizeof(LINE_STATUS_MSG), 176},
    {GGS_STATE_1, "TERMINAL_STATE_MSG", sizeof(TERMINAL_STATE_MSG), 160},
    {EXTERNAL_LINE_BUSY_HOST, "NAME_STATE_MSG", sizeof(NAME_STATE_MSG), 160},
    {SQUELCH_ON, "RADIO_RECEIVE_MSG", sizeof(RADIO_RECEIVE_MSG), 152},
    {RADIOSTATION_TRANSMIT_TIME, "RADIO_TRANSMIT_TIME_MSG", sizeof(RADIO_TRANSMIT_TIME_MSG), 160},
    {RADIOSTATION_FREQ_REQUEST, "RADIOSTATION_REQUEST_MSG", sizeof(RADIOSTATION_REQUEST_MSG), 160},
    {HOST_LOST, "HOST_STATE_MSG", sizeof(HOST_STATE_MSG), 24},
    {USB_RADIOSTATION_VOLUME, "RADIOSTATION_VOLUME_MSG", sizeof(RADIOSTATION_VOLUME_MSG), 160},
    {USB_STATION_VOTING, "BSS_COMMAND_MSG", sizeof(BSS_COMMAND_MSG), 280},
    {USB_STATISTIC, "USB_STATISTIC_MSG", sizeof(USB_STATISTIC_MSG), 4312},
    {BSS_DEVICE_LEVELS, "BSS_RESULT_MSG", sizeof(BSS_RESULT_MSG), 96},
    {BSS_SELECTION, "BSS_SELECTION_MSG", sizeof(BSS_SELECTION_MSG), 1540},
    {CONNECTION_HELD, "HOLD_STATE_PROPERTY_MSG", sizeof(HOLD_STATE_PROPERTY_MSG), 1592},
    {CONNECTION_CLEARED, "CONNECTION_CLEARED_SHORT_MSG", sizeof(CONNECTION_CLEARED_SHORT_MSG), 1096},
    {RADIO_GROUP_STATION_SELECTED, "RADIO_GROUP_SELECTION_MSG", sizeof(RADIO_GROUP_SELECTION_MSG), 272},
};

TEST(RecordLayout, SizesMatchWhatTheConsumersCheck) {
  for (const SizeCase& c : kCheckedSizes) {
    SCOPED_TRACE(testing::Message() << c.record << " for code 0x" << std::hex << c.code);
    EXPECT_EQ(c.recordSize, c.checkedSize);
  }
}

// A request's button part is exactly a property record: the 1300 bytes the property dialog posts are
// the first 1300 bytes of the request, and the stamp follows after 4 bytes of padding.
TEST(RecordLayout, RequestStartsWithTheButtonRecord) {
  USER_REQUEST_MSG request{};
  request.property.buttonId = 0x80000007u;
  copyText(request.property.address, "12*ggs control #1");
  request.stamp.seconds = 1000;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  std::uint32_t id = 0;
  std::memcpy(&id, bytes, sizeof id);
  EXPECT_EQ(id, 0x80000007u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 660), "12*ggs control #1");
  std::uint32_t seconds = 0;
  std::memcpy(&seconds, bytes + 1304, sizeof seconds);
  EXPECT_EQ(seconds, 1000u);
  EXPECT_TRUE(IsSpecialButtonId(request.property.buttonId));
  EXPECT_FALSE(IsSpecialButtonId(7));
}

TEST(RecordText, CopyFitsCutsAndZeroFills) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  EXPECT_TRUE(copyText(field, "abc"));
  EXPECT_EQ(fieldText(field), "abc");
  for (std::size_t i = 3; i < sizeof field; ++i) EXPECT_EQ(field[i], '\0') << i;

  EXPECT_FALSE(copyText(field, "abcdefgh"));  // one byte too long: 7 bytes and the zero
  EXPECT_EQ(fieldText(field), "abcdefg");

  EXPECT_TRUE(copyText(field, std::string_view{}));  // no data pointer at all
  EXPECT_EQ(fieldText(field), "");
}

TEST(RecordText, CutKeepsWholeCharacters) {
  char field[6];
  EXPECT_FALSE(copyText(field, "ab\u0416\u0416"));  // "ab" and two 2-byte letters: only one fits
  EXPECT_EQ(fieldText(field), "ab\u0416");
  char narrow[4];
  EXPECT_FALSE(copyText(narrow, "a\u20AC"));  // a 3-byte character that would be split is left out
  EXPECT_EQ(fieldText(narrow), "a");
}

// Some producers fill a name field to its last byte; reading it must stop at the field's end.
TEST(RecordText, FieldWithoutTerminatorReadsToItsEnd) {
  NAME_STATE_MSG record{};
  std::memset(record.szName, 'n', sizeof record.szName);
  record.state = 1;
  EXPECT_EQ(fieldText(record.szName), std::string(128, 'n'));
}

}  // namespace
}  // namespace foundation
