// The sound thread's device settings: gains (kept for a USB device, set on the mixer lines of a sound card),
// loop-back, self-listening, forced push-to-talk, the second-operator and RT mode filters, and the two lists
// of filter handlers that the audio paths run.
#include "usb/usb_sound_device_thread.h"

#include "platform/trace.h"
#include "usb/sound_gain.h"

#include <algorithm>

namespace usb {

namespace {

/// The second operator's channels, opened on that device's sound thread for the second-operator filter.
class SecondOperatorChannels final : public audio::DeviceChannelOpener {
public:
  SecondOperatorChannels(SoundChannelHost& host, SoundChannelClocks clocks, std::string device)
      : m_host(host), m_clocks(clocks), m_device(std::move(device)) {}

  std::string GetSecondOperatorDevice() const override { return m_device; }
  std::unique_ptr<audio::DeviceAudioChannel> OpenDeviceChannel(const std::string& device, bool player) override {
    auto channel = std::make_unique<CUsbSoundChannel>(m_host, m_clocks);
    if (!channel->Open(device, "", player ? PSoundChannel::Player : PSoundChannel::Recorder)) return nullptr;
    return channel;
  }

private:
  SoundChannelHost& m_host;
  SoundChannelClocks m_clocks;
  std::string m_device;
};

// A level of full scale 0xFFFF on the line's own range (the card's lines need not reach 0xFFFF).
unsigned lineLevel(IVolume& line, unsigned level) {
  const int low = line.GetMinLevel();
  const int high = line.GetMaxLevel();
  if (low < 0 || high <= low) return level;
  return static_cast<unsigned>(low + static_cast<long long>(level) * (high - low) / 0xFFFF);
}

// The line's level read back on the full scale; -1 when the line does not answer.
int fullScaleLevel(IVolume& line) {
  const int level = line.GetLevel();
  const int low = line.GetMinLevel();
  const int high = line.GetMaxLevel();
  if (level < 0 || low < 0 || high <= low) return level;
  return static_cast<int>(static_cast<long long>(level - low) * 0xFFFF / (high - low));
}

}  // namespace

void UsbSoundDeviceThread::GetOutputGain(double& gain) const {
  if (HasLiveDevice()) {
    gain = m_outputGain.load();
    return;
  }
  if (!m_cardPlayerOpen.load()) return;
  std::lock_guard lock(m_volumeLock);
  if (!m_volumeWave) return;
  const int level = fullScaleLevel(*m_volumeWave);
  if (level >= 0) gain = MixerLevelToGain(static_cast<unsigned>(level));
}

void UsbSoundDeviceThread::GetInputGain(double& gain) const {
  if (HasLiveDevice()) {
    gain = m_inputGain.load();
    return;
  }
  if (!m_cardRecorderOpen.load()) return;
  std::lock_guard lock(m_volumeLock);
  if (!m_volumeIn) return;
  const int level = fullScaleLevel(*m_volumeIn);
  if (level >= 0) gain = MixerLevelToGain(static_cast<unsigned>(level));
}

int UsbSoundDeviceThread::SetOutputGain(double gain) {
  const unsigned level = GainToMixerLevel(gain);
  if (HasLiveDevice()) {
    m_outputGain = gain;
  } else if (m_cardPlayerOpen.load()) {
    std::lock_guard lock(m_volumeLock);
    if (m_volumeWave) m_volumeWave->SetLevel(lineLevel(*m_volumeWave, level));
  }
  return 1;
}

int UsbSoundDeviceThread::SetInputGain(double gain) {
  const unsigned level = GainToMixerLevel(gain);
  if (HasLiveDevice()) {
    m_inputGain = gain;
  } else if (m_cardRecorderOpen.load()) {
    std::lock_guard lock(m_volumeLock);
    for (IVolume* line : {m_volumeIn.get(), m_volumeOut.get()})
      if (line) line->SetLevel(lineLevel(*line, level));
  }
  return 1;
}

int UsbSoundDeviceThread::SetOutputScaleHold(bool hold) {
  m_outputScaleHold = hold;
  return 1;
}

int UsbSoundDeviceThread::SetLoopback(bool enable, int alaw) {
  m_loopback = enable;
  m_loopbackAlaw = alaw != 0;
  return 1;
}

bool UsbSoundDeviceThread::GetLoopback(int& alaw) const {
  alaw = m_loopbackAlaw.load() ? 1 : 0;
  return m_loopback.load();
}

bool UsbSoundDeviceThread::SetInputMonitorLine(bool enable) {
  std::lock_guard lock(m_volumeLock);
  if (!m_volumeOut) return false;
  if (enable)
    m_volumeOut->EnableLine();
  else
    m_volumeOut->DisableLine();
  return true;
}

int UsbSoundDeviceThread::SetSelfListening(bool enable, double level) {
  m_selfListeningEnabled = enable;
  m_selfListeningLevel = level;
  return 1;
}

int UsbSoundDeviceThread::SetUserRecording(bool on) {
  m_userRecording = on;
  return 1;
}

void UsbSoundDeviceThread::SetForcedPtt(bool flag) {
  m_forcedPtt = flag;
  m_pttPressed = flag;
}

int UsbSoundDeviceThread::SetRtModeSource(bool source) {
  m_rtSource = source;
  return 1;
}

// One RT mode filter at most: set on again while it is installed changes nothing. The monitor sets RT mode
// under its thread-map lock, so the installation takes a lock of its own, not the second operator's.
int UsbSoundDeviceThread::SetRtMode(int mode) {
  const bool on = mode != 0;
  std::lock_guard lock(m_rtLock);
  const bool installed = m_rtMode.exchange(on);
  if (on && !installed) {
    if (!m_rtModeFilter) m_rtModeFilter = std::make_unique<audio::CRTModeFilter>();
    AddFilterHandler(m_rtModeFilter->GetReceivedHandler(), 0);
    AddFilterHandler(m_rtModeFilter->GetTransmitHandler(), 1);
  } else if (!on && installed && m_rtModeFilter) {
    RemoveFilterHandlers(m_rtModeFilter->GetReceivedHandler());
    RemoveFilterHandlers(m_rtModeFilter->GetTransmitHandler());
  }
  return 1;
}

// One second-operator filter at most, on "headset #1" only: a new name replaces the filter (and its channels
// on the old device), an empty name removes it. A removed filter is freed with its channels.
void UsbSoundDeviceThread::SetSecondOperatorDevice(const std::string& name) {
  std::lock_guard lock(m_filterLock);
  if (!name.empty() && !IsHeadset1()) return;
  if (m_secondOperatorFilter) {
    RemoveFilterHandlers(m_secondOperatorFilter->GetReceivedHandler());
    RemoveFilterHandlers(m_secondOperatorFilter->GetTransmitHandler());
    m_secondOperatorFilter.reset();
  }
  if (name.empty() || !m_links.host) return;
  SecondOperatorChannels channels(*m_links.host, m_links.clocks, name);
  m_secondOperatorFilter = std::make_unique<audio::CSecondOperatorFilter>(channels);
  AddFilterHandler(m_secondOperatorFilter->GetReceivedHandler(), 0);
  AddFilterHandler(m_secondOperatorFilter->GetTransmitHandler(), 1);
  CTRACE(5, "Sound thread {}: second operator {} joined", GetDeviceName(), name);
}

void UsbSoundDeviceThread::SetSecondOperatorFilterMode(int mode) {
  std::lock_guard lock(m_filterLock);
  if (m_secondOperatorFilter && IsHeadset1()) m_secondOperatorFilter->SetMode(mode);
}

const audio::CSecondOperatorFilter* UsbSoundDeviceThread::GetSecondOperatorFilter() const {
  std::lock_guard lock(m_filterLock);
  return m_secondOperatorFilter.get();
}

void UsbSoundDeviceThread::AddFilterHandler(const audio::PacketNotifier* handler, int side) {
  if (!handler) return;
  std::lock_guard lock(m_filterListLock);
  (side == 1 ? m_playFilters : m_recordFilters).push_back(handler);
}

void UsbSoundDeviceThread::RemoveFilterHandlers(const audio::PacketNotifier* handler) {
  std::lock_guard lock(m_filterListLock);
  for (auto* list : {&m_recordFilters, &m_playFilters}) {
    const auto it = std::find(list->begin(), list->end(), handler);
    if (it != list->end()) list->erase(it);
  }
}

std::size_t UsbSoundDeviceThread::GetFilterHandlerCount(int side) const {
  std::lock_guard lock(m_filterListLock);
  return (side == 1 ? m_playFilters : m_recordFilters).size();
}

}  // namespace usb
