// usb/usb_sound_thread.h - What the device monitor asks of the thread that runs one sound device (headset,
// handset, loudspeaker, microphone). The monitor creates these threads through its DeviceThreadFactory and
// reaches every per-device setting through them; the thread's audio work lives with its implementation.
#pragma once

#include "foundation/my_thread.h"
#include "usb/usb_device.h"

#include <cstddef>
#include <memory>
#include <string>

namespace usb {

class CUsbSoundThread : public foundation::CMyThread {
public:
  ~CUsbSoundThread() override = default;

  /// The USB device's name when the thread has one; otherwise the name it was created with while a
  /// sound-card control of it is open; otherwise "none".
  virtual std::string GetDeviceName() const = 0;
  /// The device the thread works, or null for a thread without a USB side.
  virtual std::shared_ptr<CUsbDevice> GetUsbDevice() const = 0;

  /// Closes and deletes the documenting channel towards `source`; true when there was one.
  virtual bool RemoveDocumentingChannel(const std::string& source) = 0;
  virtual void CloseAllDocumentingChannels() = 0;

  virtual int SetOutputGain(double gain) = 0;
  virtual int SetInputGain(double gain) = 0;
  virtual int SetOutputScaleHold(bool hold) = 0;
  virtual int SetLoopback(bool enable, int value) = 0;
  virtual int SetSelfListening(bool enable, double level) = 0;
  virtual bool IsPttPressed() const = 0;
  /// Sets the forced push-to-talk flag and the pressed flag to `flag`.
  virtual void SetForcedPtt(bool flag) = 0;
  virtual int SetRtMode(int mode) = 0;
  virtual int SetRtModeSource(bool source) = 0;
  virtual bool IsRtModeSource() const = 0;
  /// Reads `bytes` of the thread's RT buffer, zero-filling what it lacks.
  virtual int ReadRtModeBlock(void* buffer, std::size_t bytes) = 0;
  virtual void SetSecondOperatorDevice(const std::string& name) = 0;
  virtual void SetSecondOperatorFilterMode(int mode) = 0;

protected:
  CUsbSoundThread() : CMyThread("UsbSoundThread") {}
};

}  // namespace usb
