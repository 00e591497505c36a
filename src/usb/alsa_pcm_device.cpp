#include "usb/alsa_pcm_device.h"

#include "platform/trace.h"
#include "usb/fd_handle.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace usb {

namespace {

constexpr unsigned kRate = 8000;
constexpr unsigned kDefaultLatencyUs = 100000;
// A card that neither takes nor gives a sample for this long has failed: the route's blocks last 8 ms.
constexpr int kStallMs = 2000;

// ALSA writes its own complaints to stderr; ours go to the trace.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The index of the card called `name`, or -1.
int findCard(const std::string& name) {
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* cardName = nullptr;
    if (snd_card_get_name(card, &cardName) != 0) continue;
    const bool match = name == cardName;
    std::free(cardName);
    if (match) return card;
  }
  return -1;
}

// The device works without blocking: a transfer that must wait polls the device's descriptors together with
// an event that Abort signals, so that another thread can end a read the card never answers.
class AlsaPcmDevice final : public PcmDevice {
public:
  AlsaPcmDevice(snd_pcm_t* pcm, std::string name)
      : m_pcm(pcm), m_name(std::move(name)), m_abortEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~AlsaPcmDevice() override { snd_pcm_close(m_pcm); }
  AlsaPcmDevice(const AlsaPcmDevice&) = delete;
  AlsaPcmDevice& operator=(const AlsaPcmDevice&) = delete;

  bool SetBuffers(std::size_t bytes, std::size_t count) override {
    // Bytes of 16-bit samples at 8000 Hz last bytes / 16 ms.
    const auto latencyUs = static_cast<unsigned>(bytes * count * 1000 / 16);
    return Configure(latencyUs > 0 ? latencyUs : kDefaultLatencyUs);
  }

  bool Configure(unsigned latencyUs) {
    const int result =
        snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, latencyUs);
    if (result < 0) CTRACE(2, "Sound card {}: format refused: {}", m_name, snd_strerror(result));
    return result >= 0;
  }

  bool Write(const void* buffer, std::size_t bytes) override {
    auto* data = const_cast<void*>(buffer);
    return Transfer(data, bytes,
                    [this](void* at, snd_pcm_uframes_t frames) { return snd_pcm_writei(m_pcm, at, frames); });
  }

  bool Read(void* buffer, std::size_t bytes) override {
    if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(m_pcm);
    return Transfer(buffer, bytes,
                    [this](void* at, snd_pcm_uframes_t frames) { return snd_pcm_readi(m_pcm, at, frames); });
  }

  void Abort() override {
    m_aborted = true;
    const std::uint64_t one = 1;
    if (::write(m_abortEvent.get(), &one, sizeof one) < 0) return;  // the flag alone ends the next step
  }

private:
  // Moves all frames of `bytes`, a part at a time as the device takes them.
  template <typename Step>
  bool Transfer(void* buffer, std::size_t bytes, Step step) {
    auto* data = static_cast<char*>(buffer);
    snd_pcm_uframes_t left = bytes / 2;
    while (left > 0) {
      if (m_aborted.load()) return false;
      const snd_pcm_sframes_t done = step(data, left);
      if (done == -EAGAIN) {
        if (!WaitReady()) return false;
        continue;
      }
      if (done < 0) {
        if (!Recover(static_cast<int>(done))) return false;
        continue;
      }
      left -= static_cast<snd_pcm_uframes_t>(done);
      data += done * 2;
    }
    return true;
  }

  // False when aborted or when the card stays silent for kStallMs.
  bool WaitReady() {
    const int count = snd_pcm_poll_descriptors_count(m_pcm);
    if (count <= 0) return false;
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    if (snd_pcm_poll_descriptors(m_pcm, fds.data(), static_cast<unsigned>(count)) < 0) return false;
    fds.back() = {m_abortEvent.get(), POLLIN, 0};
    const int ready = ::poll(fds.data(), fds.size(), kStallMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) {
      CTRACE(2, "Sound card {}: no progress for {} ms", m_name, kStallMs);
      return false;
    }
    return !(fds.back().revents & POLLIN);
  }

  // An underrun or overrun is restarted; anything else is a failed device.
  bool Recover(int error) {
    if (snd_pcm_recover(m_pcm, error, 1) == 0) return true;
    CTRACE(2, "Sound card {}: {}", m_name, snd_strerror(error));
    return false;
  }

  snd_pcm_t* m_pcm;
  std::string m_name;
  FdHandle m_abortEvent;
  std::atomic<bool> m_aborted{false};
};

}  // namespace

std::unique_ptr<PcmDevice> OpenAlsaPcm(const std::string& device, const std::string& name, bool player) {
  snd_lib_error_set_handler(quietAlsa);
  snd_pcm_t* pcm = nullptr;
  const int result = snd_pcm_open(&pcm, device.c_str(), player ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                                  SND_PCM_NONBLOCK);
  if (result < 0) {
    CTRACE(2, "Sound card {} ({}): not opened for {}: {}", name, device, player ? "playing" : "recording",
           snd_strerror(result));
    return nullptr;
  }
  auto opened = std::make_unique<AlsaPcmDevice>(pcm, name);
  if (!opened->Configure(kDefaultLatencyUs)) return nullptr;
  return opened;
}

AlsaPcmDeviceProvider::AlsaPcmDeviceProvider() { snd_lib_error_set_handler(quietAlsa); }

std::unique_ptr<PcmDevice> AlsaPcmDeviceProvider::Open(const std::string& name, bool player) {
  const int card = findCard(name);
  if (card < 0) return nullptr;
  return OpenAlsaPcm("plughw:" + std::to_string(card), name, player);
}

std::vector<std::string> AlsaPcmDeviceProvider::GetPlayerNames() const {
  std::vector<std::string> names;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* cardName = nullptr;
    if (snd_card_get_name(card, &cardName) != 0) continue;
    names.emplace_back(cardName);
    std::free(cardName);
  }
  return names;
}

std::shared_ptr<MixerBackend> AlsaPcmDeviceProvider::OpenMixer(const std::string& name) {
  const int card = findCard(name);
  return card < 0 ? MakeNullMixer() : OpenSoundCardMixer("hw:" + std::to_string(card));
}

}  // namespace usb
