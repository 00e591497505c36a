// The main window's part in the web service: the set-up that publishes every page and then refreshes
// what depends on the settings it read; the pages themselves are WindowWebService's.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "foundation/globals.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/message_codes.h"
#include "foundation/reg_flush_thread.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/window/terminal_rights.h"
#include "ui/window/window_flags.h"
#include "usb/usb_device_monitor.h"

#include <algorithm>

namespace ui {

namespace {

/// The device names of the intercom configuration and of the radio stations.
std::vector<std::string> InternalDevices() {
  foundation::CCommonCfg intercom;
  intercom.Reload();
  return intercom.GetDevices();
}

std::vector<std::string> StationDevices() {
  foundation::CCommonCfg stations;
  stations.Reload();
  return stations.GetStationDevices();
}

}  // namespace

void CCorvaneDlg::createWebService() {
  WebServiceLinks links{
      [this] { return m_workers.EndPoint(); },
      [this] { return m_workers.LinkThread(); },
      [this] { return m_workers.UsbDeviceMonitor(); },
      [this] {
        std::vector<std::string> talkDevices;
        LoadPagePanels(talkDevices);
        m_TalkDeviceNames = std::move(talkDevices);
      },
      [this] {
        applyFrameRights();
        setTopMost(g_bTerminalConfigEnable == 0);
      },
      web::TraceSettingsActions{[this] { m_workers.Trace().DeleteExpiredLogFiles(); },
                                [this](platform::Config& c) { return m_workers.Trace().InitTrace(c); }}};
  m_web = std::make_unique<WindowWebService>(m_env.store, m_timers, m_env.clock, m_env.httpAddress, DialogQueue(),
                                             LinkQueue(), std::move(links));
}

void CCorvaneDlg::setTopMost(bool topMost) {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
  ApplyWindowFlags(*this, flags);
}

bool CCorvaneDlg::InitialiseWebService() {
  std::unique_lock webLock(foundation::WebServiceMutex);
  m_TalkDeviceNames.clear();
  m_workers.NotifyQueue().Post(foundation::NOTIFY_CLEAR_PEERS);
  LinkQueue().Post(foundation::NOTIFY_CLEAR_PEERS);

  const web::GeneralParameters general = m_web->PublishConfigurationPages();
  // The gateway keys' names may have changed with the settings just read.
  m_dialogs->Dialer().UpdateGatewayNames();
  m_dialogs->AdvancedOptions().EnableButtons(g_bTerminalConfigEnable != 0);

  if (!foundation::g_SetupMode)
    if (usb::CUsbDeviceMonitor* monitor = m_workers.UsbDeviceMonitor()) monitor->RebuildAttachList();

  m_web->PublishStatusPages();
  // The configuration right read above decides the information window's frame at once.
  m_StatusWindow->UpdateLayout();

  // The talk devices the link thread checks for presence: those of the panels' buttons, then the
  // intercom's and the radio stations' devices, each once.
  for (const auto& devices : {InternalDevices(), StationDevices()})
    for (const std::string& device : devices)
      if (std::find(m_TalkDeviceNames.begin(), m_TalkDeviceNames.end(), device) == m_TalkDeviceNames.end())
        m_TalkDeviceNames.push_back(device);
  webLock.unlock();
  // The column's states ask the USB side, which must not wait for the pages' lock.
  InitCommonPanel();
  // Whoever asked for the set-up (the start, the link thread, the advanced options' key), the device
  // dialogs show the devices that are there now.
  m_handlers->RefreshDeviceDialogs();

  foundation::RequestRegistryFlush();
  if (!m_bStartingUp) LinkQueue().Post(foundation::CHECK_AUDIO_MODES);
  m_web->ArmTimers(general.httpPort);
  return true;
}

}  // namespace ui
