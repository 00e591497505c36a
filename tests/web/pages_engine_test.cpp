// Pages whose settings the call engine uses: a station's control channel changed on the radio station
// page, and the sound signal settings handed to the link thread when the sounds page is built.
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"
#include "support/wait_until.h"
#include "web/authority.h"
#include "web/config_page.h"
#include "web/device_pages.h"
#include "web/radiostation_page.h"
#include "web/service_process.h"
#include "web/sound_device_page_set.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using namespace foundation;

/// The engine among its fakes, and the web service on its store.
class PagesWithEngine : public ::testing::Test {
protected:
  PagesWithEngine() { h.setHostAddress("10.0.0.5"); }
  ~PagesWithEngine() override { process.listener().Stop(); }

  void listen() {
    std::string error;
    ASSERT_TRUE(process.ListenForHTTP("127.0.0.1", 0, error)) << error;
    ASSERT_TRUE(testsupport::waitUntil([this] { return process.listener().IsRunning(); }));
  }
  httplib::Result post(const std::string& path, const std::string& body) {
    httplib::Client client("127.0.0.1", process.listener().Port());
    client.set_basic_auth("admin", "secret");
    return client.Post(path, body, "application/x-www-form-urlencoded");
  }

  void publishStationPage() {
    auto page = std::make_shared<web::CMyConfigPage>(process, "RadiostationsControl", admin);
    platform::Config config(h.config(), "RadiostationsControl");
    web::BuildRadiostationsControlPage(
        config, *page, [this](int kind) { return h.usb().GetSoundDeviceList(kind); }, h.linkQueue());
    web::HtmlWriter html;
    page->BuildHTML(html);
    process.AddResource(page);
  }

  /// How many stations the engine counts as receiving after the control unit reports `channel` busy.
  int receivingAfterBusy(std::uint32_t channel) {
    INTERFACE_CHANNEL_MSG record{};
    record.channel = channel;
    copyText(record.szDevice, "radio control #1");
    h.postRecord(INTERFACE_RADIOSTATION_BUSY_EVENT, record);
    h.sync();
    const int receiving = h.loadStatistics().GetReceivingCount();
    h.postRecord(INTERFACE_RADIOSTATION_FREE_EVENT, record);
    h.sync();
    return receiving;
  }

  engine::test::EngineHarness h;
  web::PWLibHttpServiceProcess process{h.config()};
  std::shared_ptr<const web::Authority> admin = web::Authority::Administrator(process.GetName(), "admin", "secret");
};

TEST_F(PagesWithEngine, StationControlChannelChangedOnThePageIsUsedByTheEngine) {
  h.config().setString("Radiostations", "101", "Станция 1,0,1,0.0.0.0");
  h.config().setString("RadiostationsControl\\101", "Control", "11*radio control #1");
  h.watchControlThread("radio control #1");
  publishStationPage();
  listen();
  h.sync();
  h.clearRecords();
  EXPECT_EQ(receivingAfterBusy(1), 1);  // channel 1 is the receive channel of control channel 11

  // Shown channel 6 is the unit's control channel 25, whose receive channel is 19.
  const auto reply = post("/RadiostationsControl", webtest::formBody({{"RadiostationsControl\\101 Control",
                                                                       "radio control #1"},
                                                                      {"RadiostationsControl\\101 Channel", "6"}}));
  ASSERT_TRUE(reply);
  ASSERT_THAT(reply->body, HasSubstr("Новая конфигурация установлена"));
  EXPECT_EQ(h.config().getString("RadiostationsControl\\101", "Control"), "25*radio control #1");
  EXPECT_EQ(receivingAfterBusy(19), 1);
  EXPECT_EQ(receivingAfterBusy(1), 0);

  // The next build of the page has the engine apply the station's settings on its control unit.
  h.clearRecords();
  publishStationPage();
  h.sync();
  const auto applied = h.controlRecords("radio control #1");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].code, USB_SET_VOLUME);
  EXPECT_EQ(applied[0].text(), "101");
}

/// A monitor without devices, for the device pages published alongside the sounds page.
class NoDevices final : public web::DevicePageMonitor {
public:
  std::vector<std::string> GetSoundDeviceList(int) override { return {}; }
  std::vector<std::string> GetPttDeviceNames() override { return {}; }
  void SetInputGain(const std::string&, double) override {}
  void SetOutputGain(const std::string&, double) override {}
  void SetSelfListening(const std::string&, bool, double) override {}
  void SetLoopback(const std::string&, bool, int) override {}
};

TEST_F(PagesWithEngine, SoundsPageHandsTheStoredSignalSettingsToTheLinkThread) {
  h.config().setString("SoundsParameters", "BusySoundFile", "busy.wav");
  h.config().setInteger("SoundsParameters", "BlockedSoundFilePeriod", 300);
  h.config().setBoolean("SoundsParameters", "EnableRingInSoundFile", false);
  NoDevices devices;
  web::AddSoundAndDevicePages(process, admin, &h.engine(), devices);

  const auto settings = h.engine().GetSoundSettings();
  EXPECT_EQ(settings.BusySoundFile, "busy.wav");
  EXPECT_EQ(settings.BlockedSoundFilePeriod, 300);
  EXPECT_EQ(settings.EnableRingInSoundFile, 0);
  EXPECT_EQ(settings.EnableBuzzerSoundFile, 1);
  EXPECT_EQ(settings.RingOutSoundPeriod, 4000);

  const auto page = std::dynamic_pointer_cast<const web::CMyConfigPage>(process.space().Find("/SoundsParameters"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->fields().size(), 30u);
  EXPECT_EQ(page->fields().front()->name(), "ClickSoundFile");
  EXPECT_EQ(page->fields()[23]->name(), "BlockedSoundFilePeriod");
  EXPECT_EQ(page->fields().back()->name(), "UrgentCallSoundPeriod");

  listen();
  const auto refused = post("/SoundsParameters", webtest::formBody({{"BusySoundPeriod", "10001"}}));
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->body, HasSubstr("Введены неправильные параметры"));
  EXPECT_EQ(h.config().getInteger("SoundsParameters", "BusySoundPeriod", -1), -1);
}

}  // namespace
