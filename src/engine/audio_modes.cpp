// engine/audio_modes.cpp - The intercom's current receive and transmit modes and devices, read from its
// settings record.
#include "engine/link_settings.h"

#include "foundation/config_text.h"
#include "foundation/radiostation_cfg.h"

#include <string>

namespace engine {
namespace {

using foundation::config_text::Guarded;

constexpr int kNoDevice = -1;

/// The intercom's record with the default devices, read without repairing or saving anything.
foundation::CCommonCfg IntercomCfg() { return foundation::CCommonCfg(std::string()); }

}  // namespace

int CLinkSettings::GetCurrentReciveMode() {
  return Guarded(kNoDevice, [] { return IntercomCfg().m_nReciveMode; },
                 [] { return std::string("Exception:GetCurrentReciveMode()"); });
}

int CLinkSettings::GetCurrentTransmitMode() {
  return Guarded(kNoDevice, [] { return IntercomCfg().m_nTransmitMode; },
                 [] { return std::string("Exception:GetCurrentTransmitMode()"); });
}

std::string CLinkSettings::GetCurrentReciveDevice() {
  return Guarded(std::string(), [] { return IntercomCfg().GetCurrentReciveDevice(); },
                 [] { return std::string("Exception:GetCurrentReciveDevice()"); });
}

std::string CLinkSettings::GetCurrentTransmitDevice() {
  return Guarded(std::string(), [] { return IntercomCfg().GetCurrentTransmitDevice(); },
                 [] { return std::string("Exception:GetCurrentTransmitDevice()"); });
}

}  // namespace engine
