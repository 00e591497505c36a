/*
 * Assembles the web service's pages from configuration and device state. WebPageSet::Publish walks
 * its specs and hands each to PublishConfigPage, which runs the spec's builder, lays out the
 * fields and adds the page to the process. The functions that add fields work on a page under
 * construction, and two of them also return the stored values for the caller to apply. The
 * authority, the welcome page and the device notices are made independently of the page set.
 */
#include "web/web_service.h"

#include "call/listener_entries.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "web/authority.h"
#include "web/basic_fields.h"
#include "web/html_writer.h"
#include "web/service_process.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace web {

namespace {

/// The links of the welcome page: URL and link text.
constexpr std::pair<std::string_view, std::string_view> kWelcomeLinks[] = {
    {"Parameters", "Общие параметры"},
    {"EndPointParameters", "Параметры терминала"},
    {"RadiostationsControl", "Параметры радиостанций"},
    {"SpeechDevicesParameters", "Параметры разговорных устройств"},
    {"ChannelParameters", "Параметры интерфейсных плат"},
    {"GgsGatewayRoute", "Маршруты для каналов ГГС"},
    {"SoundsParameters", "Звуковая сигнализация"},
    {"TraceParameters", "Параметры трассировки"},
    {"Status", "Состояние терминала"},
    {"RtpStatistic", "RTP статистика"},
};

/// A file served as it is, read afresh at each request; an unreadable file answers 404.
class FileResource final : public Resource {
public:
  FileResource(std::string url, std::filesystem::path file)
      : Resource(std::move(url), Authority::Open()), m_file(std::move(file)) {}
  HttpReply OnGET(const HttpRequest&) const override {
    std::ifstream in(m_file, std::ios::binary);
    // MakeWelcomePage decides for this class once, so a file removed later gives this 404 and not
    // the built-in page.
    if (!in) return HttpReply::Html("<!DOCTYPE html><title>404</title>", 404);
    std::ostringstream content;
    content << in.rdbuf();
    return HttpReply::Html(content.str());
  }

private:
  std::filesystem::path m_file;
};

}  // namespace

// The result lists only the pages published by this call: with three specs of which the second
// alone depends on devices, a refresh republishes that one and returns its section.
std::vector<std::string> WebPageSet::Publish(PWLibHttpServiceProcess& process,
                                             const std::shared_ptr<const Authority>& authority,
                                             bool deviceDependentOnly) const {
  std::vector<std::string> published;
  for (const ConfigPageSpec& spec : m_pages) {
    if (deviceDependentOnly && !spec.deviceDependent) continue;
    PublishConfigPage(process, spec, authority);
    published.push_back(spec.section);
  }
  return published;
}

std::shared_ptr<CMyConfigPage> PublishConfigPage(PWLibHttpServiceProcess& process, const ConfigPageSpec& spec,
                                                 const std::shared_ptr<const Authority>& authority) {
  auto page = std::make_shared<CMyConfigPage>(process, spec.section, authority);
  // The builders hand the values they read to the terminal: a post takes effect when they run again.
  page->SetAppliedAtSetUp();
  // An empty builder is allowed and adds no fields. The builder has to run before BuildHTML, which
  // lays out the fields it added.
  if (spec.build) spec.build(*page);
  HtmlWriter html;
  StartServicePage(html, process, spec.title);
  page->BuildHTML(html);
  // Added last, so no request reaches a page that is still being built.
  process.AddResource(page);
  return page;
}

std::shared_ptr<const Authority> AdministratorAuthority(const PWLibHttpServiceProcess& process) {
  platform::ConfigStore& store = process.store();
  return Authority::Administrator(
      process.GetName(),
      [&store] {
        // The lambda keeps a reference to the store and not a copy, so this lookup sees a login
        // saved after the authority was made.
        const platform::Config parameters(store, "Parameters");
        return Authority::Credentials{parameters.getString("Username"), parameters.getString("Password")};
      },
      process.loginThrottle());
}

GeneralParameters AddGeneralParametersFields(CMyConfigPage& page, const platform::Config& parameters) {
  GeneralParameters read;
  page.AddField<UserNameField>("Username", "Задать имя администратора:", 25, "");
  page.AddField<PasswordField>("Password", "Задать пароль администратора:", 25);
  read.httpPort = call::WebServicePort(parameters.store());
  // A port the endpoint's listener takes would keep the web service, and so this page, from opening.
  page.AddField<PortField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, call::kDefaultWebServicePort,
                           [&store = parameters.store()](int port) { return call::IsListenerPort(store, port); });
  // The default stands twice, here for the value returned and below for the field. Change both
  // together, or terminal and page would disagree while the key is unset.
  read.buttonControlEnable = parameters.getBoolean("ButtonControlEnable", true);
  page.AddField<BooleanField>("ButtonControlEnable", "Контроль кнопок ВКЛ/ВЫКЛ", true);
  return read;
}

std::pair<bool, bool> AddRightsFields(CMyConfigPage& page, const platform::Config& parameters) {
  page.AddField<BooleanField>("Terminal Exit Enable", "Выключение терминала пользователем", true);
  page.AddField<BooleanField>("Terminal Config Enable", "Изменение конфигурации терминала пользователем", true);
  // The exit right comes first and the configuration right second; both are bool, so a swap would
  // compile unnoticed.
  return {parameters.getBoolean("Terminal Exit Enable", true), parameters.getBoolean("Terminal Config Enable", true)};
}

// Only offers the fields; unlike the two functions above it reads no stored value and returns
// nothing.
void AddProgramPathFields(CMyConfigPage& page) {
  page.AddField<TextField>("TouchPanelCalibrate", "Путь к программе калибровки панели", 64, "");
  page.AddField<TextField>("ExternalClockProgram", "Путь к программе <ЧАСЫ>", 64, "");
  page.AddField<TextField>("ExternalKillProgram", "Путь к программе <ОСТАНОВ>", 64, "");
}

std::shared_ptr<const Resource> MakeWelcomePage(const PWLibHttpServiceProcess& process,
                                                const std::filesystem::path& file) {
  std::error_code error;
  // The overload with an error code does not throw: a path that is missing or cannot be examined
  // counts as no file and leads to the built-in page.
  if (std::filesystem::is_regular_file(file, error))
    return std::make_shared<FileResource>(std::string(kWelcomeUrl), file);
  HtmlWriter html;
  html.raw("<!DOCTYPE html>\r\n").open("html").open("head").element("meta", {{"charset", "utf-8"}});
  html.textElement("title", "Welcome to Corvane H323 Terminal").close("head").open("body");
  html.raw(process.GetPageGraphic());
  for (const auto& [url, text] : kWelcomeLinks) html.textElement("a", text, {{"href", url}}).element("p");
  html.element("hr").raw(process.GetCopyrightText()).close("body").close("html");
  return std::make_shared<StringResource>(std::string(kWelcomeUrl), Authority::Open(), html.release());
}

std::vector<std::string> EndPointDeviceNotices(const EndPointDeviceState& s, const std::string& time) {
  std::vector<std::string> notices;
  // An empty default device raises no notice, whereas an empty documenting device below does. For
  // example, an invalid playback device, no recording device, no ground-line documenting device
  // and an attached radio one give two notices.
  if (!s.defaultPlayDevice.empty() && !s.defaultPlayDeviceValid)
    notices.push_back(fmt::format("{}\nУстройство воспроизведения:\n{}\nне найдено\n\n", time, s.defaultPlayDevice));
  if (!s.defaultRecordDevice.empty() && !s.defaultRecordDeviceValid)
    notices.push_back(fmt::format("{}\nУстройство записи:\n{}\nне найдено\n\n", time, s.defaultRecordDevice));
  // With an empty name the attached flag is not looked at, so each documenting device yields at
  // most one notice.
  if (s.telefoneDocumentizeDevice.empty())
    notices.push_back(fmt::format("{}\nУстройство документирования\nназемной связи отсутвует в конфигурации\n\n", time));
  else if (!s.telefoneDocumentizeDeviceAttached)
    notices.push_back(fmt::format("{}\nУстройство документирования:\n{}\nназемной связи не найдено\n\n", time,
                                  s.telefoneDocumentizeDevice));
  if (s.radioDocumentizeDevice.empty())
    notices.push_back(fmt::format("{}\nУстройство документирования\nрадио связи отсутвует в конфигурации\n\n", time));
  else if (!s.radioDocumentizeDeviceAttached)
    notices.push_back(fmt::format("{}\nУстройство документирования:\n{}\nрадио связи не найдено\n\n", time,
                                  s.radioDocumentizeDevice));
  return notices;
}

}  // namespace web
