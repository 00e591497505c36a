#include "usb/alsa_pcm_device.h"

#include "platform/trace.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace usb {

namespace {

constexpr unsigned kRate = 8000;
constexpr unsigned kDefaultLatencyUs = 100000;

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

class AlsaPcmDevice final : public PcmDevice {
public:
  AlsaPcmDevice(snd_pcm_t* pcm, std::string name) : m_pcm(pcm), m_name(std::move(name)) {}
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
    return Transfer(buffer, bytes,
                    [this](void* at, snd_pcm_uframes_t frames) { return snd_pcm_readi(m_pcm, at, frames); });
  }

private:
  // Moves all frames of `bytes`, a part at a time as the device takes them.
  template <typename Step>
  bool Transfer(void* buffer, std::size_t bytes, Step step) {
    auto* data = static_cast<char*>(buffer);
    snd_pcm_uframes_t left = bytes / 2;
    while (left > 0) {
      const snd_pcm_sframes_t done = step(data, left);
      if (done < 0) {
        if (!Recover(static_cast<int>(done))) return false;
        continue;
      }
      left -= static_cast<snd_pcm_uframes_t>(done);
      data += done * 2;
    }
    return true;
  }

  // An underrun or overrun is restarted; anything else is a failed device.
  bool Recover(int error) {
    if (snd_pcm_recover(m_pcm, error, 1) == 0) return true;
    CTRACE(2, "Sound card {}: {}", m_name, snd_strerror(error));
    return false;
  }

  snd_pcm_t* m_pcm;
  std::string m_name;
};

}  // namespace

AlsaPcmDeviceProvider::AlsaPcmDeviceProvider() { snd_lib_error_set_handler(quietAlsa); }

std::unique_ptr<PcmDevice> AlsaPcmDeviceProvider::Open(const std::string& name, bool player) {
  const int card = findCard(name);
  if (card < 0) return nullptr;
  const std::string device = "plughw:" + std::to_string(card);
  snd_pcm_t* pcm = nullptr;
  const int result = snd_pcm_open(&pcm, device.c_str(), player ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0);
  if (result < 0) {
    CTRACE(2, "Sound card {} ({}): not opened for {}: {}", name, device, player ? "playing" : "recording",
           snd_strerror(result));
    return nullptr;
  }
  auto opened = std::make_unique<AlsaPcmDevice>(pcm, name);
  if (!opened->Configure(kDefaultLatencyUs)) return nullptr;
  return opened;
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

}  // namespace usb
