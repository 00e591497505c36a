// A configuration page served on 127.0.0.1 for the browser tests: prints its port and serves until its
// standard input closes. The administrator is "admin" with the password "secret". The page is named by
// the argument: "Parameters" (a few general fields; the terminal's description is markup that must show
// as text), "GgsGatewayRoute" (the gateway route list), "SpeechDevicesParameters" (a headset and a
// record-only microphone), "HostileNames" (the speech-device, line-interface and radio station pages of
// devices and a station whose names hold markup and comment ends) or "EndPointParameters" (the page an
// endpoint fills through its settings loader, beside the status pages of that endpoint, which has a call to
// a second endpoint on 127.0.0.1 and a stored gatekeeper password; a line "refresh" on the standard input
// sets the page up again, as the terminal's device-page refresh does, which loads the endpoint's settings,
// and the server then prints the incoming queue size and whether the password was kept).
#include "call/my_endpoint.h"
#include "engine/ports/connection_port.h"
#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/config_page.h"
#include "web/device_pages.h"
#include "web/page_field_adapter.h"
#include "web/password_hash.h"
#include "web/radiostation_page.h"
#include "web/service_process.h"
#include "web/status_pages.h"
#include "web/trace_pages.h"

#include <iostream>
#include <string>

namespace {

using AuthorityPtr = std::shared_ptr<const web::Authority>;

std::shared_ptr<web::CMyConfigPage> ParametersPage(platform::ConfigStore& store, web::PWLibHttpServiceProcess& process,
                                                   const AuthorityPtr& authority, std::string& title) {
  store.setString("Parameters", "TerminalDescription", "<img src=x onerror=\"document.title='injected'\">");
  store.setString("Parameters", "Username", "admin");
  store.setInteger("Parameters", "HTTP Port", 9000);
  auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", authority);
  page->AddField<web::TextField>("Username", "Задать имя администратора:", 25, "");
  page->AddField<web::PasswordField>("Password", "Задать пароль администратора:", 25);
  page->AddField<web::IntegerField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, 9000);
  page->AddField<web::BooleanField>("ButtonControlEnable", "Контроль кнопок ВКЛ/ВЫКЛ", true);
  title = "Общие параметры";
  return page;
}

std::shared_ptr<web::CMyConfigPage> GatewayRoutePage(platform::ConfigStore& store,
                                                     web::PWLibHttpServiceProcess& process,
                                                     const AuthorityPtr& authority, std::string& title) {
  auto page = std::make_shared<web::CMyConfigPage>(process, "GgsGatewayRoute", authority);
  platform::Config config(store, "GgsGatewayRoute");
  web::BuildGgsGatewayRoutePage(config, *page);
  title = "Маршруты для каналов ГГС";
  return page;
}

/// The devices as the monitor would list them; the settings handed to them go nowhere.
class FixedDevices final : public web::DevicePageMonitor {
public:
  explicit FixedDevices(std::string headset = "headset #1", std::string mic = "mic #1")
      : m_headset(std::move(headset)), m_mic(std::move(mic)) {}
  std::vector<std::string> GetSoundDeviceList(int kind) override {
    return kind == 1 ? std::vector<std::string>{m_headset} : std::vector<std::string>{m_headset, m_mic};
  }
  std::vector<std::string> GetPttDeviceNames() override { return {m_headset}; }
  void SetInputGain(const std::string&, double) override {}
  void SetOutputGain(const std::string&, double) override {}
  void SetSelfListening(const std::string&, bool, double) override {}
  void SetLoopback(const std::string&, bool, int) override {}

private:
  std::string m_headset;
  std::string m_mic;
};

std::shared_ptr<web::CMyConfigPage> SpeechDevicesPage(platform::ConfigStore& store,
                                                      web::PWLibHttpServiceProcess& process,
                                                      const AuthorityPtr& authority, std::string& title) {
  auto page = std::make_shared<web::CMyConfigPage>(process, "SpeechDevicesParameters", authority);
  platform::Config config(store, "SpeechDevicesParameters");
  FixedDevices devices;
  web::BuildSpeechDevicesPage(config, *page, devices);
  title = "Параметры разговорных устройств";
  return page;
}

void Publish(web::PWLibHttpServiceProcess& process, const std::shared_ptr<web::CMyConfigPage>& page,
             const std::string& title) {
  web::HtmlWriter html;
  web::StartServicePage(html, process, title);
  page->BuildHTML(html);
  process.AddResource(page);
}

/// A text that ends a comment, opens a script and holds both quotes, as a device or a station could name itself.
constexpr const char* kHostileName = "x--><script>document.title='injected'</script>\"'";

/// The speech-device and line-interface pages of devices named by kHostileName, and the radio station page
/// of a station whose id and description are that name. Publishes all three; returns the first.
std::shared_ptr<web::CMyConfigPage> HostileNamePages(platform::ConfigStore& store,
                                                     web::PWLibHttpServiceProcess& process,
                                                     const AuthorityPtr& authority, std::string& title) {
  const std::string hostile = kHostileName;
  FixedDevices devices("headset " + hostile, "mic " + hostile);
  const auto publish = [&](const char* section, const auto& build) {
    auto page = std::make_shared<web::CMyConfigPage>(process, section, authority);
    platform::Config config(store, section);
    build(config, *page);
    Publish(process, page, section);
    return page;
  };
  auto first = publish("SpeechDevicesParameters", [&](platform::Config& config, web::CMyConfigPage& page) {
    web::BuildSpeechDevicesPage(config, page, devices);
  });
  publish("ChannelParameters", [&](platform::Config& config, web::CMyConfigPage& page) {
    FixedDevices lines("line interface " + hostile, "mic " + hostile);
    web::BuildChannelParametersPage(config, page, lines);
  });
  store.setString("Radiostations", hostile, hostile + ",1");
  publish("RadiostationsControl", [&](platform::Config&, web::CMyConfigPage& page) {
    platform::Config stations(store, "Radiostations");
    foundation::Queue linkQueue;
    web::BuildRadiostationsControlPage(
        stations, page, [&devices](int kind) { return devices.GetSoundDeviceList(kind); }, linkQueue);
  });
  title = "SpeechDevicesParameters";
  return first;
}

/// Two endpoints on 127.0.0.1, the first with a call to the second; the first's settings are `store`.
class CallingEndPoints {
public:
  explicit CallingEndPoints(platform::ConfigStore& store) : m_caller{{m_callerQueue, store, m_timers}} {
    m_called.StartListener("ip$127.0.0.1:0");
    const std::string listener = m_called.GetListenerAddresses().back();
    foundation::USER_REQUEST_MSG request{};
    request.property.buttonId = 1;
    foundation::copyText(request.property.address, "127.0.0.1:" + listener.substr(listener.rfind(':') + 1));
    std::string token;
    engine::ConnectionLock call(m_caller.MakeSimplexCall(request, token));
  }
  call::CMyEndPoint& caller() { return m_caller; }

private:
  platform::TimerService m_timers;
  platform::ConfigStore m_calledStore;
  foundation::Queue m_callerQueue, m_calledQueue;
  call::CMyEndPoint m_caller;
  call::CMyEndPoint m_called{{m_calledQueue, m_calledStore, m_timers}};
};

constexpr const char* kStoredGatekeeperPassword = "stored-gk-pw";

/// The page the endpoint fills through its settings loader, built as the terminal's set-up and its
/// device-page refresh build it: the build loads the endpoint's settings.
std::shared_ptr<web::CMyConfigPage> EndPointPage(platform::ConfigStore& store, web::PWLibHttpServiceProcess& process,
                                                 const AuthorityPtr& authority, call::CMyEndPoint& endpoint,
                                                 std::string& title) {
  auto page = std::make_shared<web::CMyConfigPage>(process, "EndPointParameters", authority);
  page->SetAppliedAtSetUp();
  web::PageFieldAdapter fields(*page);
  endpoint.LoadConfiguration(platform::Config(store, "EndPointParameters"), fields);
  title = "Параметры терминала";
  return page;
}

/// What the endpoint works with after a set-up of its page.
void PrintEndPointSettings(call::CMyEndPoint& endpoint) {
  std::cout << "incoming queue " << endpoint.GetIncomingQueueSize() << std::endl;
  const std::string password = endpoint.GetGatekeeperPassword();
  std::cout << "gatekeeper password " << (password == kStoredGatekeeperPassword ? "kept" : "now " + password)
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  if (name != "Parameters" && name != "GgsGatewayRoute" && name != "SpeechDevicesParameters" &&
      name != "HostileNames" && name != "EndPointParameters") {
    std::cerr << "usage: web_page_server "
                 "Parameters|GgsGatewayRoute|SpeechDevicesParameters|HostileNames|EndPointParameters\n";
    return 2;
  }
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  web::PWLibHttpServiceProcess process(store);
  const auto authority = web::Authority::Administrator(process.GetName(), "admin", web::HashPassword("secret", 1000));
  std::string title;
  std::unique_ptr<CallingEndPoints> endpoints;
  std::shared_ptr<web::CMyConfigPage> page;
  if (name == "Parameters") {
    page = ParametersPage(store, process, authority, title);
  } else if (name == "GgsGatewayRoute") {
    page = GatewayRoutePage(store, process, authority, title);
  } else if (name == "SpeechDevicesParameters") {
    page = SpeechDevicesPage(store, process, authority, title);
  } else if (name == "HostileNames") {
    page = HostileNamePages(store, process, authority, title);
  } else {
    store.setBoolean("EndPointParameters", "UseGatekeeper", true);
    store.setString("EndPointParameters", "GatekeeperPassword", kStoredGatekeeperPassword);
    endpoints = std::make_unique<CallingEndPoints>(store);
    page = EndPointPage(store, process, authority, endpoints->caller(), title);
    const auto producer = [&endpoints]() -> call::StatusProducer* { return &endpoints->caller(); };
    process.AddResource(std::make_shared<web::CHttpStatusPage>(process, web::Authority::Open(), producer));
    process.AddResource(std::make_shared<web::CHttpRtpStatisticsPage>(process, web::Authority::Open(), producer));
  }
  if (name != "HostileNames") Publish(process, page, title);

  std::string error;
  if (!process.ListenForHTTP("127.0.0.1", 0, error)) {
    std::cerr << error << '\n';
    return 1;
  }
  std::cout << process.listener().Port() << std::endl;
  // "refresh" sets the endpoint's page up again, as the terminal's device-page refresh does.
  for (std::string line; std::getline(std::cin, line);) {
    if (line != "refresh" || !endpoints) continue;
    Publish(process, EndPointPage(store, process, authority, endpoints->caller(), title), title);
    PrintEndPointSettings(endpoints->caller());
  }
  process.listener().Stop();
  endpoints.reset();
  platform::setSettingsStore(nullptr);
  return 0;
}
