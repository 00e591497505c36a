// web/service_process.h - The web service's process object: the service information shown on pages and
// in the trace banner, the page header, the reaction to accepted configuration posts, the URL space and
// the HTTP listener.
//
// It starts no thread of its own until ListenForHTTP. Pages are added with AddResource (replacing any page
// at the same URL) by the web service set-up on the user-interface thread; the listener's threads call
// GetPageGraphic and OnConfigChanged.
#pragma once

#include "foundation/product_info.h"
#include "web/http_listener.h"
#include "web/login_throttle.h"
#include "web/resource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class ConfigStore;
}

namespace web {

struct ServiceInfo {
  std::string productName = foundation::kProductName;
  std::string manufacturerName = foundation::kManufacturerName;
  unsigned majorVersion = foundation::kMajorVersion;
  unsigned minorVersion = foundation::kMinorVersion;
  unsigned buildNumber = foundation::kBuildNumber;
  /// "hh:mm:ssMmm dd yyyy", as the compiler writes its time and date.
  std::string compilationDate;
  std::string copyrightHolder = "Corvane";
  std::string copyrightHomePage;
  std::string copyrightEmail;
};

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1..12; 0 when the text gave none
  int day = 0;
};

/// The build's "hh:mm:ssMmm dd yyyy".
const char* BuildTimeAndDate();
/// The date of a "hh:mm:ssMmm dd yyyy" text; all zero when it is not one.
CalendarDate ParseCompilationDate(std::string_view text);

class PWLibHttpServiceProcess {
public:
  /// `store` holds "Parameters" (the terminal's description) and "RunTime"; the login throttle's bars
  /// pass by `throttleClock`.
  explicit PWLibHttpServiceProcess(platform::ConfigStore& store, ServiceInfo info = DefaultInfo(),
                                   LoginThrottle::Now throttleClock = LoginThrottle::Clock::now);
  ~PWLibHttpServiceProcess();

  static ServiceInfo DefaultInfo();

  const ServiceInfo& info() const { return m_info; }
  /// The product name; also the realm of the administrator's authentication.
  const std::string& GetName() const { return m_info.productName; }
  /// "2.1.27" in full (major, minor, the release mark ".", build), else "2.1".
  std::string GetVersion(bool full) const;
  CalendarDate GetCompilationDate() const { return ParseCompilationDate(m_info.compilationDate); }
  /// The HTML block that heads every page: the terminal's description, host name and address,
  /// operating system, version and build date. Any thread.
  std::string GetPageGraphic() const;
  /// The footer line of the pages: copyright holder, home page and e-mail.
  std::string GetCopyrightText() const;

  /// After every accepted configuration post: sets "TerminalInitialized" of "RunTime" to TRUE, then
  /// calls the listener set below. Any thread.
  void OnConfigChanged();
  /// Sets "TerminalInitialized"; the message is not used. Always false.
  bool Initialise(const char* message);
  /// Called by OnConfigChanged on the posting HTTP thread; for the parts of the terminal that follow
  /// accepted posts. Set before the listener starts.
  void SetConfigChangedListener(std::function<void()> listener) { m_configChanged = std::move(listener); }

  /// The full path of the program file (empty when the system does not tell). Any thread.
  std::filesystem::path GetModulePath();

  /// Publishes a resource; with `overwrite` one already at its URL is replaced. Any thread.
  bool AddResource(std::shared_ptr<const Resource> resource, bool overwrite = true);
  ResourceSpace& space() { return m_space; }

  /// Opens the HTTP listener on `address`:`port` (0: any free port); see HttpListener::Listen.
  bool ListenForHTTP(const std::string& address, int port, std::string& error);
  HttpListener& listener() { return m_listener; }
  const HttpListener& listener() const { return m_listener; }

  platform::ConfigStore& store() const { return m_store; }
  /// The wrong logins of the administrator's pages, per source: one for every page and every rebuild.
  const std::shared_ptr<LoginThrottle>& loginThrottle() const { return m_loginThrottle; }

  /// Supplies the host name shown in the page header (tests pin it); empty restores gethostname.
  void SetHostNameProvider(std::function<std::string()> provider) { m_hostName = std::move(provider); }

private:
  platform::ConfigStore& m_store;
  ServiceInfo m_info;
  std::function<void()> m_configChanged;
  std::function<std::string()> m_hostName;
  std::shared_ptr<LoginThrottle> m_loginThrottle;
  std::mutex m_pathMutex;
  std::filesystem::path m_modulePath;
  ResourceSpace m_space;
  HttpListener m_listener;  // declared last: stopped before the space it serves goes
};

}  // namespace web
