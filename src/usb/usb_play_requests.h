// usb/usb_play_requests.h - Tone and file playback on a sound device by name, without blocking the caller:
// each request opens its own play channel on the device and starts a player thread that the device monitor
// keeps in its playing list until it has finished.
#pragma once

#include "audio/audio_delay.h"
#include "usb/channel_playback.h"
#include "usb/play_channel.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_sound_channel.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace usb {

class CUsbDeviceMonitor;

/// The play channel of one playback: a USB sound channel opened for playing on the device, its volume applied
/// by the playback itself, paced on the channel's own clock. A device no sound thread carries gives a channel
/// that is not open, and the playback ends at once without sound.
class UsbPlayChannel final : public PlayChannel, private PlaybackSink {
public:
  UsbPlayChannel(std::unique_ptr<SoundChannelHost> host, const std::string& device,
                 const std::string& documentingDevice, int volumePercent,
                 audio::AudioDelay::TimeSource* time = nullptr);

  std::string GetDeviceName() const override { return m_channel->GetDeviceName(); }
  int PlaySound(const audio::CMySound& sound) override;
  int PlaySineSequence(int tonePeriodMs, int frequency1, int frequency2, int frequency3, int silencePeriodMs,
                       int pulses) override;
  void Abort() override { m_aborted = true; }
  bool Close() override { return m_channel->Close(); }

private:
  bool IsOpen() const override { return m_channel->IsOpen(); }
  bool HasPlayBuffer() const override { return m_channel->GetPlayBuffer() != nullptr; }
  void WriteSamples(const std::int16_t* samples, int bytes) override { m_channel->WritePlayData(samples, bytes); }
  PlaybackControl Control();

  const std::unique_ptr<SoundChannelHost> m_host;  // outlives the channel
  const std::unique_ptr<CUsbSoundChannel> m_channel;
  const double m_volumeFactor;
  std::atomic<bool> m_aborted{false};
  std::unique_ptr<audio::AudioDelay> m_pacing;
};

/// Plays the WAV file at `volume` percent (50 leaves the samples unchanged). False only when the player
/// could not be made.
bool Usb_PlaySoundFile(int volume, const std::string& device, const std::string& documentingDevice,
                       const std::filesystem::path& fileName, CUsbDeviceMonitor& monitor);
/// Plays the tone sequence at `volume` percent.
bool Usb_PlaySine(int volume, const std::string& device, const std::string& documentingDevice,
                  CUsbDeviceMonitor& monitor, int duration, int frequency1, int frequency2, int frequency3, int pause,
                  int pulses);

}  // namespace usb
