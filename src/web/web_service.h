// web/web_service.h - The pieces the web service set-up assembles: the list of configuration pages in the
// order they are published, the administrator's authority, the general fields of "Parameters", the
// welcome page and the notices about the endpoint's sound and documenting devices.
//
// The main window runs the set-up on its user-interface thread: it fills a WebPageSet with one entry per
// configuration page (each entry's builder adds the page's fields and does what building the page applies
// to the terminal), then publishes the set. The device-page refresh publishes the entries marked as
// depending on the devices again. A published page replaces the page at its URL as a whole, so a request
// in progress finishes with the page it found and the next one gets the new page.
#pragma once

#include "call/listener_entries.h"
#include "web/config_page.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Config;
}

namespace web {

class Authority;
class PWLibHttpServiceProcess;

/// One configuration page: its section (also its URL), its title, and what adds its fields.
struct ConfigPageSpec {
  std::string section;
  std::string title;
  /// Rebuilt by the device-page refresh: its fields follow the attached devices or the endpoint.
  bool deviceDependent = false;
  std::function<void(CMyConfigPage&)> build;
};

/// The configuration pages of the web service, in the order in which they are published.
class WebPageSet {
public:
  void Add(ConfigPageSpec spec) { m_pages.push_back(std::move(spec)); }
  const std::vector<ConfigPageSpec>& pages() const { return m_pages; }

  /// Builds and publishes every page (only those that depend on devices with `deviceDependentOnly`) with
  /// `authority`; returns the URLs published, in order.
  std::vector<std::string> Publish(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& authority,
                                   bool deviceDependentOnly = false) const;

private:
  std::vector<ConfigPageSpec> m_pages;
};

/// Creates the page of `spec`, lets its builder add the fields, lays it out under its title and publishes it.
/// The reply to a post on it says that the values take effect at the next set-up.
std::shared_ptr<CMyConfigPage> PublishConfigPage(PWLibHttpServiceProcess& process, const ConfigPageSpec& spec,
                                                 const std::shared_ptr<const Authority>& authority);

/// The administrator's authority: "Username" and "Password" of "Parameters" read at every request, so that
/// a new login is in force on every page at once (the process's realm), and wrong logins counted in the
/// process's one throttle, so that a source barred on one page is barred on all of them, rebuilt or not.
/// The process must outlive it.
std::shared_ptr<const Authority> AdministratorAuthority(const PWLibHttpServiceProcess& process);

/// What the general fields of "Parameters" read.
struct GeneralParameters {
  int httpPort = call::kDefaultWebServicePort;  // the listener's port, cut to 16 bits
  bool buttonControlEnable = true;
};

/// Adds "Username", "Password", "HTTP Port" and "ButtonControlEnable" to the "Parameters" page and returns
/// the values read.
GeneralParameters AddGeneralParametersFields(CMyConfigPage& page, const platform::Config& parameters);
/// Adds "Terminal Exit Enable" and "Terminal Config Enable" (the stored values); returns them in that order.
std::pair<bool, bool> AddRightsFields(CMyConfigPage& page, const platform::Config& parameters);
/// Adds the three program paths the advanced options dialog runs.
void AddProgramPathFields(CMyConfigPage& page);

/// The welcome page: the file `file` served as it is when it exists, else the page header, one link per
/// page of the service, and the footer.
std::shared_ptr<const Resource> MakeWelcomePage(const PWLibHttpServiceProcess& process,
                                                const std::filesystem::path& file = "welcome.html");

/// What the set-up checks of the endpoint's sound devices and of the documenting devices.
struct EndPointDeviceState {
  std::string defaultPlayDevice;
  bool defaultPlayDeviceValid = false;
  std::string defaultRecordDevice;
  bool defaultRecordDeviceValid = false;
  std::string telefoneDocumentizeDevice;
  bool telefoneDocumentizeDeviceAttached = false;
  std::string radioDocumentizeDevice;
  bool radioDocumentizeDeviceAttached = false;
};

/// The operator's notices about those devices, each begun with `time`: a configured default device that is
/// not attached, and a documenting device that is not configured or not attached.
std::vector<std::string> EndPointDeviceNotices(const EndPointDeviceState& state, const std::string& time);

}  // namespace web
