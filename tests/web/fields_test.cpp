// Field behaviour checked directly on a store: decibel conversion and limits, station messages, the
// terminal's key rule on real fields, control channel numbers, text arrays.
#include "platform/config_store.h"
#include "web/basic_fields.h"
#include "web/control_fields.h"
#include "web/level_fields.h"
#include "web/own_fields.h"

#include <gtest/gtest.h>

namespace {

/// Posted variables in order.
web::FormData form(std::initializer_list<std::pair<std::string, std::string>> entries) {
  // The parentheses choose the vector's initializer-list constructor, which keeps the entries in
  // the order written and keeps repeated names.
  return web::FormData(std::vector<std::pair<std::string, std::string>>(entries));
}

class FieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The store is also set as the process-wide settings store, where the station fields can find
    // the record of station "12". TearDown has to reset the pointer, because the store dies with
    // the fixture.
    platform::setSettingsStore(&store);
    // The station's name is the text before the first comma. Its angle brackets let the tests see
    // that names are escaped in messages.
    store.setString("Radiostations", "12", "Пост <1>,1,1");
  }
  void TearDown() override { platform::setSettingsStore(nullptr); }

  web::FieldValues load(const web::Field& field) const {
    web::FieldValues values;
    field.LoadFromConfig(context, values);
    return values;
  }
  /// Validates, and stores only when valid, as a page does.
  bool post(const web::Field& field, const web::FormData& data, std::string& messages) {
    // Validation covers the whole form before anything is saved, so a refused post leaves the
    // store unchanged.
    if (!field.ValidateAll(data, messages)) return false;
    field.SaveToConfig(data, context);
    return true;
  }

  platform::ConfigStore store;
  // This section receives values whose full name does not lead to a section of its own. The member
  // is initialised from `store` and so must be declared after it.
  web::FieldContext context{store, "SpeechDevicesParameters"};
};

TEST_F(FieldTest, DecibelFieldStoresFactorsAndRefusesWhatIsOutOfRangeOrNoNumber) {
  web::CHTTPCompositeVolumeField device("Headset 1", "Headset 1");
  // The composite puts its own name in front, which makes the posted variable and the key "Headset
  // 1 :input". The limits are -20 and 20 dB, and the initial factor is 1.0.
  device.Append(std::make_unique<web::CHTTPDoubleDBField>(":input", "Вход", -20, 20, 1.0, "дБ"));
  struct Case {
    const char* text;
    bool accepted;
    // The factor is 10^(dB/20), so -6.5 gives 0.473151. The limits apply to the fraction too: 20.9
    // is refused, not cut to 20. "1e400" overflows a double and is refused, while "-inf" is
    // accepted as factor 0, the value a field shows as "-inf".
    double factor;
  } cases[] = {
      {"6", true, 1.9952623},  {"0", true, 1.0},     {"-20", true, 0.1},  {"20", true, 10.0},
      {"-6.5", true, 0.473151}, {"abc", false, 0},   {"", false, 0},      {"20.9", false, 0},
      {"-20.5", false, 0},      {"nan", false, 0},   {"1e400", false, 0},  {"-inf", true, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, a factor accepted in an earlier pass would still be there when a refused case
    // checks that the key is missing.
    store.deleteKey("SpeechDevicesParameters", "Headset 1 :input");
    std::string messages;
    EXPECT_EQ(post(device, form({{"Headset 1 :input", c.text}}), messages), c.accepted);
    if (c.accepted) {
      // The default of -1 lies far from all expected factors, so a value that was never stored
      // cannot pass.
      EXPECT_NEAR(store.getReal("SpeechDevicesParameters", "Headset 1 :input", -1), c.factor, 1e-5);
    } else {
      EXPECT_EQ(messages, "Коэффициент усиления должен быть между -20 и 20.<BR>");
      EXPECT_FALSE(store.hasKey("SpeechDevicesParameters", "Headset 1 :input"));
    }
  }
}

TEST_F(FieldTest, DecibelFieldShowsTheStoredFactorOrTheInitialOne) {
  web::CHTTPDoubleDBField field("Speaker :output", "Выход", -20, 20, 0.5, "дБ");
  // Nothing is stored yet, so the initial factor 0.5 is shown: 20*log10(0.5) = -6.02 after
  // rounding to two decimals.
  EXPECT_EQ(load(field).at("Speaker :output"), "-6.02");
  store.setReal("SpeechDevicesParameters", "Speaker :output", 0.177828);
  EXPECT_EQ(load(field).at("Speaker :output"), "-15.00");
  store.setReal("SpeechDevicesParameters", "Speaker :output", 1.0);
  EXPECT_EQ(load(field).at("Speaker :output"), "0.00");
  store.setReal("SpeechDevicesParameters", "Speaker :output", 0.0);
  EXPECT_EQ(load(field).at("Speaker :output"), "-inf");
}

TEST_F(FieldTest, StationFieldsStoreInTheStationSectionAndNameTheStationWhenRefused) {
  web::CompositeField station("RadiostationsControl\\12", "Пост");
  station.Append(std::make_unique<web::CHTTPMyDoubleDBField>("12", "Уровень передачи р/с:", "TransmitVolume", "Уровень",
                                                             -20, 0.5, 1.0, "дБ"));
  station.Append(std::make_unique<web::CHTTPMyIntegerField>(
      "12", "Статус радиостанции (1 - основная, 2 - резервная) ", "Status", "Статус", 1, 2, 1));

  std::string messages;
  EXPECT_TRUE(post(station,
                   form({{"RadiostationsControl\\12 TransmitVolume", "-20"}, {"RadiostationsControl\\12 Status", "2"}}),
                   messages));
  // The part before the blank, "RadiostationsControl\12", becomes the section and the rest the
  // key, so the context's page section is not used.
  EXPECT_NEAR(store.getReal("RadiostationsControl\\12", "TransmitVolume"), 0.1, 1e-9);
  EXPECT_EQ(store.getInteger("RadiostationsControl\\12", "Status"), 2);
  EXPECT_FALSE(store.hasKey("SpeechDevicesParameters", "Status"));

  // 1 dB lies above this field's limit of 0.5. The form has no Status and the message does not
  // mention it: a variable that was not posted is no error, while an empty one is, as the decibel
  // cases show.
  EXPECT_FALSE(post(station, form({{"RadiostationsControl\\12 TransmitVolume", "1"}}), messages));
  EXPECT_EQ(messages, "Уровень передачи р/с:Пост &lt;1&gt;(12) должен быть между -20 и 0.5.<BR>");

  const struct {
    const char* text;
    bool accepted;
  } statusCases[] = {{"0", false}, {"1", true}, {"2", true}, {"3", false}, {"abc", false}};
  for (const auto& c : statusCases) {
    SCOPED_TRACE(c.text);
    // The same string serves all passes and is compared as a whole, so text from an earlier
    // refusal must not remain.
    messages.clear();
    EXPECT_EQ(post(station, form({{"RadiostationsControl\\12 Status", c.text}}), messages), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(messages, "Статус радиостанции (1 - основная, 2 - резервная) Пост &lt;1&gt;(12) должен быть между 1 и "
                          "2.<BR>");
    }
  }
}

TEST_F(FieldTest, OwnFieldsFallBackToTheirInitialValues) {
  web::CHTTPMySelectField select("Mode", "Режим", {"a", "b", "c"}, 1);
  web::CHTTPMyStringField text("Name", "Имя", 20, "none");
  // The last constructor argument is an index into the choices, so 1 selects "b" while nothing is
  // stored.
  EXPECT_EQ(load(select).at("Mode"), "b");
  EXPECT_EQ(load(text).at("Name"), "none");
  store.setString("SpeechDevicesParameters", "Mode", "c");
  EXPECT_EQ(load(select).at("Mode"), "c");
}

TEST_F(FieldTest, BoundSectionKeepsBlanksOfAStationId) {
  web::CompositeField station("RadiostationsControl\\st 1", "Пост");
  // The terminal's rule turns blanks before the last one into section separators, which would make
  // the section "RadiostationsControl\st\1". Binding fixes the section as written, blank included.
  station.BindSection("RadiostationsControl\\st 1");
  station.Append(std::make_unique<web::CHTTPMyIntegerField>("st 1", "Статус ", "Status", "Статус", 1, 2, 1));
  std::string messages;
  ASSERT_TRUE(post(station, form({{"RadiostationsControl\\st 1 Status", "2"}}), messages));
  EXPECT_EQ(store.getInteger("RadiostationsControl\\st 1", "Status"), 2);
}

TEST(ControlChannel, ShownNumbersMapToDeviceChannelsAndBack) {
  // Shown 1 to 5 map to 11 to 15, and 6 to 8 map to 25 to 27. Shown 9 has no channel and is stored
  // as 0, so it comes back as 0 and not as 9.
  const int stored[] = {0, 11, 12, 13, 14, 15, 25, 26, 27, 0};
  for (int shown = 0; shown <= 9; ++shown) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(web::ShownToStoredChannel(shown), stored[shown]);
    EXPECT_EQ(web::StoredToShownChannel(stored[shown]), shown <= 8 ? shown : 0);
  }
  EXPECT_EQ(web::ShownToStoredChannel(-1), 0);
  // 16 lies in the gap between the two stored ranges and counts as no channel.
  EXPECT_EQ(web::StoredToShownChannel(16), 0);
}

TEST_F(FieldTest, ArrayAddsEntriesAndRemovesMarkedOnes) {
  context.pageSection = "GgsGatewayRoute";
  web::ArrayField routes("GgsGatewayRoute", "Шлюзы", 20);
  std::string messages;
  // The posted size counts the entries that existed when the page was shown. The entry numbered
  // one above it is the row for a new one, here "1" with size 0.
  ASSERT_TRUE(post(routes, form({{"GgsGatewayRoute Array Size", "0"}, {"GgsGatewayRoute 1", "10.0.0.1"}}), messages));
  ASSERT_TRUE(post(routes,
                   form({{"GgsGatewayRoute Array Size", "1"},
                             {"GgsGatewayRoute 1", "10.0.0.1"},
                             {"GgsGatewayRoute 2", "10.0.0.2"}}),
                   messages));
  EXPECT_EQ(store.getInteger("GgsGatewayRoute", "GgsGatewayRoute Array Size"), 2);
  EXPECT_EQ(store.getString("GgsGatewayRoute", "GgsGatewayRoute 2"), "10.0.0.2");

  ASSERT_TRUE(post(routes,
                   form({{"GgsGatewayRoute Array Size", "2"},
                             {"GgsGatewayRoute 1", "10.0.0.1"},
                             {"GgsGatewayRoute 1 Remove", "TRUE"},
                             {"GgsGatewayRoute 2", "10.0.0.2"},
                             {"GgsGatewayRoute 3", ""}}),
                   messages));
  EXPECT_EQ(store.getInteger("GgsGatewayRoute", "GgsGatewayRoute Array Size"), 1);
  EXPECT_EQ(store.getString("GgsGatewayRoute", "GgsGatewayRoute 1"), "10.0.0.2");
  EXPECT_FALSE(store.hasKey("GgsGatewayRoute", "GgsGatewayRoute 2"));
}

}  // namespace
