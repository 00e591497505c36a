/*
 * Mixer elements of one ALSA card are read and set by name while a background thread waits for
 * changes and runs the matching watches. Open gets the mixer handle and an eventfd first; the
 * constructor then hooks the elements and starts the thread, and the destructor signals the
 * eventfd, joins the thread and closes the mixer. Callers and the event thread share the handle
 * under m_lock, which is released while the thread sleeps in poll.
 */
#include "usb/alsa_mixer_backend.h"

#include "platform/trace.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdarg>
#include <vector>

namespace usb {

namespace {

// The library writes its own complaints to stderr; the terminal traces what it needs itself.
void QuietErrorHandler(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AlsaMixerBackend> AlsaMixerBackend::Open(const std::string& card, int& error) {
  // This handler applies to the whole process, so it silences ALSA messages from other users of
  // the library too.
  snd_lib_error_set_handler(QuietErrorHandler);
  snd_mixer_t* mixer = nullptr;
  if ((error = snd_mixer_open(&mixer, 0)) < 0)
    return nullptr;
  if ((error = snd_mixer_attach(mixer, card.c_str())) < 0 || (error = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
      (error = snd_mixer_load(mixer)) < 0) {
    // No object owns the handle yet, so each failure after snd_mixer_open has to close it here.
    snd_mixer_close(mixer);
    return nullptr;
  }
  platform::UniqueFd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stopFd) {
    // Negated to match the library's negative error codes, and saved before snd_mixer_close can
    // change errno.
    error = -errno;
    snd_mixer_close(mixer);
    return nullptr;
  }
  return std::unique_ptr<AlsaMixerBackend>(new AlsaMixerBackend(mixer, std::move(stopFd)));
}

AlsaMixerBackend::AlsaMixerBackend(snd_mixer_t* mixer, platform::UniqueFd stopFd)
    : m_mixer(mixer), m_stopFd(std::move(stopFd)) {
  // The hooks are set before the thread exists, so no lock is needed. The private pointer is how
  // the static callback finds its way back to this object.
  for (auto* elem = snd_mixer_first_elem(m_mixer); elem; elem = snd_mixer_elem_next(elem)) {
    snd_mixer_elem_set_callback_private(elem, this);
    snd_mixer_elem_set_callback(elem, &AlsaMixerBackend::OnElementEvent);
  }
  // Started last, when the handle, lock and watch table it uses are ready; m_events is also the
  // last member declared.
  m_events = std::thread([this] { RunEvents(); });
}

// The write makes the stop descriptor readable, which wakes the endless poll. The join must come
// before the close because the thread still uses the mixer. For the same reason a watch must not
// destroy this object: the thread would be joining itself.
AlsaMixerBackend::~AlsaMixerBackend() {
  const std::uint64_t one = 1;
  if (::write(m_stopFd.get(), &one, sizeof one) < 0)
    CTRACE(1, "Mixer event thread: stop request failed, errno={}", errno);
  m_events.join();
  snd_mixer_close(m_mixer);
}

void AlsaMixerBackend::RunEvents() {
  for (;;) {
    // Rebuilt on every pass, with the stop descriptor in slot 0 and the mixer's after it: two
    // mixer descriptors give three entries, the mixer's at 1 and 2. The lock covers only this
    // part, so volume calls can go on while the thread waits.
    std::vector<pollfd> fds(1);
    fds[0] = {m_stopFd.get(), POLLIN, 0};
    {
      std::lock_guard lock(m_lock);
      const int count = snd_mixer_poll_descriptors_count(m_mixer);
      if (count > 0) {
        fds.resize(1 + static_cast<std::size_t>(count));
        snd_mixer_poll_descriptors(m_mixer, fds.data() + 1, static_cast<unsigned>(count));
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      // A signal interrupted the wait; the descriptors are gathered again and the wait resumes.
      if (errno == EINTR)
        continue;
      CTRACE(1, "Mixer event thread: poll failed, errno={}", errno);
      return;
    }
    // Checked first, so a stop request ends the thread without touching the mixer again.
    if (fds[0].revents != 0)
      return;
    std::lock_guard lock(m_lock);
    unsigned short revents = 0;
    snd_mixer_poll_descriptors_revents(m_mixer, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), &revents);
    // The thread ends for good, since poll would keep returning at once for a lost descriptor. No
    // watch runs after that.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
      CTRACE(1, "Mixer event thread: the card went away");
      return;
    }
    if (revents & POLLIN)
      snd_mixer_handle_events(m_mixer);
  }
}

// Called from snd_mixer_handle_events on the event thread, with m_lock held. The removal mask has
// all bits set, the value bit included, so it needs its own test to be kept from looking like a
// value change.
int AlsaMixerBackend::OnElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
  if ((mask & SND_CTL_EVENT_MASK_VALUE) == 0 || mask == SND_CTL_EVENT_MASK_REMOVE)
    return 0;
  auto* self = static_cast<AlsaMixerBackend*>(snd_mixer_elem_get_callback_private(elem));
  const std::string name = snd_mixer_selem_get_name(elem);
  // Matches by name alone, so an element with the same name and another index runs the watch too.
  // A watch may call back into the mixer, but must not remove itself here, as that would
  // invalidate the loop's iterator.
  for (const auto& [id, watch] : self->m_watches) {
    if (watch.element == name)
      watch.onChange();
  }
  return 0;
}

// Looks only at index 0 of the name and returns null when there is none. The caller must hold
// m_lock for as long as it uses the element. The id lives on the stack and needs no freeing.
snd_mixer_elem_t* AlsaMixerBackend::Find(const std::string& element) const {
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, element.c_str());
  return snd_mixer_find_selem(m_mixer, id);
}

std::vector<std::string> AlsaMixerBackend::Elements() const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> names;
  for (auto* elem = snd_mixer_first_elem(m_mixer); elem; elem = snd_mixer_elem_next(elem)) {
    // Only index 0 is listed, so every name returned is one that Find can look up.
    if (snd_mixer_selem_get_index(elem) == 0)
      names.emplace_back(snd_mixer_selem_get_name(elem));
  }
  return names;
}

bool AlsaMixerBackend::HasVolume(const std::string& element, MixerSide side) const {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return false;
  return side == MixerSide::Playback ? snd_mixer_selem_has_playback_volume(elem) != 0
                                     : snd_mixer_selem_has_capture_volume(elem) != 0;
}

bool AlsaMixerBackend::HasSwitch(const std::string& element, MixerSide side) const {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return false;
  return side == MixerSide::Playback ? snd_mixer_selem_has_playback_switch(elem) != 0
                                     : snd_mixer_selem_has_capture_switch(elem) != 0;
}

bool AlsaMixerBackend::IsActive(const std::string& element) const {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  return elem && snd_mixer_selem_is_active(elem) != 0;
}

int AlsaMixerBackend::GetVolumeRange(const std::string& element, MixerSide side, MixerVolumeRange& range) const {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return -ENOENT;
  return side == MixerSide::Playback ? snd_mixer_selem_get_playback_volume_range(elem, &range.min, &range.max)
                                     : snd_mixer_selem_get_capture_volume_range(elem, &range.min, &range.max);
}

int AlsaMixerBackend::GetVolume(const std::string& element, MixerSide side, long& value) const {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return -ENOENT;
  // The front left channel stands for the whole element. SetVolume writes all channels, so they
  // normally agree; if something else set them apart, only the left one is seen.
  const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
  return side == MixerSide::Playback ? snd_mixer_selem_get_playback_volume(elem, channel, &value)
                                     : snd_mixer_selem_get_capture_volume(elem, channel, &value);
}

// The value is in the card's own units, as reported by GetVolumeRange, not a percentage. An
// unknown element gives -ENOENT, in line with the library's negative codes.
int AlsaMixerBackend::SetVolume(const std::string& element, MixerSide side, long value) {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return -ENOENT;
  return side == MixerSide::Playback ? snd_mixer_selem_set_playback_volume_all(elem, value)
                                     : snd_mixer_selem_set_capture_volume_all(elem, value);
}

int AlsaMixerBackend::SetSwitch(const std::string& element, MixerSide side, bool on) {
  std::lock_guard lock(m_lock);
  auto* elem = Find(element);
  if (!elem)
    return -ENOENT;
  return side == MixerSide::Playback ? snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0)
                                     : snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0);
}

int AlsaMixerBackend::AddWatch(const std::string& element, std::function<void()> onChange) {
  std::lock_guard lock(m_lock);
  // Ids count up and are not reused: after 0 and 1 are given out and 0 is removed, the next is 2,
  // so an old id cannot remove a newer watch.
  const int id = m_nextWatchId++;
  m_watches.emplace(id, Watch{element, std::move(onChange)});
  return id;
}

// Watches run under the same lock, so when this returns on another thread the watch is not running
// and will not run again. An unknown id is ignored.
void AlsaMixerBackend::RemoveWatch(int watchId) {
  std::lock_guard lock(m_lock);
  m_watches.erase(watchId);
}

}  // namespace usb
