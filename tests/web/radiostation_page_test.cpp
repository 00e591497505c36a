// The radio station control page: each station's block (title, fields in order, values shown), the
// device lists it offers, the apply record it posts per station, and posts stored in the station's section.
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "web/basic_fields.h"
#include "web/radiostation_page.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using webtest::formBody;

/// Keeps every posted record instead of waking a consumer.
class RecordingQueue final : public foundation::Queue {
public:
  // Copies `size` bytes with an explicit length, so zero bytes inside a record survive and the
  // record stays readable after the caller's buffer is gone. The tests depend on this to see the
  // terminating zero of a station id.
  bool Post(std::uint32_t code, std::uint32_t size, const void* data) override {
    // A null `data` is not handled, so a record posted here must carry bytes.
    posted.emplace_back(code, std::string(static_cast<const char*>(data), size));
    return true;
  }
  std::vector<std::pair<std::uint32_t, std::string>> posted;
};

// The escaped backslash is a single character at run time. The same text serves as the store
// section of station 12 and as the prefix of its field names in the form.
constexpr const char* kSection12 = "RadiostationsControl\\12";
// The speech-device selections sit two composites below the station block, each named by the section.
constexpr const char* kReceiveRow12 = "RadiostationsControl\\12 RadiostationsControl\\12 RadiostationsControl\\12 ";

class RadiostationPageTest : public webtest::WebServerTest {
protected:
  // The base set-up runs first because it installs `store` as the process-wide settings store. The
  // stations go in before build(), which reads them.
  void SetUp() override {
    WebServerTest::SetUp();
    // The key is the station id and the text before the first comma its description, which
    // together give the block title "Берег(12)".
    store.setString("Radiostations", "12", "Берег,0,1,,,");
    store.setString("Radiostations", " 7", ",0,1,,,");  // no description; the id is trimmed
  }

  // Builds the page without serving it. The apply records are posted during this call, so a test
  // can check `linkQueue` without opening a port. Store values that the page should show must be
  // set before it.
  std::shared_ptr<web::CMyConfigPage> build() {
    auto page = std::make_shared<web::CMyConfigPage>(process, "RadiostationsControl", administrator("secret"));
    platform::Config config(store, "RadiostationsControl");
    // Kind 1 yields the play list and any other kind the list of all devices. "Mic B" is missing
    // from the first, which lets a test tell which list a selection was built from.
    const web::SoundDeviceLister devices = [](int kind) {
      return kind == 1 ? std::vector<std::string>{"Speaker A"} : std::vector<std::string>{"Speaker A", "Mic B"};
    };
    EXPECT_TRUE(web::BuildRadiostationsControlPage(config, *page, devices, linkQueue));
    return page;
  }

  // The page's HTML is built and the page registered before the listener starts, so the first
  // request already finds it. Call it once per test, after the store is prepared.
  void publish(const std::shared_ptr<web::CMyConfigPage>& page) {
    web::HtmlWriter html;
    web::StartServicePage(html, process, "Параметры радиостанций");
    page->BuildHTML(html);
    process.AddResource(page);
    listen();
  }

  // The cast is to a reference, so a field that is not a composite throws std::bad_cast and fails
  // the test instead of giving a null pointer.
  static const web::CompositeField& composite(const web::Field& field) {
    return dynamic_cast<const web::CompositeField&>(field);
  }
  // Joins the short name, not fullName(), with the title as "name|title", so one ElementsAre
  // checks names, titles and order together. A nested composite appears under its section name.
  static std::vector<std::string> namesAndTitles(const web::CompositeField& block) {
    std::vector<std::string> out;
    for (const auto& field : block.fields()) out.push_back(field->name() + "|" + field->title());
    return out;
  }

  // Passed to the build by reference. It is a fixture member, so it outlives the page that a test
  // holds.
  RecordingQueue linkQueue;
};

// Walks the field tree directly, with no HTTP involved: station block, then the device composite
// at its end, then the receive and transmit rows inside that.
TEST_F(RadiostationPageTest, OneBlockPerStationWithTitleFieldOrderAndApplyRecord) {
  const auto page = build();
  ASSERT_EQ(page->fields().size(), 2u);

  const auto& first = composite(*page->fields()[0]);
  EXPECT_EQ(first.fullName(), kSection12);
  EXPECT_EQ(first.title(), "Берег(12)");
  // The key was stored as " 7" with a leading space. The section name must not contain it, or the
  // station's settings would be looked up under another section.
  EXPECT_EQ(page->fields()[1]->fullName(), "RadiostationsControl\\7");
  // An empty description leaves just the id in parentheses.
  EXPECT_EQ(page->fields()[1]->title(), "(7)");

  EXPECT_THAT(namesAndTitles(first),
              ElementsAre("Control|Устройство управления", "Channel|Канал управления", "Input|Прием",
                          "Output|Передача", "Status|Статус", "Pair|Сопряженная р/с",
                          "TransmitVolume|Коэффициент усиления передатчика (0дБ - 8дБ)",
                          "SelfListeningVolume|Коэффициент ослабления самопрослушивания (-38дБ - 15дБ)",
                          "SelfListeningEnable|Включение самопрослушивания",
                          "InhibitDisablingRadioReceiver|Включение режима запрета отключения последней "
                          "импользуемой р/с",
                          std::string(kSection12) + "|Разговорные приборы"));
  // The device composite is the last field of the station block. A field added after it would
  // break this lookup.
  const auto& devices = composite(*first.fields().back());
  ASSERT_EQ(devices.fields().size(), 2u);
  // The first entry has an empty name and only a title, so it acts as the row's caption; the
  // device selections follow it.
  EXPECT_THAT(namesAndTitles(composite(*devices.fields()[0])),
              ElementsAre("|Прослушивание", "Headset1|Гарнитура №1", "Headset2|Гарнитура №2",
                          "Speaker|Громкоговоритель"));
  EXPECT_THAT(namesAndTitles(composite(*devices.fields()[1])),
              ElementsAre("|Передача", "MicHeadset1|Гарнитура №1", "MicHeadset2|Гарнитура №2",
                          "MicDesk|Настольный микрофон", "MicHand1|Ручной микрофон №1",
                          "MicHand2|Ручной микрофон №2"));

  // One apply record per station, its id with the terminating zero.
  ASSERT_EQ(linkQueue.posted.size(), 2u);
  EXPECT_EQ(linkQueue.posted[0].first, foundation::RADIOSTATION_CONFIG_APPLY);
  // The length is given because a string built from the bare literal would stop at the zero: "12"
  // plus the zero is 3 bytes.
  EXPECT_EQ(linkQueue.posted[0].second, std::string("12\0", 3));
  EXPECT_EQ(linkQueue.posted[1].first, foundation::RADIOSTATION_CONFIG_APPLY);
  // The id in the record is the trimmed one, so 2 bytes and not 3.
  EXPECT_EQ(linkQueue.posted[1].second, std::string("7\0", 2));
}

// The section is removed before the build. build() itself expects a true result, so having no
// stations counts as success.
TEST_F(RadiostationPageTest, NoStationsGiveAnEmptyPageAndNoRecord) {
  store.deleteSection("Radiostations");
  EXPECT_THAT(build()->fields(), IsEmpty());
  EXPECT_THAT(linkQueue.posted, IsEmpty());
}

TEST_F(RadiostationPageTest, ShownValuesControlAddressStatusAndDevicesNotAttached) {
  // The stored address is a code, an asterisk and a device name. Here "11*radio control 1" is
  // shown as the device "radio control 1" and channel 1.
  store.setString(kSection12, "Control", "11*radio control 1");
  store.setString(kSection12, "Input", "Radio line 9");  // not attached
  store.setInteger(kSection12, "Status", 2);
  store.setString(kSection12, "Pair", "7");
  // The part after @ names a host. For such an address the page shows an empty device text but
  // still the channel, 3 for code 13.
  store.setString("RadiostationsControl\\7", "Control", "13*radio control 2@192.0.2.5");  // another host's
  publish(build());

  const auto reply = get("/RadiostationsControl");
  ASSERT_TRUE(reply);
  const std::string& body = reply->body;
  // The expected size is 15, the length of this device name, while the empty device text of
  // station 7 gets 20.
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\12 Control\" size=\"15\" value=\"radio control 1\""));
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\12 Channel\" size=\"10\" value=\"1\""));
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\7 Control\" size=\"20\" value=\"\""));
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\7 Channel\" size=\"10\" value=\"3\""));
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\12 Status\" size=\"10\" value=\"2\">  Резервная"));
  // Station 7 has no stored status, so this checks the initial value 1.
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\7 Status\" size=\"10\" value=\"1\">  Основная"));
  EXPECT_THAT(body, HasSubstr("name=\"RadiostationsControl\\12 Pair\" size=\"4\" value=\"7\""));
  // A device that is not attached is added to the list of all devices, selected, and offered to the
  // station built after it, while the play list does not get it.
  EXPECT_THAT(body, HasSubstr("<select name=\"RadiostationsControl\\12 Input\"><option value=\"Speaker A\">Speaker A"
                              "</option><option value=\"Mic B\">Mic B</option><option value=\"\"></option>"
                              "<option value=\"Radio line 9\" selected=\"selected\">"));
  EXPECT_THAT(body, HasSubstr("<select name=\"RadiostationsControl\\7 Input\"><option value=\"Speaker A\">Speaker A"
                              "</option><option value=\"Mic B\">Mic B</option><option value=\"\" "
                              "selected=\"selected\"></option><option value=\"Radio line 9\">"));
  EXPECT_THAT(body, HasSubstr("<select name=\"RadiostationsControl\\7 Output\"><option value=\"Speaker A\">"
                              "Speaker A</option><option value=\"\" selected=\"selected\"></option></select>"));
  EXPECT_THAT(body, HasSubstr("value=\"-15.00\""));  // self-listening at its initial factor
}

// Each outcome is read back through the foundation accessors rather than the page, which shows
// that the web form and the rest of the program agree on sections and keys.
TEST_F(RadiostationPageTest, PostStoresIntoTheStationSectionAndARangeFaultNamesTheStation) {
  publish(build());
  // The prefix already ends in a space, so the field name is simply appended.
  const std::string headset1 = std::string(kReceiveRow12) + "Headset1";
  ASSERT_TRUE(post("/RadiostationsControl", formBody({{"RadiostationsControl\\12 Status", "2"},
                                                      {"RadiostationsControl\\12 TransmitVolume", "6"},
                                                      {headset1, "Speaker A"}})));
  EXPECT_EQ(foundation::Radiostation_GetStatus("12"), 2);
  double volume = 0;
  ASSERT_TRUE(foundation::Radiostation_GetTransmitVolume("12", volume));
  // The form takes decibels and the accessor returns a linear factor: 10^(6/20) = 1.9953 for the
  // posted 6.
  EXPECT_NEAR(volume, 1.9953, 1e-3);
  // Index 0 is the selection posted as Headset1.
  EXPECT_EQ(foundation::CRadiostationCfg("12").GetReciveDevice(0), "Speaker A");
  // The post named only station 12, so station 7 must still report its initial status.
  EXPECT_EQ(foundation::Radiostation_GetStatus("7"), 1);

  // Status 3 is out of range while "Mic B" is a valid choice. Posting both together shows that one
  // bad field keeps the whole post from being stored.
  const auto refused = post("/RadiostationsControl", formBody({{"RadiostationsControl\\12 Status", "3"},
                                                               {headset1, "Mic B"}}));
  // Only checks that a reply arrived. The refusal itself is recognised by the message in the body,
  // which carries the station's title.
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->body, HasSubstr("Статус радиостанции (1 - основная, 2 - резервная) Берег(12) должен быть "
                                       "между 1 и 2.<BR>"));
  EXPECT_EQ(foundation::Radiostation_GetStatus("12"), 2);
  EXPECT_EQ(foundation::CRadiostationCfg("12").GetReciveDevice(0), "Speaker A");
}

// A post of the page as it shows keeps what it does not show: station 5 is controlled through another
// terminal's device, which shows as an empty device text. A new channel for it keeps that device and host;
// a device typed for it replaces the address.
TEST_F(RadiostationPageTest, APostKeepsTheDeviceAndHostOfAnotherTerminalsControlAddress) {
  // Added before publish(), since the page gets its station blocks when it is built.
  store.setString("Radiostations", "5", "Мыс,0,1,,,");
  store.setString(kSection12, "Control", "11*radio control 1");
  store.setString("RadiostationsControl\\5", "Control", "25*radio control@192.0.2.5");
  publish(build());
  // Sends device and channel for both stations each time, as a browser submits the whole form, so
  // an unchanged field is posted too.
  const auto postControl = [this](const std::string& channel12, const std::string& device5, const std::string& channel5) {
    return post("/RadiostationsControl", formBody({{"RadiostationsControl\\12 Control", "radio control 1"},
                                                   {"RadiostationsControl\\12 Channel", channel12},
                                                   {"RadiostationsControl\\5 Control", device5},
                                                   {"RadiostationsControl\\5 Channel", channel5}}));
  };
  ASSERT_TRUE(postControl("2", "", "6"));
  // Channel 2 turns code 11 into 12 and the device name stays.
  EXPECT_EQ(foundation::Radiostation_GetControl("12"), "12*radio control 1");
  // Code 25 corresponds to channel 6, so posting 6 with the empty device text is a post without
  // changes. The empty text must not erase the stored device or host.
  EXPECT_EQ(foundation::Radiostation_GetControl("5"), "25*radio control@192.0.2.5");

  ASSERT_TRUE(postControl("2", "", "7"));
  // Channel 7 moves the code from 25 to 26; device and host come from the stored address, because
  // the form did not carry them.
  EXPECT_EQ(foundation::Radiostation_GetControl("5"), "26*radio control@192.0.2.5");

  ASSERT_TRUE(postControl("2", "radio control 3", "7"));
  // A typed device replaces the name and also drops the @host part, while the code for channel 7
  // is kept.
  EXPECT_EQ(foundation::Radiostation_GetControl("5"), "26*radio control 3");
}

}  // namespace
