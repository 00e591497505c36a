// The sound thread's life: construction, start on the USB or the sound-card route with the device's filters,
// the main loop, the draining of its queue, and the exit that detaches every channel and reports the thread
// stopped.
#include "usb/usb_sound_device_thread.h"

#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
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
  // Channels added while the thread was ending, or to a thread that never ran, and filters installed late.
  CloseAllDocumentingChannels();
  SetSecondOperatorDevice("");
}

platform::TimerService& UsbSoundDeviceThread::Timers() const {
  return m_links.clocks.timers ? *m_links.clocks.timers : platform::timerService();
}

bool UsbSoundDeviceThread::InitInstance() {
  audio::CAdpcmCodec::InitState(m_adpcm.GetState());
  m_usbRoute = HasLiveDevice();
  if (m_usbRoute) {
    if (!StartUsbDevice()) m_working = false;
  } else if (m_device) {
    // The device went before the thread started: with nothing to serve, the thread ends and reports it stopped,
    // so that the monitor drops it rather than keep a thread that takes channels for a gone device.
    CTRACE(2, "Sound thread {}: device gone before the start", m_device->GetName());
    m_working = false;
  } else {
    StartSoundCard();
  }
  // Started once the card's channels are in place: its tick may abort them.
  m_controlTimer =
      std::make_unique<platform::Timer>(Timers(), [this](platform::Timer&) { OnSystemAudioDeviceControlTimer(); });
  m_controlTimer->startPeriodic(kControlPeriod);
  if (!m_reportName.empty()) {
    CTRACE(5, "Sound thread started\tDevice:{}\tThreadID=0x{}", m_reportName, hexThreadId(GetThreadId()));
    PostStarted();
  }
  CTRACE(5, "UsbSoundThread ID:0x{}\tDevice:{}", hexThreadId(GetThreadId()), m_reportName);
  return CMyThread::InitInstance();
}

bool UsbSoundDeviceThread::StartUsbDevice() {
  m_reportName = m_device->GetName();
  // A block is due every few milliseconds: a write that the device does not take soon is given up, so that it
  // never holds the thread's locks or the listening mixer's tick for long.
  if (!m_device->SetTimeouts(kDeviceReadTimeout, kDeviceWriteTimeout))
    CTRACE(2, "Sound thread {}: the device's time-outs were not set", m_reportName);
  // The thread waits on the device's readiness: it is told of every byte received.
  if (!m_device->SetEventNotification()) CTRACE(2, "Sound thread {}: no receive event", m_reportName);
  const bool documentingDevice = m_links.host && (m_reportName == m_links.host->GetTelefoneDocumentizeDevice() ||
                                                  m_reportName == m_links.host->GetRadioDocumentizeDevice());
  auto filters = std::make_unique<audio::DeviceFilterSet>(static_cast<std::uint16_t>(m_device->GetProductId()),
                                                          documentingDevice);
  for (const auto* handler : filters->RecordHandlers()) AddFilterHandler(handler, 0);
  for (const auto* handler : filters->PlayHandlers()) AddFilterHandler(handler, 1);
  {
    std::lock_guard lock(m_filtersLock);
    m_filters = std::move(filters);
  }
  // One block of silence tells the device that the terminal is there.
  const std::vector<std::uint8_t> silence(static_cast<std::size_t>(foundation::g_PcmPacketLen.load()), 0);
  if (!SendAudioFrame(silence.data(), silence.size()))
    CTRACE(2, "Sound thread {}: the first audio frame was not written", m_reportName);
  return DiscardWaitingBytes();
}

bool UsbSoundDeviceThread::DiscardWaitingBytes() {
  const std::size_t waiting = std::min(m_device->GetRxBytes(), kMaxRead);
  if (waiting == 0) return true;
  std::vector<std::uint8_t> bytes(waiting);
  return m_device->Read(bytes.data(), waiting);
}

int UsbSoundDeviceThread::Main() {
  if (InitInstance()) {
    SignalInitialised();
    if (m_usbRoute && !DiscardWaitingBytes()) m_working = false;
    while (!IsStopRequested() && m_working.load()) {
      // A round whose work throws is traced and the device served on: one bad block must not end the process.
      try {
        if (!ServeDevice()) m_working = false;
        ProcessQueuedMessages();
      } catch (const std::exception& error) {
        CTRACE(0, "Sound thread {}: round failed: {}", GetDeviceName(), error.what());
      }
    }
  }
  return ExitInstance();
}

bool UsbSoundDeviceThread::ServeDevice() {
  if (!m_usbRoute) {
    if (m_soundCardOpen.load()) return ServeSoundCard();
    // Nothing to serve: wait for the next round rather than spin.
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
  const std::size_t waiting = m_device->GetRxBytes();
  // A hung-up device stays readable with nothing to read.
  if (waiting == 0) return !m_device->IsDead();
  if (m_framedProtocol.load())
    ReadFramedStream(waiting);
  else
    ReadRawAlawStream();
  return true;
}

void UsbSoundDeviceThread::ProcessQueuedMessages() {
  while (!IsStopRequested()) {
    const auto message = TakeThreadMessage();
    if (!message) return;
    if (message->message == platform::kQuitMessage) {
      m_working = false;
      m_quitReceived = true;
      Stop();  // on the thread itself this only asks
      CTRACE(5, "Поток UsbSoundThread({}) получил сообщение WM_QUIT", GetDeviceName());
    } else if (message->message == foundation::QUEUE_WAKE_LINK && !GetQueue().IsEmpty()) {
      foundation::ConsumeOne(GetQueue(), foundation::kLinkLines, &foundation::g_MyThreadRecordCount,
                             [this](foundation::LINK_MSG& record) {
                               if (record.code != foundation::USB_SOUND_THREAD_STOPPED) return;
                               m_working = false;
                               Stop();
                             });
    }
  }
}

int UsbSoundDeviceThread::ExitInstance() {
  CTRACE(5, "Enter - ExitInstance() device:{}", GetDeviceName());
  // The control tick may abort the card's channels: it ends before they go.
  if (m_controlTimer) {
    m_controlTimer->stop();
    m_controlTimer.reset();
  }
  // The second operator's channels live on another device's thread: they close before this thread's locks.
  SetSecondOperatorDevice("");
  std::lock_guard lock(m_lock);
  m_exited = true;
  if (const auto* filters = GetFilters()) {
    for (const auto* handler : filters->RecordHandlers()) RemoveFilterHandlers(handler);
    for (const auto* handler : filters->PlayHandlers()) RemoveFilterHandlers(handler);
  }
  CloseAllDocumentingChannels();
  const std::string name = lowerCase(GetDeviceName());
  m_soundCardOpen = false;
  m_cardPlayerOpen = false;
  m_cardRecorderOpen = false;
  {
    std::lock_guard volumes(m_volumeLock);
    m_volumeMaster.reset();
    m_volumeWave.reset();
    m_volumeIn.reset();
    m_volumeOut.reset();
  }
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

void UsbSoundDeviceThread::PostLink(std::uint32_t code, std::uint32_t size, const void* data) {
  if (m_links.linkQueue) m_links.linkQueue->Post(code, size, data);
}

std::string UsbSoundDeviceThread::GetDeviceName() const {
  if (m_device) return m_device->GetName();
  return m_soundCardOpen.load() ? m_name : "none";
}

bool UsbSoundDeviceThread::IsSecondOperatorDevice() const {
  if (!m_links.host) return false;
  const std::string device = m_links.host->GetSecondOperatorDevice();
  return !device.empty() && device == GetDeviceName();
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
  std::lock_guard lock(m_writeLock);
  return static_cast<std::uint32_t>(m_sequences.GetSent(id));
}

}  // namespace usb
