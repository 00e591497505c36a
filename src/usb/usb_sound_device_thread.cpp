// The sound thread's life: construction, start on the USB or the sound-card route with the device's filters,
// the main loop, and the exit that detaches every channel and reports the thread stopped.
#include "usb/usb_sound_device_thread.h"

#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace usb {

namespace {

constexpr auto kRoundWait = std::chrono::milliseconds(50);

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string hexThreadId(platform::ThreadId id) { return fmt::format("{:08X}", static_cast<std::uint32_t>(id)); }

}  // namespace

UsbSoundDeviceThread::UsbSoundDeviceThread(std::shared_ptr<CUsbDevice> device, std::string name,
                                           SoundThreadLinks links)
    : m_device(std::move(device)), m_name(std::move(name)), m_links(links) {
  CTRACE(5, "Creating CUsbSoundThread");
}

UsbSoundDeviceThread::~UsbSoundDeviceThread() {
  Stop();
  // Channels added while the thread was ending, or to a thread that never ran.
  CloseAllDocumentingChannels();
}

bool UsbSoundDeviceThread::InitInstance() {
  m_usbRoute = HasLiveDevice();
  if (m_usbRoute) {
    if (!StartUsbDevice()) m_working = false;
  } else {
    StartSoundCard();
  }
  if (!m_reportName.empty()) {
    CTRACE(5, "Sound thread started\tDevice:{}\tThreadID=0x{}", m_reportName, hexThreadId(GetThreadId()));
    PostStarted();
  }
  CTRACE(5, "UsbSoundThread ID:0x{}\tDevice:{}", hexThreadId(GetThreadId()), m_reportName);
  return CMyThread::InitInstance();
}

bool UsbSoundDeviceThread::StartUsbDevice() {
  m_reportName = m_device->GetName();
  const bool documentingDevice = m_links.host && (m_reportName == m_links.host->GetTelefoneDocumentizeDevice() ||
                                                  m_reportName == m_links.host->GetRadioDocumentizeDevice());
  auto filters = std::make_unique<audio::DeviceFilterSet>(static_cast<std::uint16_t>(m_device->GetProductId()),
                                                          documentingDevice);
  {
    std::lock_guard lock(m_filtersLock);
    m_filters = std::move(filters);
  }
  // One block of silence tells the device that the terminal is there.
  const std::vector<std::uint8_t> silence(static_cast<std::size_t>(foundation::g_PcmPacketLen.load()), 0);
  CUsbMessage frame;
  if (frame.MakeAudioData(silence.data(), silence.size(), m_sequences) && !m_device->Write(frame.data(), frame.size()))
    CTRACE(2, "Sound thread {}: the first audio frame was not written", m_reportName);
  return DiscardWaitingBytes();
}

bool UsbSoundDeviceThread::DiscardWaitingBytes() {
  const std::size_t waiting = std::min<std::size_t>(m_device->GetRxBytes(), 65536);
  if (waiting == 0) return true;
  std::vector<std::uint8_t> bytes(waiting);
  return m_device->Read(bytes.data(), waiting);
}

void UsbSoundDeviceThread::StartSoundCard() {
  if (!m_links.pcm) return;
  m_player = m_links.pcm->Open(m_name, true);
  m_recorder = m_links.pcm->Open(m_name, false);
  const auto blockBytes = static_cast<std::size_t>(foundation::g_PcmPacketBytes.load());
  const auto blockCount = static_cast<std::size_t>(foundation::g_PcmPacketBufferCount.load());
  for (PcmDevice* pcm : {m_player.get(), m_recorder.get()})
    if (pcm) pcm->SetBuffers(blockBytes, blockCount);
  m_soundCardOpen = m_player || m_recorder;
  // A card that cannot play gets no start report, but its thread runs.
  const auto players = m_links.pcm->GetPlayerNames();
  if (m_soundCardOpen && std::find(players.begin(), players.end(), m_name) != players.end()) m_reportName = m_name;
}

int UsbSoundDeviceThread::Main() {
  if (InitInstance()) {
    SignalInitialised();
    if (m_usbRoute && !DiscardWaitingBytes()) m_working = false;
    while (!IsStopRequested() && m_working.load()) {
      if (!ServeDevice()) m_working = false;
      PumpMessages();
    }
  }
  return ExitInstance();
}

bool UsbSoundDeviceThread::ServeDevice() {
  if (!m_usbRoute) {
    // A sound card, or nothing to serve: wait for the next round rather than spin.
    WaitForMessages(kRoundWait);
    return true;
  }
  if (m_device->IsDead()) {
    CTRACE(2, "Sound thread {}: device gone", m_reportName);
    return false;
  }
  pollfd wait{m_device->GetEvent(), POLLIN, 0};
  if (wait.fd < 0) return false;
  if (::poll(&wait, 1, static_cast<int>(kRoundWait.count())) <= 0) return true;
  // A hung-up device stays readable with nothing to read.
  if (m_device->GetRxBytes() == 0) return !m_device->IsDead();
  // Until the device's frames are read, what it sends is taken off the line so that the wait does not spin.
  return DiscardWaitingBytes();
}

int UsbSoundDeviceThread::ExitInstance() {
  CTRACE(5, "Enter - ExitInstance() device:{}", GetDeviceName());
  std::lock_guard lock(m_lock);
  CloseAllDocumentingChannels();
  const std::string name = lowerCase(GetDeviceName());
  m_soundCardOpen = false;
  m_player.reset();
  m_recorder.reset();
  ClearChannelLists();
  // The drawn pause is only traced: the thread does not wait for it.
  static thread_local std::mt19937 random{std::random_device{}()};
  const int sleepTime = std::uniform_int_distribution<int>(200, 400)(random);
  PostStopped(name);
  CTRACE(5, "Sound thread stopped. Sleep time:{} device:{}", sleepTime, name);
  CTRACE(5, "Exit - ExitInstance() device:{}", name);
  return CMyThread::ExitInstance();
}

void UsbSoundDeviceThread::PostStarted() {
  if (!m_links.monitorQueue) return;
  foundation::ADDRESS_MSG record{};
  const std::size_t length = std::min(m_reportName.size(), sizeof record.szAddress - 1);
  std::memcpy(record.szAddress, m_reportName.data(), length);
  foundation::GetTimeStamp(&record.stamp);
  m_links.monitorQueue->Post(foundation::USB_SOUND_THREAD_STARTED, sizeof record, &record);
}

void UsbSoundDeviceThread::PostStopped(const std::string& lowerName) {
  if (!m_links.monitorQueue) return;
  m_links.monitorQueue->Post(foundation::USB_SOUND_THREAD_STOPPED, static_cast<std::uint32_t>(lowerName.size() + 1),
                             lowerName.c_str());
}

std::string UsbSoundDeviceThread::GetDeviceName() const {
  if (m_device) return m_device->GetName();
  return m_soundCardOpen.load() ? m_name : "none";
}

void UsbSoundDeviceThread::OnUsbPlaying() {
  // The raw-stream play cycle belongs to the device's reception; a framed device is never asked for it.
  std::lock_guard lock(m_lock);
}

int UsbSoundDeviceThread::ReadMixedAudio(std::int16_t* buffer, int bytes) {
  std::lock_guard lock(m_filtersLock);
  auto* mix = m_filters ? m_filters->GetMixFilter() : nullptr;
  return mix ? mix->ReadMixed(buffer, bytes) : 0;
}

bool UsbSoundDeviceThread::CheckUsbDeviceKind(int direction) const {
  return HasLiveDevice() && m_device->IsSoundKind(direction);
}

bool UsbSoundDeviceThread::GetSelfListening(double& level) const {
  level = m_selfListeningLevel.load();
  return m_selfListeningEnabled.load();
}

std::uint32_t UsbSoundDeviceThread::GetRxSequence(std::uint16_t id) const {
  return static_cast<std::uint32_t>(m_sequences.GetReceived(id));
}

void UsbSoundDeviceThread::SetRxSequence(std::uint16_t id, std::uint32_t value) { m_sequences.SetReceived(id, value); }

std::uint32_t UsbSoundDeviceThread::GetTxSequence(std::uint16_t id) const {
  return static_cast<std::uint32_t>(m_sequences.GetSent(id));
}

}  // namespace usb
