// The sound thread's audio both ways: the AUDIO_DATA frames a USB device sends and gets, the block played for
// every block received (or per mixer tick in raw mode), and the sound-card route with its recorder, player,
// mixer lines and the one-second stall check.
#include "usb/usb_sound_device_thread.h"

#include "audio/g711_codec.h"
#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "platform/trace.h"
#include "usb/sound_gain.h"
#include "usb/volume_controls.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace usb {

namespace {

constexpr auto kCardPause = std::chrono::milliseconds(1);

int blockSamples() { return foundation::g_PcmPacketLen.load(); }

}  // namespace

void UsbSoundDeviceThread::RunFilters(int side, std::int16_t* samples, int bytes) {
  audio::FilterInfo info{*this, samples, bytes, bytes};
  std::lock_guard lock(m_filterListLock);
  for (const auto* handler : side == 1 ? m_playFilters : m_recordFilters) (*handler)(info, 0);
}

bool UsbSoundDeviceThread::WriteDevice(const void* bytes, std::size_t count) {
  std::lock_guard lock(m_writeLock);
  return m_device && m_device->Write(bytes, count);
}

void UsbSoundDeviceThread::OnReceivedAudio(const std::uint8_t* alaw, std::size_t count) {
  if (count == 0 || count > kMaxAudioPayload || !alaw) return;
  // The per-block buffers are kept by the calling thread and only grow: a block costs no allocation.
  thread_local std::vector<std::int16_t> block;
  block.assign(count, 0);
  const bool gained = !m_loopback.load();
  const double gain = m_inputGain.load();
  for (std::size_t i = 0; i < count; ++i) {
    block[i] = audio::CMyALawCodec::DecodeSample(alaw[i]);
    if (gained) block[i] = RoundedGain(block[i], gain);
  }
  const int bytes = static_cast<int>(2 * count);
  if (m_rtMode.load() && m_links.host) m_links.host->MixRtModeSources(block.data(), bytes);
  if (HasRecordConsumers()) {
    RunFilters(0, block.data(), bytes);
  } else {
    // The filters' state still moves on by one block; what they make of the silence is dropped.
    thread_local std::vector<std::int16_t> silence;
    silence.assign(count, 0);
    RunFilters(0, silence.data(), bytes);
  }
  DistributeRecordedAudio(block.data(), bytes);
}

bool UsbSoundDeviceThread::SendAudioFrame(const std::uint8_t* alaw, std::size_t count) {
  count &= ~std::size_t{1};  // the length field counts words: an odd last byte would not be covered
  if (count == 0 || !m_device) return false;
  std::lock_guard lock(m_writeLock);
  std::uint64_t expected = m_sequences.GetSent(msgid::AUDIO_DATA);
  CUsbMessage frame;
  if (!frame.MakeAudioData(alaw, count, m_sequences)) return false;
  if (!m_device->Write(frame.data(), frame.size())) return false;
  const std::uint64_t sent = frame.GetSequence();
  if (sent < expected) expected = sent;
  if (sent - expected > 1 && expected != 0) {
    m_skippedTxTotal += sent - expected;
    CTRACE(5, "Skipped SENDED packet: ID={} Count={}", frame.GetId(), m_skippedTxTotal.load());
  }
  return true;
}

void UsbSoundDeviceThread::OnUsbPlaying() {
  thread_local std::vector<std::int16_t> block;
  thread_local std::vector<std::uint8_t> alaw;
  {
    std::lock_guard lock(m_lock);
    if (m_exited || !m_usbRoute) return;
    if (m_device->IsDead()) {
      m_working = false;
      return;
    }
    const int samples = blockSamples();
    const int bytes = 2 * samples;
    block.assign(static_cast<std::size_t>(samples), 0);
    if (!ReadPlayersMix(block.data(), bytes)) {
      // With no player at all the play filters still see a block (of silence); a quiet player gives nothing.
      if (!HasPlayers()) RunFilters(1, block.data(), bytes);
      return;
    }
    RunFilters(1, block.data(), bytes);
    const double gain = m_outputGain.load();
    alaw.assign(block.size(), 0);
    for (std::size_t i = 0; i < block.size(); ++i)
      alaw[i] = audio::CMyALawCodec::EncodeSample(RoundedGain(block[i], gain));
    if (m_loopback.load()) return;
  }
  // The block is written outside the play cycle's lock, under the write lock alone: a device that takes
  // nothing holds up neither the thread's exit nor (in raw mode) the listening mixer's tick for longer than
  // the short write time-out set at the start.
  const bool written = m_framedProtocol.load() ? SendAudioFrame(alaw.data(), alaw.size())
                                                : WriteDevice(alaw.data(), alaw.size());
  if (!written) {
    CTRACE(0, "Sound thread : USB write error (OnUsbPlaying) to device:\t{}", GetDeviceName());
    m_working = false;
  }
}

void UsbSoundDeviceThread::StartSoundCard() {
  if (!m_links.pcm) return;
  m_player = m_links.pcm->Open(m_name, true);
  m_recorder = m_links.pcm->Open(m_name, false);
  const auto blockBytes = static_cast<std::size_t>(foundation::g_PcmPacketBytes.load());
  const auto blockCount = static_cast<std::size_t>(foundation::g_PcmPacketBufferCount.load());
  for (PcmDevice* pcm : {m_player.get(), m_recorder.get()})
    if (pcm) pcm->SetBuffers(blockBytes, blockCount);
  m_cardPlayerOpen = m_player != nullptr;
  m_cardRecorderOpen = m_recorder != nullptr;
  m_soundCardOpen = m_player || m_recorder;
  if (!m_soundCardOpen) return;
  // A card that cannot play gets no start report, but its thread runs.
  const auto players = m_links.pcm->GetPlayerNames();
  if (std::find(players.begin(), players.end(), m_name) != players.end()) m_reportName = m_name;
  const auto mixer = m_links.pcm->OpenMixer(m_name);
  OpenCardVolumes(mixer);
}

// The card's mixer lines: master at its top and wave at the master's bottom for playing; for recording the
// microphone source selected, and its monitoring line on the output turned down and muted.
void UsbSoundDeviceThread::OpenCardVolumes(const std::shared_ptr<MixerBackend>& mixer) {
  if (!mixer || !mixer->IsPresent()) return;
  std::lock_guard lock(m_volumeLock);
  if (m_player) {
    m_volumeMaster = std::make_unique<CVolumeOutMaster>(mixer);
    m_volumeMaster->EnableLine();
    m_volumeMaster->SetLevel(static_cast<unsigned>(std::max(m_volumeMaster->GetMaxLevel(), 0)));
    m_volumeWave = std::make_unique<CVolumeOutWave>(mixer);
    m_volumeWave->EnableLine();
    m_volumeWave->SetLevel(static_cast<unsigned>(std::max(m_volumeMaster->GetMinLevel(), 0)));
  }
  if (!m_recorder) return;
  const auto microphone = [](int& selected) {
    return [&selected](int index, const std::string& name) {
      CTRACE(5, "+Input Line:{} Mixer:{}", index, name);
      if (selected < 0 && name.rfind("Mic", 0) == 0) selected = index;
      return true;
    };
  };
  int inputLine = -1;
  CTRACE(5, "Device {} Input lines:", m_name);
  CVolumeInXXX::EnumerateInputSources(mixer, microphone(inputLine));
  auto volumeIn = std::make_unique<CVolumeInXXX>(mixer, inputLine);
  if (volumeIn->HasVolumeControl()) {
    CTRACE(5, "Volume init successfull");
    volumeIn->EnableLine();
    m_volumeIn = std::move(volumeIn);
  }
  int outputLine = -1;
  CTRACE(5, "Device {} Output lines:", m_name);
  CVolumeOutXXX::EnumerateOutputSources(mixer, microphone(outputLine));
  auto volumeOut = std::make_unique<CVolumeOutXXX>(mixer, outputLine);
  if (volumeOut->HasVolumeControl()) {
    volumeOut->SetLevel(static_cast<unsigned>(std::max(volumeOut->GetMinLevel(), 0)));
    volumeOut->DisableLine();
    m_volumeOut = std::move(volumeOut);
  }
}

bool UsbSoundDeviceThread::ServeSoundCard() {
  const int samples = blockSamples();
  const int bytes = 2 * samples;
  thread_local std::vector<std::int16_t> block;
  block.assign(static_cast<std::size_t>(samples), 0);
  const bool loopback = m_loopback.load();
  if (m_recorder) {
    if (!m_recorder->Read(block.data(), static_cast<std::size_t>(bytes))) {
      CTRACE(5, "Read error");
      return false;
    }
    if (loopback) {
      if (m_loopbackAlaw.load())
        for (auto& sample : block) sample = audio::CMyALawCodec::DecodeSample(audio::CMyALawCodec::EncodeSample(sample));
      if (m_player) m_player->Write(block.data(), static_cast<std::size_t>(bytes));
    } else {
      DistributeRecordedAudio(block.data(), bytes);
    }
    m_recordedBytes += static_cast<std::uint32_t>(bytes);
  }
  if (m_player && !loopback) {
    if (!ReadPlayersMix(block.data(), bytes)) {
      std::this_thread::sleep_for(kCardPause);
    } else if (!m_player->Write(block.data(), static_cast<std::size_t>(bytes))) {
      CTRACE(5, "Write error");
      return false;
    }
  }
  if (!m_player) std::this_thread::sleep_for(kCardPause);
  return true;
}

// Runs on the timer thread: a recorder that blocks for good keeps the sound thread in its read, so the tick
// itself aborts the card's channels.
void UsbSoundDeviceThread::OnSystemAudioDeviceControlTimer() {
  if (m_firstControlTick.exchange(false)) return;
  const std::uint32_t recorded = m_recordedBytes.load();
  if (m_recordedBytesSnapshot != 0 && recorded == m_recordedBytesSnapshot && !m_device) {
    CTRACE(2, "Sound thread {}: the card delivered nothing for a second; stopping", m_name);
    if (m_player) m_player->Abort();
    if (m_recorder) m_recorder->Abort();
    m_working = false;
    return;
  }
  m_recordedBytesSnapshot = recorded;
}

}  // namespace usb
