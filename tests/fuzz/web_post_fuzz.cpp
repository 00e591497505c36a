// Feeds arbitrary bytes to the web service as the body of a POST to a configuration page that holds every
// kind of field but the password (whose key derivation would take most of the time and parses nothing),
// and, from the same bytes, as an Authorization header, and as a whole request sent to the listener on
// 127.0.0.1 (request line, headers, chunked or sized bodies): parsing, validation and storing must never
// crash, whatever the request or the form says.
#include "platform/config_store.h"
#include "quiet_trace.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/config_page.h"
#include "web/control_fields.h"
#include "web/http_listener.h"
#include "web/level_fields.h"
#include "web/own_fields.h"
#include "h323stack/h323_endpoint.h"
#include "web/service_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    page->AddField<web::ArrayField>("Terminal Listeners\\Interface", "Интерфейсы", 20, "", h323::IsListenerAddress);
    page->AddField<web::SelectField>("x--><script>\"'", "Выбор",
                                     std::vector<std::string>{"a", "<!--#form html 0-->"}, 0);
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
    std::string error;
    if (!process.ListenForHTTP("127.0.0.1", 0, error)) std::abort();
  }

  /// Sends `request` to the listener as one client, ends the sending side and reads until the listener
  /// closes the connection.
  void send(const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(process.listener().Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      char buffer[4096];
      pollfd entry{fd, POLLIN, 0};
      while (::poll(&entry, 1, 10'000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(fd);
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
  service.send(text);
  return 0;
}
