// The gatekeeper fields of the endpoint parameters page: the stored password never reaches the browser or
// the trace, an empty entry keeps it, a typed one is stored as typed, and the registration after the next
// set-up of the page asks for the posted time-to-live with the posted password handed to the stack.
#include "call/my_endpoint.h"
#include "foundation/queue.h"
#include "foundation/trace_capture.h"
#include "h323stack/test_gatekeeper.h"
#include "platform/timer_service.h"
#include "web/page_field_adapter.h"
#include "web/web_service.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class EndPointGatekeeperPage : public webtest::WebServerTest {
protected:
  void SetUp() override {
    WebServerTest::SetUp();
    store.setBoolean("EndPointParameters", "UseGatekeeper", true);
    store.setString("EndPointParameters", "GatekeeperHost", gatekeeper.addressText());
    store.setString("EndPointParameters", "GatekeeperPassword", kStored);
    endpoint.SetLocalUserName("1001");
  }

  /// Publishes the endpoint's page as the terminal's set-up and its device-page refresh do: building the
  /// page loads the endpoint's settings.
  void publishPage() {
    web::PublishConfigPage(process, {"EndPointParameters", "Параметры терминала", true,
                                     [this](web::CMyConfigPage& page) {
                                       web::PageFieldAdapter fields(page);
                                       EXPECT_TRUE(endpoint.LoadConfiguration(
                                           platform::Config(store, "EndPointParameters"), fields));
                                     }},
                           administrator("secret"));
  }
  void startService() {
    publishPage();
    listen();
  }

  std::string page() {
    const auto reply = get("/EndPointParameters");
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? reply->body : std::string{};
  }

  static constexpr const char* kStored = "gk<&>\"pw";
  h323::test::TestGatekeeper gatekeeper{h323::test::TestGatekeeper::Options()};
  platform::TimerService timers;
  foundation::Queue queue;
  call::CMyEndPoint endpoint{{queue, store, timers}};
};

TEST_F(EndPointGatekeeperPage, TheFieldsFollowUseGatekeeperInOrderAndThePasswordIsNeverEchoed) {
  startService();
  const std::string body = page();
  std::size_t at = 0;
  for (const char* name : {"UseGatekeeper", "RequireGatekeeper", "GatekeeperHost", "GatekeeperId",
                           "GatekeeperPassword", "GatekeeperInterface", "TimeToLive"}) {
    const std::size_t found = body.find(std::string("name=\"") + name + "\"", at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
    at = found;
  }
  EXPECT_THAT(body, HasSubstr("type=\"password\" name=\"GatekeeperPassword\" size=\"25\" value=\"\""));
  for (const char* form : {"gk<&>", "gk&lt;&amp;&gt;", "&quot;pw"}) EXPECT_THAT(body, Not(HasSubstr(form)));
  EXPECT_THAT(body, HasSubstr("name=\"TimeToLive\" size=\"10\" value=\"600\""));
}

TEST_F(EndPointGatekeeperPage, AnEmptyEntryKeepsThePasswordATypedOneIsStoredAsTypedAndNeverTraced) {
  startService();
  ASSERT_TRUE(post("/EndPointParameters", webtest::formBody({{"GatekeeperPassword", ""}, {"TimeToLive", "45"}})));
  EXPECT_EQ(store.getString("EndPointParameters", "GatekeeperPassword"), kStored);
  publishPage();
  EXPECT_EQ(endpoint.GetGatekeeperPassword(), kStored);

  const std::string typed = "новый & pw";
  foundation::testing::TraceCapture capture;
  const auto changed = post("/EndPointParameters", webtest::formBody({{"GatekeeperPassword", typed}}));
  ASSERT_TRUE(changed);
  EXPECT_THAT(changed->body, HasSubstr("Новая конфигурация установлена"));
  EXPECT_EQ(store.getString("EndPointParameters", "GatekeeperPassword"), typed);
  EXPECT_EQ(capture.count("GatekeeperPassword=********"), 1u);
  for (const std::string& line : capture.lines()) EXPECT_THAT(line, Not(HasSubstr("новый")));
  EXPECT_THAT(page(), Not(HasSubstr("новый")));

  // A time-to-live outside 1 to 3600 s refuses the whole post.
  const auto refused = post("/EndPointParameters", webtest::formBody({{"GatekeeperPassword", "x"}, {"TimeToLive", "0"}}));
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->body, HasSubstr("Введены неправильные параметры"));
  EXPECT_EQ(store.getString("EndPointParameters", "GatekeeperPassword"), typed);

  // After the terminal's next set-up of the page the registration asks for the posted time-to-live, with
  // the typed password handed to the stack.
  publishPage();
  endpoint.StartListener("ip$127.0.0.1:0");
  ASSERT_TRUE(endpoint.RegisterWithGatekeeper());
  EXPECT_EQ(endpoint.GetGatekeeperPassword(), typed);
  std::optional<long long> ttl;
  for (const auto& r : gatekeeper.received())
    if (r.kind == "registrationRequest") ttl = h323::rasBody(r.message)->find("timeToLive")->integer();
  EXPECT_EQ(ttl, 45);
}

}  // namespace
