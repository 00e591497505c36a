/*
 * Makes control threads by default but no sound threads; a derived factory can override either.
 */
#include "usb/device_thread_factory.h"

namespace usb {

std::shared_ptr<CUsbControlThread> DeviceThreadFactory::CreateControlThread(std::shared_ptr<CUsbDevice> device,
                                                                            const ControlThreadLinks& links) {
  return std::make_shared<CUsbControlThread>(std::move(device), links);
}

std::shared_ptr<CUsbSoundThread> DeviceThreadFactory::CreateSoundThread(std::shared_ptr<CUsbDevice>, const std::string&,
                                                                       foundation::Queue*, foundation::Queue*) {
  // Null agrees with MakesSoundThreads() being false; an override that makes threads has to change
  // both.
  return nullptr;
}

}  // namespace usb
