// usb/alsa_pcm_device.h - Sound cards through ALSA: a card is known by its name, opened as its plug device
// (so that the library converts rates and formats), 16-bit mono at 8000 Hz. Only listed cards are opened: a
// configured name never reaches ALSA as a device string of its own.
#pragma once

#include "usb/pcm_device.h"

namespace usb {

class AlsaPcmDeviceProvider final : public PcmDeviceProvider {
public:
  AlsaPcmDeviceProvider();
  std::unique_ptr<PcmDevice> Open(const std::string& name, bool player) override;
  std::vector<std::string> GetPlayerNames() const override;
  std::shared_ptr<MixerBackend> OpenMixer(const std::string& name) override;
};

/// Opens the ALSA device `device` (an ALSA device string, so only for names the program makes itself) as a
/// card called `name`; null when it does not open or refuses the format.
std::unique_ptr<PcmDevice> OpenAlsaPcm(const std::string& device, const std::string& name, bool player);

}  // namespace usb
