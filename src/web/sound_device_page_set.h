// web/sound_device_page_set.h - Publishes the sound signals page and the two device pages, as the web
// service set-up does for every configuration page: a fresh page, its fields, its layout under the page
// heading, then AddResource in place of any page at the same URL.
//
// On the user-interface thread, like the rest of the set-up. Pages already published keep serving the
// requests that hold them.
#pragma once

#include <memory>

namespace engine {
class CLinkThread;
}

namespace web {

class Authority;
class DevicePageMonitor;
class PWLibHttpServiceProcess;

/// "SoundsParameters" ("Звуковая сигнализация"), whose build also hands the stored signal settings to the
/// link thread (no fields without one), then the pages of AddDevicePages. All behind `administrator`.
void AddSoundAndDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                            engine::CLinkThread* linkThread, DevicePageMonitor& monitor);

/// "SpeechDevicesParameters" ("Параметры разговорных устройств") and "ChannelParameters" ("Параметры
/// интерфейсных плат") for the devices attached now; building them re-applies the stored gains,
/// self-listening and loop-back settings to those devices. The device-page refresh calls this alone.
void AddDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                    DevicePageMonitor& monitor);

}  // namespace web
