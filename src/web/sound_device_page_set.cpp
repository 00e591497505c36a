// web/sound_device_page_set.cpp - Sound signals, speech-device and line-interface pages published.
#include "web/sound_device_page_set.h"

#include "engine/sounds_parameters.h"
#include "platform/config_store.h"
#include "web/config_page.h"
#include "web/device_pages.h"
#include "web/page_field_adapter.h"
#include "web/service_process.h"

#include <functional>

namespace web {

namespace {

using PageBuilder = std::function<void(platform::Config&, CMyConfigPage&)>;

void publish(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
             const char* section, const char* title, const PageBuilder& build) {
  auto page = std::make_shared<CMyConfigPage>(process, section, section, administrator);
  platform::Config config(process.store(), section);
  build(config, *page);
  HtmlWriter html;
  StartServicePage(html, process, title);
  page->BuildHTML(html);
  process.AddResource(page);
}

}  // namespace

void AddSoundAndDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                            engine::CLinkThread* linkThread, DevicePageMonitor& monitor) {
  publish(process, administrator, "SoundsParameters", "Звуковая сигнализация",
          [linkThread](platform::Config& config, CMyConfigPage& page) {
            WebFormAdapter fields(page);
            engine::BuildSoundsParametersPage(linkThread, config, &fields);
          });
  AddDevicePages(process, administrator, monitor);
}

void AddDevicePages(PWLibHttpServiceProcess& process, const std::shared_ptr<const Authority>& administrator,
                    DevicePageMonitor& monitor) {
  publish(process, administrator, "SpeechDevicesParameters", "Параметры разговорных устройств",
          [&monitor](platform::Config& config, CMyConfigPage& page) { BuildSpeechDevicesPage(config, page, monitor); });
  publish(process, administrator, "ChannelParameters", "Параметры интерфейсных плат",
          [&monitor](platform::Config& config, CMyConfigPage& page) {
            BuildChannelParametersPage(config, page, monitor);
          });
}

}  // namespace web
