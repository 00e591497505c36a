// ui/window/window_web_service.h - WindowWebService, the main window's web service: the configuration and
// status pages it publishes, the listener it opens five seconds after a set-up and the refresh of the
// pages that follow the devices two seconds after the last change.
#pragma once

#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "web/radiostation_page.h"
#include "web/service_process.h"
#include "web/trace_pages.h"
#include "web/web_service.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace call {
class CMyEndPoint;
}

namespace engine {
class CLinkThread;
}

namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

/// What the pages reach on the window and its workers; each is asked when a page is built.
struct WebServiceLinks {
  std::function<call::CMyEndPoint*()> endPoint;
  std::function<engine::CLinkThread*()> linkThread;
  std::function<usb::CUsbDeviceMonitor*()> usbMonitor;
  /// Rebuilds the panels while the "Parameters" page is built; the window keeps their talk devices.
  std::function<void()> loadPanels;
  /// Applies the exit and configuration rights that the "Parameters" page has just set.
  std::function<void()> applyRights;
  web::TraceSettingsActions trace;
};

class WindowWebService {
public:
  /// The timers run on `timers`; information texts and the refresh request go to `dialogQueue`.
  WindowWebService(platform::ConfigStore& store, platform::TimerService& timers, platform::Clock& clock,
                   std::string httpAddress, foundation::Queue& dialogQueue, foundation::Queue& linkQueue,
                   WebServiceLinks links);

  /// Builds and publishes every configuration page (the endpoint's devices checked) under the
  /// administrator's authority; what the "Parameters" page read.
  web::GeneralParameters PublishConfigurationPages();
  /// Publishes the open status, statistics and welcome pages.
  void PublishStatusPages();
  /// Arms the listener's start on `httpPort` (5 s) and the device-page refresh (2 s).
  void ArmTimers(int httpPort);
  /// Rebuilds the pages that follow the devices and the endpoint.
  void UpdateHttp();
  /// Starts the 2-second count after which UpdateHttp runs again, also while it is counting.
  void RestartWebPageTimer();
  bool IsWebPageTimerRunning() const;
  /// Ends the timers and closes the listener; the status pages reach the endpoint from the listener's
  /// threads, so this comes before the endpoint goes.
  void Stop();
  web::PWLibHttpServiceProcess& Process() { return m_process; }

private:
  /// The configuration pages in the order they are published. `fullSetUp` also checks the endpoint's
  /// devices; `general` receives what the "Parameters" page read once that page is built.
  web::WebPageSet configurationPages(bool fullSetUp, web::GeneralParameters& general);
  void buildParametersPage(const platform::Config& parameters, web::CMyConfigPage& page,
                           web::GeneralParameters& general);
  /// Fills the endpoint parameters page through the endpoint's settings loader and tells the operator
  /// about missing sound and documenting devices; false when the loader fails.
  bool buildEndPointParametersPage(const platform::Config& config, web::CMyConfigPage& page);
  web::SoundDeviceLister soundDeviceLister() const;
  /// On the timer thread: opens the listener on the port the set-up read.
  void onInitHttpDelayTimer();

  platform::ConfigStore& m_store;
  platform::Clock& m_clock;
  std::string m_httpAddress;
  foundation::Queue& m_dialogQueue;
  foundation::Queue& m_linkQueue;
  WebServiceLinks m_links;
  // The timers use the process, so they go first.
  web::PWLibHttpServiceProcess m_process;
  std::atomic<int> m_httpPort{call::kDefaultWebServicePort};  // written by the set-up, read by the listener's timer
  std::unique_ptr<platform::Timer> m_httpStartTimer;
  std::unique_ptr<platform::Timer> m_httpUpdateTimer;
};

}  // namespace ui
