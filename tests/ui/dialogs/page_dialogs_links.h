// What the page dialogs need beside a dialog fixture's services: no device monitor, generator queues that
// nobody reads, the shared random source and fake talk devices.
#pragma once

#include "fake_talk_devices.h"

#include "foundation/queue.h"
#include "platform/random_source.h"
#include "platform/timer_service.h"
#include "ui/dialogs/dlg_sound_channel_property.h"

namespace ui::testing {

struct PageDialogsLinks {
  PageDialogsLinks(platform::TimerService& timers, foundation::Queue& linkQueue)
      : soundChannels{{}, {}, GeneratorServices{timers, windowQueue, linkQueue, usbQueue, platform::sharedRandom(), {}}} {}

  foundation::Queue windowQueue;
  foundation::Queue usbQueue;
  FakeTalkDevices talkDevices;
  SoundChannelLinks soundChannels;
};

}  // namespace ui::testing
