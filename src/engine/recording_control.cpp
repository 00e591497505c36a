// engine/recording_control.cpp - The recording switch and the playback of the recorded file, stopped by a
// timer once the file's playing time is over.
#include "engine/recording_control.h"

#include "engine/link_settings.h"
#include "engine/ports/endpoint_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "foundation/call_token_queue.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "platform/trace.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace engine {
namespace {

constexpr int kPlaybackVolume = 50;
constexpr std::int64_t kPlaybackLimitSeconds = 300;
constexpr std::int64_t kStopMarginMs = 100;
/// The button id the engine's own stop carries: the link queue takes this code only with its 32-bit id.
constexpr std::uint32_t kNoButton = 0;

/// What the playing time needs of a WAV file's header.
struct WavLayout {
  std::int64_t sampleRate = 0;
  std::int64_t bitsPerSample = 0;
  std::int64_t dataBytes = 0;
};

/// Bits per sample of the WAV sample formats whose size the header fixes; 0 for the others.
int BitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
  }
}

/// The header of a WAV file; none when the file cannot be read as one.
std::optional<WavLayout> ReadWavLayout(const std::string& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), &sf_close);
  if (!file) {
    CTRACE(2, "PlayRecordedFile: {} is not readable: {}", path, sf_strerror(nullptr));
    return std::nullopt;
  }
  const int bits = BitsOf(info.format);
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || bits == 0 || info.channels <= 0) {
    CTRACE(2, "PlayRecordedFile: {} is not a PCM WAV file (format 0x{:08X})", path, info.format);
    return std::nullopt;
  }
  return WavLayout{info.samplerate, bits, info.frames * info.channels * (bits / 8)};
}

}  // namespace

CRecordingControl::CRecordingControl(UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint,
                                     const foundation::CCallTokenQueue& establishedCalls, foundation::Queue& linkQueue,
                                     platform::TimerService& timers, CLinkTimer::PostExpiry postExpiry)
    : m_UsbMonitor(usbMonitor),
      m_EndPoint(endPoint),
      m_EstablishedCalls(establishedCalls),
      m_LinkQueue(linkQueue),
      m_Timers(timers),
      m_PostExpiry(std::move(postExpiry)) {}

void CRecordingControl::CreateTimer() {
  m_StopPlayRecordedFileTimer.emplace(m_Timers, LinkTimerNotifier::OnStopPlayRecordedFile, m_PostExpiry);
}

void CRecordingControl::DeleteTimer() { m_StopPlayRecordedFileTimer.reset(); }

std::optional<CLinkTimer>* CRecordingControl::FixedTimer(LinkTimerNotifier notifier) {
  return notifier == LinkTimerNotifier::OnStopPlayRecordedFile ? &m_StopPlayRecordedFileTimer : nullptr;
}

std::int64_t CRecordingControl::RecordedFilePlayingTimeMs(std::int64_t sampleRate, std::int64_t bitsPerSample,
                                                          std::int64_t dataBytes) {
  // A rate below 1000 Hz or samples narrower than a byte would divide by zero: such a file is not played.
  const std::int64_t bytesPerMs = (sampleRate / 1000) * (bitsPerSample / 8);
  if (bytesPerMs <= 0 || dataBytes < 0) return -1;
  const std::int64_t bytes = std::min(sampleRate * kPlaybackLimitSeconds * (bitsPerSample / 8), dataBytes);
  return bytes / bytesPerMs + kStopMarginMs;
}

void CRecordingControl::SwitchRecording(bool on) {
  if (!m_UsbMonitor) return;
  std::vector<std::string> devices;
  if (on) {
    for (const std::string& station : foundation::Radiostation_GetAllowed()) {
      const std::string device = foundation::CRadiostationCfg().GetCurrentReciveDevice(station);
      if (!device.empty()) devices.push_back(device);
    }
    if (!m_EstablishedCalls.IsEmpty()) devices.push_back(CLinkSettings::GetCurrentReciveDevice());
  } else {
    devices = m_RecordingDevices;
  }
  for (const std::string& device : devices) m_UsbMonitor->SetRecording(device, on ? 1 : 0);
  if (on) m_RecordingDevices = devices;
}

void CRecordingControl::PlayRecordedFile(bool on) {
  const std::string file = m_UsbMonitor ? m_UsbMonitor->GetRecordFileName() : std::string();
  if (!on) {
    if (m_StopPlayRecordedFileTimer) m_StopPlayRecordedFileTimer->stop();
    if (m_UsbMonitor) m_UsbMonitor->StopPlayingFile(CLinkSettings::GetCurrentReciveDevice(), file);
    return;
  }
  if (file.empty()) {
    PostStop();
    return;
  }
  const std::string documenting = m_EndPoint ? m_EndPoint->GetSoundTelefoneDocumentizeDevice() : std::string();
  m_UsbMonitor->Usb_PlaySoundFile(kPlaybackVolume, CLinkSettings::GetCurrentReciveDevice(), documenting, file);

  const std::optional<WavLayout> layout = ReadWavLayout(file);
  const std::int64_t playingMs =
      layout ? RecordedFilePlayingTimeMs(layout->sampleRate, layout->bitsPerSample, layout->dataBytes) : -1;
  if (playingMs < 0) {
    if (layout)
      CTRACE(2, "PlayRecordedFile: {} has {} Hz, {} bits per sample: not played", file, layout->sampleRate,
             layout->bitsPerSample);
    PostStop();
    return;
  }
  if (m_StopPlayRecordedFileTimer) m_StopPlayRecordedFileTimer->startOnce(std::chrono::milliseconds(playingMs));
}

void CRecordingControl::OnStopPlayRecordedFile() { PostStop(); }

void CRecordingControl::PostStop() {
  m_LinkQueue.Post(foundation::USER_STOP_RECORDED_FILE, sizeof kNoButton, &kNoButton);
}

}  // namespace engine
