// usb/device_thread_factory.h - Makes the threads that the device monitor starts for its devices.
#pragma once

#include "foundation/my_thread.h"
#include "usb/usb_control_thread.h"
#include "usb/usb_device.h"
#include "usb/usb_sound_thread.h"

#include <memory>
#include <string>

namespace usb {

class DeviceThreadFactory {
public:
  virtual ~DeviceThreadFactory() = default;

  /// A control thread for the opened control device, created suspended.
  virtual std::shared_ptr<CUsbControlThread> CreateControlThread(std::shared_ptr<CUsbDevice> device,
                                                                 const ControlThreadLinks& links);
  /// Whether this factory makes sound threads. While it does not, the monitor serves sound devices without
  /// threads: they count as served for readiness, and one that goes dead is removed by the monitor itself.
  virtual bool MakesSoundThreads() const { return false; }
  /// The sound thread of a sound device, or of a name without a device (null `device`), created
  /// suspended; null when none is made.
  virtual std::shared_ptr<CUsbSoundThread> CreateSoundThread(std::shared_ptr<CUsbDevice> device,
                                                                   const std::string& name,
                                                                   foundation::Queue* monitorQueue,
                                                                   foundation::Queue* linkQueue);
};

}  // namespace usb
