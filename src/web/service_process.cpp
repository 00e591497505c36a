// web/service_process.cpp - Service information, page header and configuration-change reaction.
#include "web/service_process.h"

#include "foundation/host_address.h"
#include "platform/config_store.h"
#include "platform/trace.h"
#include "web/html_writer.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>

namespace web {

namespace {

std::string systemHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname may leave a truncated name without its terminating zero; the size passed keeps the
  // last byte of the zeroed buffer out of its reach.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string operatingSystemName() {
  utsname system{};
  // The result is copied into a std::string before `system` goes out of scope; a failed uname
  // gives an empty name.
  return ::uname(&system) == 0 ? system.sysname : "";
}

}  // namespace

// Example: "12:34:56Jan  2 2024" loses its first 8 characters, "Jan" gives month 1, and the
// remaining "  2 2024" is scanned as day 2 and year 2024.
CalendarDate ParseCompilationDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CalendarDate date;
  // 8 characters of time and 11 of date; a shorter text returns the all-zero date, and the fixed
  // offsets below stay within the text.
  if (text.size() < 8 + 11) return date;
  text.remove_prefix(8);  // "hh:mm:ss"
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (text.starts_with(kMonths[i])) date.month = static_cast<int>(i) + 1;
  int day = 0, year = 0;
  // sscanf needs a terminated string, which a string_view does not promise. Its %d skips leading
  // blanks, so a day padded with a space is read like a two-digit one.
  const std::string rest(text.substr(3));
  // Returns a fresh date rather than `date`, whose month may already be set when the day or year
  // fails to scan.
  if (date.month == 0 || std::sscanf(rest.c_str(), "%d %d", &day, &year) != 2) return {};
  date.day = day;
  date.year = year;
  return date;
}

ServiceInfo PWLibHttpServiceProcess::DefaultInfo() {
  ServiceInfo info;
  // The other fields come from ServiceInfo's member initialisers; only the build date has to be
  // filled in here.
  info.compilationDate = BuildTimeAndDate();
  return info;
}

// m_listener takes a reference to m_space, which is declared before it and so is already
// constructed. `store` is kept by reference and must outlive this object.
PWLibHttpServiceProcess::PWLibHttpServiceProcess(platform::ConfigStore& store, ServiceInfo info,
                                                 LoginThrottle::Now throttleClock)
    : m_store(store),
      m_info(std::move(info)),
      m_loginThrottle(std::make_shared<LoginThrottle>(std::move(throttleClock))),
      m_listener(m_space) {}

// Stopped explicitly, before any member is destroyed, because the listener's threads call back
// into this object and use more of it than the URL space.
PWLibHttpServiceProcess::~PWLibHttpServiceProcess() { m_listener.Stop(); }

std::string PWLibHttpServiceProcess::GetVersion(bool full) const {
  if (!full) return fmt::format("{}.{}", m_info.majorVersion, m_info.minorVersion);
  return fmt::format("{}.{}.{}", m_info.majorVersion, m_info.minorVersion, m_info.buildNumber);
}

std::string PWLibHttpServiceProcess::GetPageGraphic() const {
  // The provider, when set, replaces the system call altogether; an empty name from it is shown as
  // it is.
  const std::string hostName = m_hostName ? m_hostName() : systemHostName();
  std::string address = foundation::GetHostAddressString();
  if (address.empty()) address = "localhost";
  // Read from the store on each call, so a changed description shows in the next header built.
  const std::string description = m_store.getString("Parameters", "TerminalDescription", "");
  const CalendarDate date = GetCompilationDate();

  HtmlWriter html;
  html.raw("<CENTER>\r\n");
  html.textElement("h3", "Терминал диспетчерской связи");
  html.element("hr");
  html.text(" Описание терминала: ").text(description).element("br");
  html.text(" Имя терминала:      ").text(hostName).element("br");
  html.text(" Адрес терминала:    ").text(address).element("br");
  html.text(" Операционная система:").text("Unix").text(" ").text(operatingSystemName()).element("br");
  html.text(" Версия ").text(GetVersion(true)).text(" от ");
  html.text(fmt::format("{:02}.{:02}.{:04}", date.day, date.month, date.year)).element("br");
  html.element("hr");
  html.element("p");
  html.raw("<LEFT>\r\n");
  return html.release();
}

std::string PWLibHttpServiceProcess::GetCopyrightText() const {
  HtmlWriter html;
  html.open("center").text(fmt::format("{} {} © {} {}", m_info.productName, GetVersion(true),
                                       GetCompilationDate().year, m_info.copyrightHolder));
  // The home page and the e-mail are each optional and bring their own leading comma, so leaving
  // either out leaves no stray separator.
  if (!m_info.copyrightHomePage.empty()) {
    html.raw(", ");
    html.textElement("a", m_info.copyrightHomePage, {{"href", m_info.copyrightHomePage}});
  }
  if (!m_info.copyrightEmail.empty()) {
    const std::string mail = "mailto:" + m_info.copyrightEmail;
    html.raw(", ");
    html.textElement("a", m_info.copyrightEmail, {{"href", mail}});
  }
  html.close("center");
  return html.release();
}

void PWLibHttpServiceProcess::OnConfigChanged() {
  // The flag is stored before the listener runs, so the listener already finds
  // "TerminalInitialized" set. Initialise's constant false says nothing about success and is
  // ignored.
  Initialise("Restart from http");
  if (m_configChanged) m_configChanged();
}

bool PWLibHttpServiceProcess::Initialise(const char*) {
  m_store.setBoolean("RunTime", "TerminalInitialized", true);
  return false;
}

std::filesystem::path PWLibHttpServiceProcess::GetModulePath() {
  std::lock_guard lock(m_pathMutex);
  std::error_code error;
  // On Linux this link names the running program's file. The error_code overload reports failure
  // without throwing.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // A failed lookup keeps the path found by an earlier call, or the initial empty one. The lock
  // covers both this assignment and the copy returned.
  if (!error) m_modulePath = path;
  return m_modulePath;
}

bool PWLibHttpServiceProcess::AddResource(std::shared_ptr<const Resource> resource, bool overwrite) {
  return m_space.AddResource(std::move(resource), overwrite);
}

bool PWLibHttpServiceProcess::ListenForHTTP(const std::string& address, int port, std::string& error) {
  return m_listener.Listen(address, port, error);
}

}  // namespace web
