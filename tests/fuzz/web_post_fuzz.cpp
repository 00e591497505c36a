// Feeds arbitrary bytes to the web service as the body of a POST to a configuration page that holds every
// kind of field but the password (whose key derivation would take most of the time and parses nothing),
// and, from the same bytes, as an Authorization header: parsing, validation and storing must never crash,
// whatever the form says.
#include "platform/config_store.h"
#include "quiet_trace.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/config_page.h"
#include "web/control_fields.h"
#include "web/http_listener.h"
#include "web/level_fields.h"
#include "web/own_fields.h"
#include "web/service_process.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Service {
  Service() {
    platform::setSettingsStore(&store);
    store.setString("Radiostations", "12", "Пост,1");
    store.setString("RadiostationsControl\\12", "Control", "11*radio control 1");
    auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", web::Authority::Open());
    page->AddField<web::TextField>("Username", "Имя", 25, "");
    page->AddField<web::IntegerField>("HTTP Port", "Порт", 1, 32767, 9000);
    page->AddField<web::BooleanField>("ButtonControlEnable", "Кнопки", true);
    page->AddField<web::RadioField>("Mode", "Режим", std::vector<std::string>{"0", "1"},
                                    std::vector<std::string>{"a", "b"}, 0);
    page->AddField<web::ArrayField>("GgsGatewayRoute\\GgsGatewayRoute", "Шлюзы", 20);
    auto& station = page->AddField<web::CHTTPCompositeControlField>("RadiostationsControl\\12", "Пост");
    station.Append(std::make_unique<web::CHTTPControlStringField>("Control", "Устройство", 25, ""));
    station.Append(std::make_unique<web::CHTTPControlIntegerField>("12", "Channel", "Канал", 0, 8, 11));
    station.Append(std::make_unique<web::CHTTPMyDoubleDBField>("12", "Уровень:", "TransmitVolume", "Уровень", -20,
                                                               20, 1.0));
    auto& device = page->AddField<web::CHTTPCompositeVolumeField>("Headset 1", "Headset 1");
    device.Append(std::make_unique<web::CHTTPDoubleDBField>(":input", "Вход", -20, 20, 1.0));
    web::HtmlWriter html;
    page->BuildHTML(html);
    process.AddResource(page);
    admin = std::make_shared<web::StringResource>(
        "Admin", web::Authority::Administrator("realm", "admin", "secret"), "ok");
    process.AddResource(admin);
  }

  platform::ConfigStore store;
  web::PWLibHttpServiceProcess process{store};
  std::shared_ptr<const web::Resource> admin;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietTrace();
  static Service service;
  const std::string text(reinterpret_cast<const char*>(data), size);

  web::HttpRequest post{"POST", "/Parameters", "127.0.0.1", {{"Host", "127.0.0.1:9000"}}, text};
  (void)web::DispatchRequest(service.process.space(), post);
  web::HttpRequest get{"GET", "/Parameters", "127.0.0.1", {}, {}};
  (void)web::DispatchRequest(service.process.space(), get);
  web::HttpRequest login{"GET", "/Admin", "127.0.0.1", {{"Authorization", text}, {"Origin", text}}, {}};
  (void)web::DispatchRequest(service.process.space(), login);
  return 0;
}
