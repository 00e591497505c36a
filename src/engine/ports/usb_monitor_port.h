// engine/ports/usb_monitor_port.h - What the engine uses of the USB device monitor (CUsbDeviceMonitor)
// and of its players. Every member takes the monitor's own locks and may be called from the link thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class UsbMonitorPort {
public:
  virtual ~UsbMonitorPort() = default;

  // Device lists. Kind 1 lists the devices that can play, 0 every sound device.
  virtual std::vector<std::string> GetSoundDeviceList(int kind) = 0;
  virtual std::vector<std::string> GetAllSoundDeviceNames() = 0;
  virtual std::vector<std::string> GetRadioControlDeviceNames() = 0;
  virtual std::vector<std::string> GetGgsTerminalDeviceNames() = 0;
  virtual std::string GetSecondOperatorDevice() = 0;
  virtual bool HasSecondOperatorDevice() = 0;
  virtual bool IsHeadset1PttPressed() = 0;
  virtual bool IsSecondOperatorPttPressed() = 0;
  /// The file the listening mixer records to; empty before the first recording.
  virtual std::string GetRecordFileName() = 0;

  /// Posts a record to the control thread of the attached control device `device`. The lookup and the
  /// post happen under the monitor's lock, so the thread cannot go away in between. False when the
  /// device has no control thread.
  virtual bool PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                                   const void* data) = 0;
  /// Posts a record to the monitor's own queue.
  virtual void PostToMonitor(std::uint32_t code, std::uint32_t size, const void* data) = 0;

  // Control.
  virtual int ForceHeadset1Ptt(bool on) = 0;
  virtual void SetInputGain(const std::string& device, double gain) = 0;
  virtual int SetRecording(const std::string& device, int on) = 0;
  virtual bool SetRTMode(bool on, const std::string& device) = 0;
  virtual void SetSecondOperatorDevice(const std::string& device) = 0;
  virtual void SetSecondOperatorFilterMode(int mode) = 0;

  /// The documenting devices the endpoint's settings name; true when the device is attached and can play.
  /// A monitor without documenting devices keeps none.
  virtual bool SetTelefoneDocumentizeDevice(const std::string&) { return false; }
  virtual bool SetRadioDocumentizeDevice(const std::string&) { return false; }

  // Documenting channels.
  virtual bool AddDocumentingChannel(const std::string& device, const std::string& second, int kind, int mode) = 0;
  virtual bool HasDocumentingChannel(const std::string& device, const std::string& second) = 0;
  virtual bool RemoveDocumentingChannel(const std::string& device, const std::string& second) = 0;
  virtual bool AddDocumentingChannelByRoute(const std::string& route, int flag, int mark) = 0;
  virtual bool HasDocumentingChannelByRoute(const std::string& route) = 0;
  virtual bool RemoveDocumentingChannelByRoute(const std::string& route) = 0;

  // Players. Volume 50 is unity; 1 when the player started.
  virtual int Usb_PlaySoundFile(int volume, const std::string& playDevice, const std::string& documentingDevice,
                                const std::string& file) = 0;
  virtual int Usb_PlaySine(int volume, const std::string& playDevice, const std::string& documentingDevice,
                           int durationMs, int f1, int f2, int f3, int silenceMs, int pulseCount) = 0;
  virtual void PlayingListDelete(const std::string& device) = 0;
  virtual void StopPlayingFile(const std::string& device, const std::string& file) = 0;
};

}  // namespace engine
