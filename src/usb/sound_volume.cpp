/*
 * Keeps the last known recording level in an atomic, written by the line's change handler and by
 * explicit rereads.
 */
#include "usb/sound_volume.h"

namespace usb {

CSoundVolume::CSoundVolume(std::shared_ptr<MixerBackend> mixer, int sourceIndex)
    : m_line(std::move(mixer), sourceIndex) {
  m_line.SetChangeHandler([this](int level) { m_followed = level; });
}

void CSoundVolume::OnControlChanged() {
  m_followed = m_line.GetLevel();
}

}  // namespace usb
