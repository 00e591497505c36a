// A configuration page served on 127.0.0.1 for the browser tests: prints its port and serves until its
// standard input closes. The administrator is "admin" with the password "secret". The page is named by
// the argument: "Parameters" (a few general fields; the terminal's description is markup that must show
// as text), "GgsGatewayRoute" (the gateway route list) or "SpeechDevicesParameters" (a headset and a
// record-only microphone).
#include "platform/config_store.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/config_page.h"
#include "web/device_pages.h"
#include "web/password_hash.h"
#include "web/service_process.h"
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
  std::vector<std::string> GetSoundDeviceList(int kind) override {
    return kind == 1 ? std::vector<std::string>{"headset #1"} : std::vector<std::string>{"headset #1", "mic #1"};
  }
  std::vector<std::string> GetPttDeviceNames() override { return {"headset #1"}; }
  void SetInputGain(const std::string&, double) override {}
  void SetOutputGain(const std::string&, double) override {}
  void SetSelfListening(const std::string&, bool, double) override {}
  void SetLoopback(const std::string&, bool, int) override {}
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

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  if (name != "Parameters" && name != "GgsGatewayRoute" && name != "SpeechDevicesParameters") {
    std::cerr << "usage: web_page_server Parameters|GgsGatewayRoute|SpeechDevicesParameters\n";
    return 2;
  }
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  web::PWLibHttpServiceProcess process(store);
  const auto authority = web::Authority::Administrator(process.GetName(), "admin", web::HashPassword("secret", 1000));
  std::string title;
  const auto page = name == "Parameters"        ? ParametersPage(store, process, authority, title)
                    : name == "GgsGatewayRoute" ? GatewayRoutePage(store, process, authority, title)
                                                : SpeechDevicesPage(store, process, authority, title);
  web::HtmlWriter html;
  web::StartServicePage(html, process, title);
  page->BuildHTML(html);
  process.AddResource(page);

  std::string error;
  if (!process.ListenForHTTP("127.0.0.1", 0, error)) {
    std::cerr << error << '\n';
    return 1;
  }
  std::cout << process.listener().Port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  process.listener().Stop();
  platform::setSettingsStore(nullptr);
  return 0;
}
