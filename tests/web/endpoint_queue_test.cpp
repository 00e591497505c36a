// The incoming queue size posted on the endpoint parameters page, applied by the running engine: with a
// queue of one, a second offered call is refused while the first waits.
#include "call/my_endpoint.h"
#include "engine/ports/connection_port.h"
#include "engine/call_road_support.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "support/wait_until.h"
#include "web/authority.h"
#include "web/config_page.h"
#include "web/page_field_adapter.h"
#include "web/web_service.h"
#include "web/service_process.h"
#include "web_fixture.h"

namespace {

using testsupport::waitUntil;

/// A second terminal's endpoint on 127.0.0.1 that offers calls to the terminal under test.
struct Caller {
  platform::TimerService timers;
  platform::ConfigStore store;
  foundation::Queue queue;
  call::CMyEndPoint endpoint{{queue, store, timers}};

  void call(const std::string& address) {
    foundation::USER_REQUEST_MSG request{};
    request.property.buttonId = 1;
    foundation::copyText(request.property.address, address);
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(endpoint.MakeCallLocked(request, token)));
  }
};

class EndPointQueueFromThePage : public ::testing::Test {
protected:
  EndPointQueueFromThePage() {
    engine::test::HarnessOptions options;
    options.makeEndPoint = [this](engine::test::EngineHarness& harness) -> std::unique_ptr<engine::EndPointPort> {
      auto real = std::make_unique<call::CMyEndPoint>(
          call::EndPointContext{harness.linkQueue(), harness.config(), harness.timers(), nullptr,
                                &harness.window().DialogQueue(), &harness.notify(), &harness.usb()});
      endpoint = real.get();
      return real;
    };
    h = std::make_unique<engine::test::EngineHarness>(options);
  }
  ~EndPointQueueFromThePage() override {
    if (process) process->listener().Stop();
  }

  /// Starts the web service with the endpoint's page.
  void startService() {
    process = std::make_unique<web::PWLibHttpServiceProcess>(h->config());
    publishPage();
    std::string error;
    ASSERT_TRUE(process->ListenForHTTP("127.0.0.1", 0, error)) << error;
    ASSERT_TRUE(waitUntil([this] { return process->listener().IsRunning(); }));
  }

  /// Publishes the endpoint's page as the terminal's set-up and its device-page refresh do: building the
  /// page loads the endpoint's settings.
  void publishPage() {
    const auto admin = web::Authority::Administrator(process->GetName(), "admin", "secret");
    web::PublishConfigPage(*process, {"EndPointParameters", "Параметры терминала", true,
                                      [this](web::CMyConfigPage& page) {
                                        web::PageFieldAdapter fields(page);
                                        EXPECT_TRUE(endpoint->LoadConfiguration(
                                            platform::Config(h->config(), "EndPointParameters"), fields));
                                      }},
                           admin);
  }

  std::size_t offered() {
    h->sync();
    return engine::test::OfCode(h->windowRecords(), foundation::CONNECTION_INCOMING).size();
  }

  std::unique_ptr<engine::test::EngineHarness> h;
  call::CMyEndPoint* endpoint = nullptr;  // the engine owns it
  std::unique_ptr<web::PWLibHttpServiceProcess> process;
};

// A posted size is stored at once and, as the reply says, in force from the terminal's next set-up of the
// page: then one refuses the second offered call, two offers it as well.
TEST_F(EndPointQueueFromThePage, APostedQueueOfOneRefusesTheSecondOfferedCall) {
  ASSERT_NE(endpoint, nullptr);
  endpoint->StartListener("ip$127.0.0.1:0");
  const std::string listener = endpoint->GetListenerAddresses().back();
  const std::string address = "127.0.0.1:" + listener.substr(listener.rfind(':') + 1);
  startService();
  if (HasFatalFailure()) return;
  ASSERT_EQ(endpoint->GetIncomingQueueSize(), 3);

  httplib::Client client("127.0.0.1", process->listener().Port());
  client.set_basic_auth("admin", "secret");
  for (const int queue : {1, 2}) {
    SCOPED_TRACE(queue);
    const auto posted = client.Post("/EndPointParameters",
                                    webtest::formBody({{"IncomingQueueSize", std::to_string(queue)}}),
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    EXPECT_NE(posted->body.find("Новые значения вступят в силу при следующей настройке терминала"), std::string::npos);
    EXPECT_EQ(h->config().getInteger("EndPointParameters", "IncomingQueueSize", 3), queue);
    EXPECT_NE(endpoint->GetIncomingQueueSize(), queue) << "not before the next set-up";
    publishPage();
    ASSERT_EQ(endpoint->GetIncomingQueueSize(), queue);

    const std::size_t before = offered();
    Caller first, second;
    first.call(address);
    ASSERT_TRUE(waitUntil([&] { return offered() == before + 1; })) << "the first call is offered";
    second.call(address);
    if (queue == 1) {
      EXPECT_TRUE(waitUntil([&] { return second.endpoint.GetAllConnections().empty(); }))
          << "the second caller's call is refused";
      EXPECT_EQ(offered(), before + 1) << "the refused call is never shown";
      EXPECT_EQ(first.endpoint.GetAllConnections().size(), 1u) << "the first call still waits";
    } else {
      EXPECT_TRUE(waitUntil([&] { return offered() == before + 2; })) << "the second call is offered too";
      EXPECT_EQ(second.endpoint.GetAllConnections().size(), 1u);
    }
    first.endpoint.ClearAllCalls();
    second.endpoint.ClearAllCalls();
    ASSERT_TRUE(waitUntil([&] { return endpoint->GetAllConnections().empty(); })) << "both calls end";
    h->sync();
  }
}

}  // namespace
