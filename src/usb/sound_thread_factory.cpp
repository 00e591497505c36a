/*
 * Builds a sound thread for a device from the factory's host and sound cards and the caller's two
 * queues.
 */
#include "usb/sound_thread_factory.h"

#include "usb/usb_sound_device_thread.h"

namespace usb {

std::shared_ptr<CUsbSoundThread> SoundThreadFactory::CreateSoundThread(std::shared_ptr<CUsbDevice> device,
                                                                       const std::string& name,
                                                                       foundation::Queue* monitorQueue,
                                                                       foundation::Queue* linkQueue) {
  SoundThreadLinks links;
  // A plain pointer to the host that the factory owns, so the factory must outlive its threads;
  // null until Bind has run.
  links.host = m_host.get();
  links.monitorQueue = monitorQueue;
  links.linkQueue = linkQueue;
  links.pcm = &m_pcm;
  return std::make_shared<UsbSoundDeviceThread>(std::move(device), name, links);
}

}  // namespace usb
