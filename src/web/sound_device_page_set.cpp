// web/sound_device_page_set.cpp - Sound signals, speech-device and line-interface pages.
#include "web/sound_device_page_set.h"

#include "engine/sounds_parameters.h"
#include "platform/config_store.h"
#include "web/config_page.h"
#include "web/device_pages.h"
#include "web/page_field_adapter.h"
#include "web/service_process.h"

namespace web {

// The build function keeps `store` by reference and `linkThread` as a plain pointer, so both must
// outlive the spec and whatever copies it. The false flag sets this page apart from the two device
// pages, which the device-page refresh rebuilds.
ConfigPageSpec SoundsPageSpec(platform::ConfigStore& store, engine::CLinkThread* linkThread) {
  return {"SoundsParameters", "Звуковая сигнализация", false, [&store, linkThread](CMyConfigPage& page) {
            // Lets the engine's page builder add its fields to a web page; the adapter lives only
            // for this one build.
            WebFormAdapter fields(page);
            engine::BuildSoundsParametersPage(linkThread, platform::Config(store, "SoundsParameters"), &fields);
          }};
}

// Each build function holds its own copy of `monitor`, so an owning pointer keeps the monitor
// alive as long as the specs do. The store is held by reference only.
void AddDevicePageSpecs(WebPageSet& pages, platform::ConfigStore& store, std::shared_ptr<DevicePageMonitor> monitor) {
  pages.Add({"SpeechDevicesParameters", "Параметры разговорных устройств", true,
             [&store, monitor](CMyConfigPage& page) {
               // Made anew in every build, as the page may be built many times from the same spec.
               platform::Config config(store, "SpeechDevicesParameters");
               BuildSpeechDevicesPage(config, page, *monitor);
             }});
  pages.Add({"ChannelParameters", "Параметры интерфейсных плат", true, [&store, monitor](CMyConfigPage& page) {
               platform::Config config(store, "ChannelParameters");
               BuildChannelParametersPage(config, page, *monitor);
             }});
}

void AddSoundAndDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                            engine::CLinkThread* linkThread, DevicePageMonitor& monitor) {
  PublishConfigPage(process, SoundsPageSpec(process.store(), linkThread), administrator);
  AddDevicePages(process, administrator, monitor);
}

// The shared_ptr passed below has an empty owner: it points at `monitor` but neither counts nor
// deletes it. These specs must therefore not be kept beyond the call, and the local `pages` goes
// when it ends.
void AddDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                    DevicePageMonitor& monitor) {
  WebPageSet pages;
  // The caller keeps the monitor for the length of this call, which is all the pages need of it.
  AddDevicePageSpecs(pages, process.store(), std::shared_ptr<DevicePageMonitor>(std::shared_ptr<void>(), &monitor));
  pages.Publish(process, administrator);
}

}  // namespace web
