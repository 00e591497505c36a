// The sound channels dialog's device requests handed to the USB device monitor.
#include "ui/dialogs/sound_device_control.h"

#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

#include "platform/trace.h"

namespace ui {

namespace {

constexpr int kToneVolume = 100;

// Passes each request on to the monitor that m_monitor returns at that moment. The pointer is
// fetched anew in every method and not kept, so the monitor may come or go between calls. While
// there is none, lists are empty, the documenting question is answered with false and commands do
// nothing.
class MonitorSoundDeviceControl final : public SoundDeviceControl {
public:
  MonitorSoundDeviceControl(std::function<usb::CUsbDeviceMonitor*()> monitor,
                            std::function<std::string()> documentingDevice)
      : m_monitor(std::move(monitor)), m_documentingDevice(std::move(documentingDevice)) {}

  std::vector<std::string> GetSoundDeviceList(int kind) const override {
    const usb::CUsbDeviceMonitor* monitor = m_monitor();
    return monitor != nullptr ? monitor->GetSoundDeviceList(kind) : std::vector<std::string>{};
  }
  std::vector<std::string> GetControlDeviceNames() const override {
    const usb::CUsbDeviceMonitor* monitor = m_monitor();
    return monitor != nullptr ? monitor->GetControlDeviceNames() : std::vector<std::string>{};
  }
  void SetLoopback(const std::string& device, bool enable, int value) override {
    if (usb::CUsbDeviceMonitor* monitor = m_monitor()) monitor->SetLoopback(device, enable, value);
  }
  bool HasDocumentingChannel(const std::string& device, const std::string& source) override {
    usb::CUsbDeviceMonitor* monitor = m_monitor();
    // The null test must stand first, since && then skips the call. The monitor's answer is
    // compared with 0 to make it a bool.
    return monitor != nullptr && monitor->HasDocumentingChannel(device, source) != 0;
  }
  void AddDocumentingChannel(const std::string& device, const std::string& source, bool telephone,
                             int value) override {
    if (usb::CUsbDeviceMonitor* monitor = m_monitor()) monitor->AddDocumentingChannel(device, source, telephone, value);
  }
  void RemoveDocumentingChannel(const std::string& device, const std::string& source) override {
    if (usb::CUsbDeviceMonitor* monitor = m_monitor()) monitor->RemoveDocumentingChannel(device, source);
  }
  void PlaySine(const std::string& device, int durationMs, int frequency1, int frequency2) override {
    usb::CUsbDeviceMonitor* monitor = m_monitor();
    if (monitor == nullptr) return;
    // The documenting device is asked for at each tone. An unset function gives an empty name
    // instead, because calling an empty std::function throws. A failed start is only traced; the
    // caller is not told.
    if (!usb::Usb_PlaySine(kToneVolume, device, m_documentingDevice ? m_documentingDevice() : std::string(), *monitor,
                           durationMs, frequency1, frequency2, 0, 0, 0))
      CTRACE(2, "Sound channels: the tone on {} could not be started", device);
  }
  void PlayingListDelete(const std::string& device) override {
    if (usb::CUsbDeviceMonitor* monitor = m_monitor()) monitor->PlayingListDelete(device);
  }

private:
  // Must hold a function, as the methods call it without a check.
  std::function<usb::CUsbDeviceMonitor*()> m_monitor;
  // May be empty; PlaySine alone uses it and tests it first.
  std::function<std::string()> m_documentingDevice;
};

}  // namespace

// The control keeps both functions for its whole life, so whatever they capture by reference has
// to outlive it.
std::unique_ptr<SoundDeviceControl> MakeMonitorSoundDeviceControl(std::function<usb::CUsbDeviceMonitor*()> monitor,
                                                                  std::function<std::string()> documentingDevice) {
  return std::make_unique<MonitorSoundDeviceControl>(std::move(monitor), std::move(documentingDevice));
}

}  // namespace ui
