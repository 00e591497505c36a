// A configuration page served on 127.0.0.1 for the browser tests: prints its port and serves until its
// standard input closes. The administrator is "admin" with the password "secret". The page is named by
// the argument: "Parameters" (a few general fields; the terminal's description is markup that must show
// as text) or "GgsGatewayRoute" (the gateway route list).
#include "platform/config_store.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/config_page.h"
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

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "";
  if (name != "Parameters" && name != "GgsGatewayRoute") {
    std::cerr << "usage: web_page_server Parameters|GgsGatewayRoute\n";
    return 2;
  }
  platform::ConfigStore store;
  platform::setSettingsStore(&store);
  web::PWLibHttpServiceProcess process(store);
  const auto authority = web::Authority::Administrator(process.GetName(), "admin", web::HashPassword("secret", 1000));
  std::string title;
  const auto page = name == "Parameters" ? ParametersPage(store, process, authority, title)
                                         : GatewayRoutePage(store, process, authority, title);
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
