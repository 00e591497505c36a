// The speech-device and line-interface pages: which device gets which fields under which keys, the settings
// handed to the devices while a page is built, posts stored under the device keys, and the sound signals
// page published without a link thread.
#include "platform/config_store.h"
#include "web/basic_fields.h"
#include "web/device_pages.h"
#include "web/sound_device_page_set.h"
#include "web_fixture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <map>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using webtest::formBody;

/// Device lists as the monitor would give them, and a log of every setting handed to it.
class FakeDeviceMonitor final : public web::DevicePageMonitor {
public:
  // Kind 1 returns `play` and any other number returns `all`, so these two lists alone decide
  // which devices a test presents as playing, recording or both.
  std::vector<std::string> GetSoundDeviceList(int kind) override { return kind == 1 ? play : all; }
  std::vector<std::string> GetPttDeviceNames() override { return ptt; }
  void SetInputGain(const std::string& device, double factor) override {
    // The log holds fmt's shortest text for a number, so a factor of 2.0 appears as "2" and a bool
    // as "true" or "false". The expected strings in the tests depend on this form.
    calls.push_back(fmt::format("input {} {}", device, factor));
  }
  void SetOutputGain(const std::string& device, double factor) override {
    calls.push_back(fmt::format("output {} {}", device, factor));
  }
  void SetSelfListening(const std::string& device, bool enable, double level) override {
    calls.push_back(fmt::format("self-listening {} {} {}", device, enable, level));
  }
  void SetLoopback(const std::string& device, bool enable, int value) override {
    calls.push_back(fmt::format("loop-back {} {} {}", device, enable, value));
  }

  std::vector<std::string> play, all, ptt;
  std::vector<std::string> calls;
};

// These constants have the "name|title" form that blocks() produces. They fit only titles with a
// blank before "дБ" in the lower limit; the speaker's output and the line interface's input are
// titled "(-20дБ", so those tests spell the text out.
constexpr const char* kInput = ":input|Усиление по входу (-20 дБ - 20 дБ)";
constexpr const char* kOutput = ":output|Усиление по выходу (-20 дБ - 20 дБ)";
constexpr const char* kControl = ":ptt|Управление";
constexpr const char* kSelfEnable = ":selflisteningenable|Включить самопрослушивание";

class DevicePagesTest : public webtest::WebServerTest {
protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // A headset listed with capitals and a trailing blank, a handset, a speaker, a line interface and a
    // play device of no known kind; a record-only microphone; a pedal that is only a push-to-talk key.
    devices.play = {"speaker #1", "Headset #1 ", "usb audio", "handset #2", "line interface #1"};
    // This is a copy, so a name a test later adds to `play` does not reach `all`. The channel page
    // test uses that to make a device that plays but does not record.
    devices.all = devices.play;
    devices.all.push_back("mic desk #1");
    // The headset appears here in small letters and without the trailing blank, unlike its entry
    // in `play`. The pages must bring both spellings to one name, or it would show up as two
    // devices. "handset #2" is left out, yet its block is expected to have the control field as
    // well.
    devices.ptt = {"headset #1", "pedal #1", "mic desk #1"};
  }

  // Builds one page directly, without the HTTP service. The builder also calls the setters of
  // `devices`, so `devices.calls` fills up even when the caller drops the returned page.
  std::shared_ptr<web::CMyConfigPage> build(const char* section) {
    auto page = std::make_shared<web::CMyConfigPage>(process, section, administrator("secret"));
    platform::Config config(store, section);
    if (std::string_view(section) == "ChannelParameters")
      EXPECT_TRUE(web::BuildChannelParametersPage(config, *page, devices));
    else
      EXPECT_TRUE(web::BuildSpeechDevicesPage(config, *page, devices));
    return page;
  }

  /// Each device block as its full name and its sub-fields' "name|title".
  static std::map<std::string, std::vector<std::string>> blocks(const web::CMyConfigPage& page,
                                                                std::vector<std::string>* order = nullptr) {
    // The map sorts by device name and so loses the order on the page; a test that checks the
    // order passes `order` to get it.
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& field : page.fields()) {
      // A cast to a reference throws std::bad_cast on a mismatch, so a top-level field that is not
      // a composite fails the test.
      const auto& block = dynamic_cast<const web::CompositeField&>(*field);
      EXPECT_EQ(block.title(), block.fullName());
      if (order) order->push_back(block.fullName());
      for (const auto& sub : block.fields()) {
        out[block.fullName()].push_back(sub->name() + "|" + sub->title());
        // The full name, such as "headset #1 :input", is the device name, one blank and the
        // sub-field's name. The same text serves as the posted variable and as the key in the
        // store.
        EXPECT_EQ(sub->fullName(), block.fullName() + " " + sub->name());
      }
    }
    return out;
  }

  // Tests change these lists before they build or publish a page, because the builders read them
  // during the build.
  FakeDeviceMonitor devices;
};

TEST_F(DevicePagesTest, SpeechDevicePageCompositionByDeviceKind) {
  // With self-listening on, the headset gets a fifth field for its level. The handset, whose flag
  // is not stored, stops at the switch that enables it.
  store.setBoolean("SpeechDevicesParameters", "headset #1 :selflisteningenable", true);
  std::vector<std::string> order;
  const auto shown = blocks(*build("SpeechDevicesParameters"), &order);

  // Blocks come grouped by kind and not in the order listed: "speaker #1" is first in `play` but
  // third here. "usb audio" and the line interface get no block on this page.
  EXPECT_THAT(order, ElementsAre("headset #1", "handset #2", "speaker #1", "mic desk #1", "pedal #1"));
  EXPECT_THAT(shown.at("headset #1"),
              ElementsAre(kInput, kOutput, kControl, kSelfEnable,
                          ":selflistening|Уровень самопрослушивания (-40 дБ - -12 дБ)"));
  EXPECT_THAT(shown.at("handset #2"), ElementsAre(kInput, kOutput, kControl, kSelfEnable));
  EXPECT_THAT(shown.at("speaker #1"), ElementsAre(":output|Усиление по выходу (-20дБ - 20 дБ)"));
  // The microphone is missing from `play`, so it has no output level; its control field goes with
  // its entry in `ptt`.
  EXPECT_THAT(shown.at("mic desk #1"), ElementsAre(kInput, kControl));
  EXPECT_THAT(shown.at("pedal #1"), ElementsAre(kControl));
}

TEST_F(DevicePagesTest, ChannelPageShowsOnlyLineInterfacesThatPlayAndRecord) {
  devices.play.push_back("line interface #2");  // plays but is not among the recording devices
  std::vector<std::string> order;
  const auto shown = blocks(*build("ChannelParameters"), &order);
  EXPECT_THAT(order, ElementsAre("line interface #1"));
  EXPECT_THAT(shown.at("line interface #1"),
              ElementsAre(":input|Усиление по входу (-20дБ - 20 дБ)", kOutput, ":loopback|Цифровой шлейф"));
}

TEST_F(DevicePagesTest, BuildingHandsTheStoredSettingsToTheDevices) {
  store.setReal("SpeechDevicesParameters", "headset #1 :input", 0.5);
  store.setReal("SpeechDevicesParameters", "headset #1 :output", 2);
  store.setBoolean("SpeechDevicesParameters", "headset #1 :selflisteningenable", true);
  store.setReal("SpeechDevicesParameters", "headset #1 :selflistening", 0.1);
  store.setReal("SpeechDevicesParameters", "handset #2 :selflistening", 0.02);  // off: still handed over
  store.setReal("SpeechDevicesParameters", "mic desk #1 :input", 3);
  build("SpeechDevicesParameters");
  // The calls go device by device in page order: input, output, then self-listening. A level that
  // is not stored is handed over as factor 1, which is 0 dB, as for both handset levels. The pedal
  // has no level and causes no call.
  EXPECT_THAT(devices.calls, ElementsAre("input headset #1 0.5", "output headset #1 2",
                                         "self-listening headset #1 true 0.1", "input handset #2 1",
                                         "output handset #2 1", "self-listening handset #2 false 0.02",
                                         "output speaker #1 1", "input mic desk #1 3"));

  devices.calls.clear();
  store.deleteKey("SpeechDevicesParameters", "handset #2 :selflistening");
  build("SpeechDevicesParameters");
  // With no stored level the device gets 0.251189, which is 10^(-12/20), the upper end of the -40
  // to -12 dB range.
  EXPECT_THAT(devices.calls, ::testing::Contains("self-listening handset #2 false 0.251189"));

  devices.calls.clear();
  store.setReal("ChannelParameters", "line interface #1 :output", 0.5);
  store.setBoolean("ChannelParameters", "line interface #1 :loopback", true);
  build("ChannelParameters");
  // The missing input level again becomes 1. The loop-back call carries the stored flag and a
  // value of 0.
  EXPECT_THAT(devices.calls, ElementsAre("input line interface #1 1", "output line interface #1 0.5",
                                         "loop-back line interface #1 true 0"));
}

TEST_F(DevicePagesTest, PostedLevelsAreStoredUnderTheDeviceKeys) {
  devices.all.push_back("odd\\mic");  // a name with a backslash keeps its values in the page's section
  web::AddDevicePages(process, administrator("secret"), devices);
  listen();
  const auto page = get("/SpeechDevicesParameters");
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, HasSubstr("Параметры разговорных устройств"));
  // Nothing is stored for this microphone yet, so the page shows the initial factor 1 in decibels:
  // 20*log10(1) = 0.00.
  EXPECT_THAT(page->body, HasSubstr("name=\"mic desk #1 :input\" size=\"10\" value=\"0.00\""));

  // Levels are posted in decibels and stored as factors, 10^(dB/20): "-20" becomes 0.1 and "6"
  // becomes about 1.9953.
  ASSERT_TRUE(post("/SpeechDevicesParameters", formBody({{"mic desk #1 :input", "-20"},
                                                         {"headset #1 :output", "6"},
                                                         {"pedal #1 :ptt", "5*ptt control #1"},
                                                         {"headset #1 :selflisteningenable", "TRUE"},
                                                         {"odd\\mic :input", "6"}})));
  EXPECT_DOUBLE_EQ(store.getReal("SpeechDevicesParameters", "mic desk #1 :input"), 0.1);
  EXPECT_NEAR(store.getReal("SpeechDevicesParameters", "headset #1 :output"), 1.9953, 1e-4);
  EXPECT_EQ(store.getString("SpeechDevicesParameters", "pedal #1 :ptt"), "5*ptt control #1");
  EXPECT_TRUE(store.getBoolean("SpeechDevicesParameters", "headset #1 :selflisteningenable"));
  EXPECT_NEAR(store.getReal("SpeechDevicesParameters", "odd\\mic :input"), 1.9953, 1e-4);
  // Splitting the name at its backslash would have put the value in section "odd" under "mic
  // :input"; this shows that no such key was written.
  EXPECT_FALSE(store.hasKey("odd", "mic :input"));

  const auto refused = post("/ChannelParameters", formBody({{"line interface #1 :input", "21"}}));
  // A refusal also arrives as a page, so this proves only that a reply came. The message and the
  // missing key below prove that 21 dB was turned down.
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->body, HasSubstr("Коэффициент усиления должен быть между -20 и 20.<BR>"));
  EXPECT_FALSE(store.hasKey("ChannelParameters", "line interface #1 :input"));
  ASSERT_TRUE(post("/ChannelParameters", formBody({{"line interface #1 :loopback", "TRUE"}})));
  EXPECT_TRUE(store.getBoolean("ChannelParameters", "line interface #1 :loopback"));
}

TEST_F(DevicePagesTest, WithoutDevicesOrLinkThreadThePagesHaveNoFields) {
  devices.play.clear();
  devices.all.clear();
  devices.ptt.clear();
  // The null pointer stands for the absent link thread. The sounds page must still be published,
  // as the loop expects status 200 from all three addresses.
  web::AddSoundAndDevicePages(process, administrator("secret"), nullptr, devices);
  listen();
  for (const char* page : {"/SoundsParameters", "/SpeechDevicesParameters", "/ChannelParameters"}) {
    const auto reply = get(page);
    ASSERT_TRUE(reply) << page;
    EXPECT_EQ(reply->status, 200) << page;
    EXPECT_THAT(reply->body, Not(HasSubstr("<input type=\"text\""))) << page;
  }
  // Empty lists must also mean that no setter was called while the pages were built.
  EXPECT_THAT(devices.calls, IsEmpty());
}

}  // namespace
