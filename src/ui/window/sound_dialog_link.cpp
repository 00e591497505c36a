/*
 * Forwards the sound dialogs' requests to whichever worker of the main window serves them. The
 * workers are reached through pointers that may be null, so each method tests its pointer before
 * using it. The two play calls add the documenting device, read from the endpoint at that moment,
 * to the device the dialog chose. Nothing is kept here between calls except the reference to the
 * window, which must therefore outlive this object.
 */
#include "ui/window/sound_dialog_link.h"

#include "call/my_endpoint.h"
#include "platform/trace.h"
#include "ui/window/main_window.h"
#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

#include <QPushButton>

#include <iterator>

namespace ui {

namespace {

constexpr int kVolumeCommand = 1020;

}  // namespace

std::vector<std::string> SoundDialogLink::GetSoundDeviceList(int kind) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  return monitor != nullptr ? monitor->GetSoundDeviceList(kind) : std::vector<std::string>{};
}

std::vector<std::string> SoundDialogLink::GetPttDeviceNames() {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  return monitor != nullptr ? monitor->GetPttDeviceNames() : std::vector<std::string>{};
}

bool SoundDialogLink::SetOutputGain(const std::string& device, double gain) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  // The monitor answers with a number; anything but 0 counts as success.
  return monitor != nullptr && monitor->SetOutputGain(device, gain) != 0;
}

bool SoundDialogLink::SetInputGain(const std::string& device, double gain) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  return monitor != nullptr && monitor->SetInputGain(device, gain) != 0;
}

bool SoundDialogLink::SendRadiostationVolume(std::uint32_t channel, const std::string& device, double gain) {
  engine::CLinkThread* link = m_window.LinkThread();
  return link != nullptr && link->SendRadiostationVolume(channel, device, gain);
}

std::string SoundDialogLink::documentingDevice() const {
  call::CMyEndPoint* endPoint = m_window.GetEndPoint();
  // Without an endpoint the name is empty, yet the play calls still go ahead and pass the empty
  // name on.
  return endPoint != nullptr ? endPoint->GetSoundTelefoneDocumentizeDevice() : std::string();
}

void SoundDialogLink::PlaySoundFile(int volume, const std::string& device, const std::string& file) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  if (monitor == nullptr || device.empty()) return;
  if (!usb::Usb_PlaySoundFile(volume, device, documentingDevice(), file, *monitor))
    CTRACE(3, "The sound file {} could not be played on {}", file, device);
}

void SoundDialogLink::PlaySine(int volume, const std::string& device, int durationMs, int frequency1, int frequency2) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  if (monitor == nullptr || device.empty()) return;
  usb::Usb_PlaySine(volume, device, documentingDevice(), *monitor, durationMs, frequency1, frequency2, 0, 0, 0);
}

std::string SoundDialogLink::GetDefaultSoundPlayDevice() {
  call::CMyEndPoint* endPoint = m_window.GetEndPoint();
  return endPoint != nullptr ? endPoint->GetDefaultSoundPlayDevice() : std::string();
}

void SoundDialogLink::StopPlaying(const std::string& device) {
  usb::CUsbDeviceMonitor* monitor = m_window.UsbDeviceMonitor();
  if (monitor != nullptr && !device.empty()) monitor->PlayingListDelete(device);
}

void SoundDialogLink::SetSignalEnabled(std::uint32_t kind, bool enabled) {
  engine::CLinkThread* link = m_window.LinkThread();
  if (link == nullptr) return;
  // This is a local copy: the change takes effect only when the whole set is written back, and the
  // other fields return with the values just read.
  engine::LinkSoundSettings settings = link->GetSoundSettings();
  // The position in this table is the signal's number less one: kind 1 sets EnableRingOutSoundFile
  // and kind 11 EnableBuzzerSoundFile. Reordering the entries would make a kind switch another
  // signal.
  int engine::LinkSoundSettings::* flags[] = {
      &engine::LinkSoundSettings::EnableRingOutSoundFile,   &engine::LinkSoundSettings::EnableBusySoundFile,
      &engine::LinkSoundSettings::EnableClickSoundFile,     &engine::LinkSoundSettings::EnableErrorSoundFile,
      &engine::LinkSoundSettings::EnableBlockedSoundFile,   &engine::LinkSoundSettings::EnableRingInSoundFile,
      &engine::LinkSoundSettings::EnableOverloadSoundFile,  &engine::LinkSoundSettings::EnableUreachebleSoundFile,
      &engine::LinkSoundSettings::EnableUrgentCallSoundFile, &engine::LinkSoundSettings::EnableHeldSoundFile,
      &engine::LinkSoundSettings::EnableBuzzerSoundFile};
  // Must come before the indexing: kind is unsigned, so 0 less one would wrap to a huge index.
  // Kinds 0 and 12 both leave the settings untouched.
  if (kind < 1 || kind > std::size(flags)) return;
  settings.*flags[kind - 1] = enabled ? 1 : 0;
  link->SetSoundSettings(settings);
}

void SoundDialogLink::ReleaseVolumeCommand() {
  if (QPushButton* command = m_window.CommandButton(kVolumeCommand)) {
    // Qt keeps "checked" and "down" as separate states, so both are cleared. Neither call emits
    // clicked(), so releasing the button from here does not run the command as a click would.
    command->setChecked(false);
    command->setDown(false);
  }
}

}  // namespace ui
