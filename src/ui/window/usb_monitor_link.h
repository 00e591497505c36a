// ui/window/usb_monitor_link.h - The link thread's view of the USB device monitor: the engine asks for
// devices, players, documenting channels and push-to-talk states through its UsbMonitorPort, and this
// adapter answers each from the monitor the main window started.
//
// The monitor sits below the engine, so the two meet here, where the main window wires its workers.
// Every member may be called from the link thread; the monitor takes its own locks.
#pragma once

#include "engine/ports/usb_monitor_port.h"

namespace usb {
class CUsbDeviceMonitor;
}

namespace ui {

class UsbMonitorLink final : public engine::UsbMonitorPort {
public:
  explicit UsbMonitorLink(usb::CUsbDeviceMonitor& monitor) : m_monitor(monitor) {}

  std::vector<std::string> GetSoundDeviceList(int kind) override;
  bool SetTelefoneDocumentizeDevice(const std::string& name) override;
  bool SetRadioDocumentizeDevice(const std::string& name) override;
  std::vector<std::string> GetAllSoundDeviceNames() override;
  std::vector<std::string> GetRadioControlDeviceNames() override;
  std::vector<std::string> GetGgsTerminalDeviceNames() override;
  std::string GetSecondOperatorDevice() override;
  bool HasSecondOperatorDevice() override;
  bool IsHeadset1PttPressed() override;
  bool IsSecondOperatorPttPressed() override;
  std::string GetRecordFileName() override;

  bool PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                           const void* data) override;
  void PostToMonitor(std::uint32_t code, std::uint32_t size, const void* data) override;

  int ForceHeadset1Ptt(bool on) override;
  void SetInputGain(const std::string& device, double gain) override;
  int SetRecording(const std::string& device, int on) override;
  bool SetRTMode(bool on, const std::string& device) override;
  void SetSecondOperatorDevice(const std::string& device) override;
  void SetSecondOperatorFilterMode(int mode) override;

  bool AddDocumentingChannel(const std::string& device, const std::string& second, int kind, int mode) override;
  bool HasDocumentingChannel(const std::string& device, const std::string& second) override;
  bool RemoveDocumentingChannel(const std::string& device, const std::string& second) override;
  bool AddDocumentingChannelByRoute(const std::string& route, int flag, int mark) override;
  bool HasDocumentingChannelByRoute(const std::string& route) override;
  bool RemoveDocumentingChannelByRoute(const std::string& route) override;

  int Usb_PlaySoundFile(int volume, const std::string& playDevice, const std::string& documentingDevice,
                        const std::string& file) override;
  int Usb_PlaySine(int volume, const std::string& playDevice, const std::string& documentingDevice, int durationMs,
                   int f1, int f2, int f3, int silenceMs, int pulseCount) override;
  void PlayingListDelete(const std::string& device) override;
  void StopPlayingFile(const std::string& device, const std::string& file) override;

private:
  usb::CUsbDeviceMonitor& m_monitor;
};

}  // namespace ui
