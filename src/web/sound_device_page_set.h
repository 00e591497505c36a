// web/sound_device_page_set.h - The sound signals page and the two device pages as entries of the web
// service's page set, and their publication on their own as the device tests and the refresh use it.
//
// On the user-interface thread, like the rest of the set-up. Pages already published keep serving the
// requests that hold them.
#pragma once

#include "web/web_service.h"

#include <memory>

namespace engine {
class CLinkThread;
}

namespace platform {
class ConfigStore;
}

namespace web {

class Authority;
class DevicePageMonitor;
class PWLibHttpServiceProcess;

/// "SoundsParameters" ("Звуковая сигнализация"), whose build also hands the stored signal settings to the
/// link thread (no fields without one).
ConfigPageSpec SoundsPageSpec(platform::ConfigStore& store, engine::CLinkThread* linkThread);

/// Adds "SpeechDevicesParameters" ("Параметры разговорных устройств") and "ChannelParameters" ("Параметры
/// интерфейсных плат"), both rebuilt by the device-page refresh; building them lists the devices attached
/// then and re-applies the stored gains, self-listening and loop-back settings to those devices.
void AddDevicePageSpecs(WebPageSet& pages, platform::ConfigStore& store, std::shared_ptr<DevicePageMonitor> monitor);

/// Publishes the sound signals page, then the pages of AddDevicePages. All behind `administrator`.
void AddSoundAndDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                            engine::CLinkThread* linkThread, DevicePageMonitor& monitor);

/// Publishes the two device pages for the devices attached now.
void AddDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                    DevicePageMonitor& monitor);

}  // namespace web
