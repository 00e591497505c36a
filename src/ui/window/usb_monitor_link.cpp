/*
 * Passes each call of the engine's port on to one USB device monitor and converts between the
 * port's types and the monitor's, mostly int against bool. The adapter holds only a reference and
 * keeps no state of its own, so the monitor must outlive it. Most calls go straight to the
 * monitor; the record file name comes from its listening mixer, posted messages go to its input
 * queue, and the two play requests are free functions that take the monitor as an argument.
 */
#include "ui/window/usb_monitor_link.h"

#include "audio/sound_listening_mixer.h"
#include "usb/usb_device_monitor.h"
#include "usb/usb_play_requests.h"

namespace ui {

std::vector<std::string> UsbMonitorLink::GetSoundDeviceList(int kind) { return m_monitor.GetSoundDeviceList(kind); }
bool UsbMonitorLink::SetTelefoneDocumentizeDevice(const std::string& name) {
  return m_monitor.SetTelefoneDocumentizeDevice(name);
}
bool UsbMonitorLink::SetRadioDocumentizeDevice(const std::string& name) { return m_monitor.SetRadioDocumentizeDevice(name); }

std::vector<std::string> UsbMonitorLink::GetAllSoundDeviceNames() { return m_monitor.GetAllSoundDeviceNames(); }

std::vector<std::string> UsbMonitorLink::GetRadioControlDeviceNames() { return m_monitor.GetRadioControlDeviceNames(); }

std::vector<std::string> UsbMonitorLink::GetGgsTerminalDeviceNames() { return m_monitor.GetGgsTerminalDeviceNames(); }

std::string UsbMonitorLink::GetSecondOperatorDevice() { return m_monitor.GetSecondOperatorDevice(); }

// There is no separate flag: a second operator device exists exactly when its name is not empty.
bool UsbMonitorLink::HasSecondOperatorDevice() { return !m_monitor.GetSecondOperatorDevice().empty(); }

bool UsbMonitorLink::IsHeadset1PttPressed() { return m_monitor.IsHeadset1PttPressed(); }

bool UsbMonitorLink::IsSecondOperatorPttPressed() { return m_monitor.IsSecondOperatorPttPressed(); }

std::string UsbMonitorLink::GetRecordFileName() { return m_monitor.GetListeningMixer().GetRecordFileName().string(); }

bool UsbMonitorLink::PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                                         const void* data) {
  return m_monitor.PostToControlThread(device, code, size, data);
}

// Unlike PostToControlThread, which names a device and returns a result, this puts the message on
// the monitor's own input queue and reports nothing back.
void UsbMonitorLink::PostToMonitor(std::uint32_t code, std::uint32_t size, const void* data) {
  m_monitor.GetInputQueue().Post(code, size, data);
}

int UsbMonitorLink::ForceHeadset1Ptt(bool on) { return m_monitor.ForceHeadset1Ptt(on) ? 1 : 0; }

void UsbMonitorLink::SetInputGain(const std::string& device, double gain) { m_monitor.SetInputGain(device, gain); }

// Any non-zero `on` starts recording, so 2 counts the same as 1.
int UsbMonitorLink::SetRecording(const std::string& device, int on) {
  return m_monitor.SetUserRecording(device, on != 0);
}

// The conversion runs both ways here: the bool goes in as 1 or 0, and any non-zero result comes
// back as true.
bool UsbMonitorLink::SetRTMode(bool on, const std::string& device) { return m_monitor.SetRTMode(on ? 1 : 0, device) != 0; }

void UsbMonitorLink::SetSecondOperatorDevice(const std::string& device) { m_monitor.SetSecondOperatorDevice(device); }

void UsbMonitorLink::SetSecondOperatorFilterMode(int mode) { m_monitor.SetSecondOperatorFilterMode(mode); }

// Only `kind` is reduced to a yes or no; `mode` keeps its value. With kind 2 and mode 2 the
// monitor receives true and 2.
bool UsbMonitorLink::AddDocumentingChannel(const std::string& device, const std::string& second, int kind, int mode) {
  return m_monitor.AddDocumentingChannel(device, second, kind != 0, mode) != 0;
}

bool UsbMonitorLink::HasDocumentingChannel(const std::string& device, const std::string& second) {
  return m_monitor.HasDocumentingChannel(device, second) != 0;
}

bool UsbMonitorLink::RemoveDocumentingChannel(const std::string& device, const std::string& second) {
  return m_monitor.RemoveDocumentingChannel(device, second) != 0;
}

// As with the device pair above, `flag` is reduced to a bool while `mark` passes unchanged.
bool UsbMonitorLink::AddDocumentingChannelByRoute(const std::string& route, int flag, int mark) {
  return m_monitor.AddDocumentingChannelByRoute(route, flag != 0, mark) != 0;
}

bool UsbMonitorLink::HasDocumentingChannelByRoute(const std::string& route) {
  return m_monitor.HasDocumentingChannelByRoute(route) != 0;
}

bool UsbMonitorLink::RemoveDocumentingChannelByRoute(const std::string& route) {
  return m_monitor.RemoveDocumentingChannelByRoute(route) != 0;
}

int UsbMonitorLink::Usb_PlaySoundFile(int volume, const std::string& playDevice, const std::string& documentingDevice,
                                      const std::string& file) {
  return usb::Usb_PlaySoundFile(volume, playDevice, documentingDevice, file, m_monitor) ? 1 : 0;
}

// The monitor stands fourth here but last in Usb_PlaySoundFile. The numbers after it are all ints,
// so the compiler would not notice two of them swapped; keep their order.
int UsbMonitorLink::Usb_PlaySine(int volume, const std::string& playDevice, const std::string& documentingDevice,
                                 int durationMs, int f1, int f2, int f3, int silenceMs, int pulseCount) {
  return usb::Usb_PlaySine(volume, playDevice, documentingDevice, m_monitor, durationMs, f1, f2, f3, silenceMs,
                           pulseCount)
             ? 1
             : 0;
}

void UsbMonitorLink::PlayingListDelete(const std::string& device) { m_monitor.PlayingListDelete(device); }

void UsbMonitorLink::StopPlayingFile(const std::string& device, const std::string& file) {
  m_monitor.StopPlayingFile(device, file);
}

}  // namespace ui
