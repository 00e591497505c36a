// web/radiostation_page.h - The radio station control page: one block of fields per configured station
// (control channel, line devices, main/reserve status and pair, gains, self-listening, the receiver
// inhibit and the speech devices), each stored in the station's own section.
//
// Building the page also asks the link thread to apply every station's settings to its control device,
// so every set-up and device-page refresh re-applies them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace foundation {
class Queue;
}
namespace platform {
class Config;
}

namespace web {

class CMyConfigPage;

/// The sound devices the USB device monitor knows: kind 1 those that can play, kind 0 all.
using SoundDeviceLister = std::function<std::vector<std::string>(int kind)>;

/// Adds one block per station of "Radiostations", in configuration order, each followed by a
/// RADIOSTATION_CONFIG_APPLY record (the station id with its terminating zero) on `linkQueue`.
/// The station sections are "<configuration's section>\<id>". Always true.
bool BuildRadiostationsControlPage(platform::Config& stationsConfig, CMyConfigPage& page,
                                   const SoundDeviceLister& soundDevices, foundation::Queue& linkQueue);

}  // namespace web
