/*
 * Turns a request to play a file or tones on a named device into a running player that the device
 * monitor then holds. Both request functions open a UsbPlayChannel and hand it to a new
 * CUsbPlaySoundThread, which calls back into PlaySound or PlaySineSequence. Those pass the channel
 * itself as the sink, so samples reach the sound channel through its unpaced write, while volume,
 * abort flag and pacing travel in the PlaybackControl.
 */
#include "usb/usb_play_requests.h"

#include "usb/usb_device_monitor.h"

#include <chrono>
#include <thread>

namespace usb {

// The percentage becomes a factor for the playback, 75 giving 1.5; the sound channel keeps its own
// factor of 1.0, so the volume is not applied twice.
UsbPlayChannel::UsbPlayChannel(std::unique_ptr<SoundChannelHost> host, const std::string& device,
                               const std::string& documentingDevice, int volumePercent,
                               audio::AudioDelay::TimeSource* time)
    : m_host(std::move(host)),
      m_channel(std::make_unique<CUsbSoundChannel>(device, documentingDevice, PSoundChannel::Player, *m_host,
                                                   SoundChannelClocks{time, nullptr, {}})),
      m_volumeFactor(volumePercent / 50.0),
      m_pacing(time ? std::make_unique<audio::AudioDelay>(*time) : std::make_unique<audio::AudioDelay>()) {}

PlaybackControl UsbPlayChannel::Control() {
  // The result points at m_aborted and its callback holds `this`, so it must not outlive the
  // channel.
  return {m_volumeFactor, &m_aborted, [this](int bytes) { m_pacing->Delay(audio::PcmDuration(static_cast<std::size_t>(bytes))); }};
}

int UsbPlayChannel::PlaySound(const audio::CMySound& sound) {
  m_aborted = false;
  PlayWaveSamples(*this, sound.GetSamples(), Control());
  return 0;
}

int UsbPlayChannel::PlaySineSequence(int tonePeriodMs, int frequency1, int frequency2, int frequency3,
                                     int silencePeriodMs, int pulses) {
  m_aborted = false;
  PlayToneSequence(*this, {tonePeriodMs, frequency1, frequency2, frequency3, silencePeriodMs, pulses}, Control());
  return 0;
}

namespace {

bool StartPlayer(const std::string& device, CUsbDeviceMonitor& monitor, std::shared_ptr<CUsbPlaySoundThread> player) {
  // The player's thread has already been resumed by its constructor; a device that did not open
  // still gives true.
  monitor.PlayingListAdd(device, std::move(player));
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

std::unique_ptr<UsbPlayChannel> OpenPlayChannel(int volume, const std::string& device,
                                                const std::string& documentingDevice, CUsbDeviceMonitor& monitor) {
  return std::make_unique<UsbPlayChannel>(std::make_unique<MonitorSoundChannelHost>(monitor), device,
                                          documentingDevice, volume);
}

}  // namespace

bool Usb_PlaySoundFile(int volume, const std::string& device, const std::string& documentingDevice,
                       const std::filesystem::path& fileName, CUsbDeviceMonitor& monitor) {
  auto channel = OpenPlayChannel(volume, device, documentingDevice, monitor);
  return StartPlayer(device, monitor, std::make_shared<CUsbPlaySoundThread>(fileName, std::move(channel)));
}

bool Usb_PlaySine(int volume, const std::string& device, const std::string& documentingDevice,
                  CUsbDeviceMonitor& monitor, int duration, int frequency1, int frequency2, int frequency3, int pause,
                  int pulses) {
  auto channel = OpenPlayChannel(volume, device, documentingDevice, monitor);
  // All six values are int, so a swapped pair would still compile: the order must stay that of
  // ToneSequence's fields.
  const ToneSequence tones{duration, frequency1, frequency2, frequency3, pause, pulses};
  return StartPlayer(device, monitor, std::make_shared<CUsbPlaySoundThread>(std::move(channel), tones));
}

}  // namespace usb
