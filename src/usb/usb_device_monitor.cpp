/*
 * Keeps the list of open operator devices and the sound and control threads that serve them,
 * working from records taken off one queue. A timer posts a tick record, and each tick outside
 * set-up mode scans the driver's list, opens what is new, starts the threads that are lacking and
 * raises the ready flag. Device threads report through the same queue; their records update the
 * lists, go on to the link queue and refresh the attach list in the settings store. Devices, sound
 * threads, control threads and mixer sources have separate locks, and threads are stopped with the
 * thread locks released.
 */
#include "usb/usb_device_monitor.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "foundation/record_text.h"
#include "usb/traced_lock.h"

#include "platform/config_store.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace usb {

namespace {

// Records that the monitor takes without a named sender: a stop request, and a device event that it
// passes on to the link thread under the link thread's own number.
constexpr std::uint32_t kMonitorStopRequest = 0x7402;
constexpr std::uint32_t kDeviceEventForward = 0x740D;
constexpr std::uint32_t kLinkDeviceEvent = 0x541C;

// The longest Main sleeps before it looks at the stop request again.
constexpr std::chrono::milliseconds kWaitSlice{100};
// Limit for one control thread; the monitor handles no records while it waits.
constexpr std::chrono::seconds kInitialiseWait{10};
constexpr std::chrono::milliseconds kSoundThreadStopLimit{1000};

// The device name at the start of a record's data, read within the record and its 128-byte field.
std::string leadingName(const foundation::LINK_MSG& record, std::size_t offset = 0) {
  // Besides refusing an empty record, this keeps the unsigned subtraction below from wrapping when
  // the offset lies past the end.
  if (!record.data || record.size <= offset) return {};
  const char* text = reinterpret_cast<const char*>(record.data.get()) + offset;
  const std::string_view field(text, std::min<std::size_t>(record.size - offset, 128));
  // At most 127 characters come back. A full 128-byte field without a terminator is cut to 127,
  // while an unterminated record of 20 bytes gives all 20.
  return std::string(field.substr(0, std::min(field.find('\0'), std::size_t{127})));
}

std::string trimmedLower(std::string_view text) { return CUsbDevice::MakeName(text); }

// Takes the threads that have ended out of `threads`, under their names.
template <typename Thread>
std::map<std::string, std::shared_ptr<Thread>> takeEnded(std::map<std::string, std::shared_ptr<Thread>>& threads) {
  std::map<std::string, std::shared_ptr<Thread>> ended;
  // The iterator steps on before extract takes its node out, so the walk never continues from a
  // removed element.
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->second->IsTerminated())
      ended.insert(threads.extract(it++));
    else
      ++it;
  }
  return ended;
}

}  // namespace

// Builds the state part of an attach-list entry: 11 fields for a line status (two words, eight
// lines, one word) and 6 for a terminal state. Each field starts with a semicolon, so the device
// name stays readable as the text before the first one, which OnStateRecord relies on.
std::string ControlStateSuffix(const CUsbControlThread& thread, bool lineStatus) {
  std::string suffix;
  if (lineStatus) {
    suffix += fmt::format(";{};{}", thread.GetLineStateWord8(), thread.GetLineStateWord9());
    for (int line = 1; line <= 8; ++line) suffix += fmt::format(";{}", thread.GetLineState(line));
    suffix += fmt::format(";{}", thread.GetLineStateWord10());
  } else {
    suffix += fmt::format(";{};{}", thread.GetTerminalStateWord4(), thread.GetTerminalStateWord5());
    for (int i = 1; i <= 4; ++i) suffix += fmt::format(";{}", thread.GetTerminalState(i));
  }
  return suffix;
}

CUsbDeviceMonitor::CUsbDeviceMonitor(UsbDriver& driver, DeviceThreadFactory& factory, foundation::Queue* inputQueue,
                                     MonitorLinks links)
    : CMyThread("UsbDeviceMonitor"),
      m_driver(driver),
      m_factory(factory),
      m_inputQueue(inputQueue ? inputQueue : &GetQueue()),
      m_links(std::move(links)),
      m_timers(m_links.timers ? *m_links.timers : platform::timerService()) {
  // Ties the queue to this thread and to the wake message that ProcessMessages looks for; the
  // destructor unties it.
  m_inputQueue->SetTarget(GetThreadId(), nullptr, foundation::QUEUE_WAKE_USB);
  // The callback only posts a record, so the scan itself runs on the monitor thread and not on the
  // timer's.
  m_tickTimer = std::make_unique<platform::Timer>(
      m_timers, [this](platform::Timer&) { m_inputQueue->Post(foundation::USB_MONITOR_TICK); });
  m_playingListTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { PlayingListTest(); });
  audio::ListeningMixerLinks mixerLinks;
  // The mixer receives a shared pointer to a finished list. RefreshMixSources replaces that list
  // instead of editing it, so the mixer can go on reading the one it holds without a lock.
  mixerLinks.sources = [this] {
    std::lock_guard lock(m_mixSourcesLock);
    return m_mixSources;
  };
  mixerLinks.linkQueue = m_links.linkQueue;
  mixerLinks.timers = &m_timers;
  mixerLinks.recordDirectory = m_links.recordDirectory;
  m_mixer = std::make_shared<audio::CSoundListeningMixer>(std::move(mixerLinks));
}

// Uses the thread's own queue and empty links, and lowers the ready flag that Tick raises later;
// the longer constructor leaves that flag alone.
CUsbDeviceMonitor::CUsbDeviceMonitor(UsbDriver& driver, DeviceThreadFactory& factory)
    : CUsbDeviceMonitor(driver, factory, nullptr, MonitorLinks{}) {
  foundation::g_UsbDevicesReady = 0;
}

CUsbDeviceMonitor::~CUsbDeviceMonitor() {
  // Comes first, because ExitInstance on the monitor thread still uses the timers and the mixer
  // released below.
  Stop();
  m_tickTimer.reset();
  m_playingListTimer.reset();
  m_mixer->Stop();
  m_inputQueue->SetTarget(0, nullptr, 0);
}

bool CUsbDeviceMonitor::InitInstance() {
  const auto& store = platform::settingsStore();
  SetTelefoneDocumentizeDevice(store.getString("EndPointParameters", "SoundTelefoneDocumentizeDevice"));
  SetRadioDocumentizeDevice(store.getString("EndPointParameters", "SoundRadioDocumentizeDevice"));
  // Must be set before Main enters its loop, which would otherwise end after one pass.
  m_running = true;
  m_tickTimer->startPeriodic(kTickPeriod);
  m_playingListTimer->startPeriodic(kPlayingListPeriod);
  StartListeningMixer();
  CTRACE(5, "UsbDeviceMonitor thread ID:0x{:08X}", GetThreadId());
  return CMyThread::InitInstance();
}

int CUsbDeviceMonitor::Main() {
  if (InitInstance()) {
    // Signalled before the first tick is handled, so an initialised monitor has not yet scanned;
    // g_UsbDevicesReady tells when the devices are served.
    SignalInitialised();
    do {
      if (WaitForMessages(kWaitSlice)) ProcessMessages();
    } while (m_running && !IsStopRequested());
  }
  // Runs even when InitInstance failed, so whatever was started by then is stopped too.
  return ExitInstance();
}

int CUsbDeviceMonitor::ExitInstance() {
  // The timers stop first so that no further ticks are posted. The threads go before the device
  // list because they are handed shared references to the devices, which clearing the list alone
  // would not release.
  m_tickTimer->stop();
  m_playingListTimer->stop();
  PlayingListDeleteAll();
  StopListeningMixer();
  StopAllThreads();
  CloseAllDevices();
  // A second pass, for entries added while the mixer and the threads were stopping.
  PlayingListDeleteAll();
  return CMyThread::ExitInstance();
}

void CUsbDeviceMonitor::ProcessMessages() {
  // Ends when no message is left or as soon as a handler clears m_running; messages still queued
  // at that point are not handled.
  while (m_running) {
    const auto msg = TakeThreadMessage();
    if (!msg) return;
    if (msg->message == platform::kQuitMessage) {
      m_running = false;
    } else if (msg->message == foundation::QUEUE_WAKE_USB) {
      foundation::ConsumeOne(*m_inputQueue, foundation::kUsbLines, &foundation::g_MyThreadRecordCount,
                             [this](foundation::LINK_MSG& record) {
                               // A standard exception costs only its own record and the monitor
                               // thread lives on. The record counts as processed either way.
                               try {
                                 OnMonitorMessage(record);
                               } catch (const std::exception& error) {
                                 CTRACE(0, "Device monitor: record {:08X} failed: {}", record.code, error.what());
                               }
                               ++m_processed;
                             });
    } else if (msg->message != foundation::QUEUE_WAKE_LINK) {
      CTRACE(5, "Поток мониторинга USB получил сообщение MSG={} wParam={} lParam={}", msg->message, msg->wParam,
             msg->lParam);
    }
  }
}

void CUsbDeviceMonitor::OnMonitorMessage(foundation::LINK_MSG& record) {
  using namespace foundation;
  switch (record.code) {
    case USB_MONITOR_TICK:
      // Set-up mode opens no devices, so readiness is reported at once for those who wait on it.
      if (g_SetupMode) {
        g_UsbDevicesReady = 1;
        return;
      }
      CTRACE(5, "Usb device monitoring start");
      Tick();
      CTRACE(5, "Usb device monitoring  stop");
      return;
    case kMonitorStopRequest:
      m_running = false;
      return;
    // The device and its thread leave the lists before the attach list is rewritten, so the stored
    // list no longer names them when the link side gets the record. RemoveDevice also resets the
    // counts, which lets a later scan open the device again.
    case USB_SOUND_THREAD_STOPPED: {
      const std::string name = leadingName(record);
      RemoveDevice(name);
      RemoveSoundThread(name);
      RewriteAttachList();
      PassOn(record);
      OnSoundDeviceGone(name);
      return;
    }
    case USB_SOUND_THREAD_STARTED:
      OnSoundDeviceBack(leadingName(record));
      PassOn(record);
      RewriteAttachList();
      return;
    // Opens nothing itself; a newly attached device is opened by the scan of a later tick.
    case USB_DEVICE_ATTACH:
      PassOn(record);
      RewriteAttachList();
      return;
    case USB_DEVICE_DETACH:
      RemoveDevice(leadingName(record));
      PassOn(record);
      RewriteAttachList();
      return;
    case kDeviceEventForward:
      if (m_links.linkQueue) m_links.linkQueue->Post(kLinkDeviceEvent, record.size, record.data.get());
      return;
    case USB_LINE_STATUS:
    case USB_TERMINAL_STATE:
      OnStateRecord(record, record.code == USB_LINE_STATUS);
      return;
    case MONITOR_FUNCTION_KEY_16_DOWN: {
      std::uint32_t value = 0;
      // Guards the copy below: a record shorter than four bytes would be read past its end.
      if (record.size < sizeof value || !record.data) {
        CTRACE(2, "Device monitor: recording key record of {} bytes dropped", record.size);
        return;
      }
      std::memcpy(&value, record.data.get(), sizeof value);
      OnMixerRecordKey(true, value);
      return;
    }
    case MONITOR_FUNCTION_KEY_16_UP:
      OnMixerRecordKey(false, 0);
      return;
    default:
      CTRACE(5, "Device monitor: record {:08X} of {} bytes not handled", record.code, record.size);
      return;
  }
}

void CUsbDeviceMonitor::PassOn(const foundation::LINK_MSG& record) {
  // Without a link queue the record is silently dropped, so the monitor can run on its own.
  if (m_links.linkQueue) m_links.linkQueue->Push(record);
}

void CUsbDeviceMonitor::Tick() {
  if (m_factory.MakesSoundThreads()) {
    ScanDevices();
  } else {
    // Without sound threads nobody reports a sound device coming or going: the monitor does it for them.
    RemoveDeadUnthreadedDevices();
    // Taken after the dead devices are gone, whose removal has already rewritten the list, so a
    // difference here means that the scan opened something.
    const auto before = GetAllSoundDeviceNames();
    ScanDevices();
    if (GetAllSoundDeviceNames() != before) RewriteAttachList();
  }
  // The devices present at this scan count as ready as soon as their threads are in place, on this same tick:
  // a terminal with its devices plugged in is ready after its first scan, not a second later.
  const bool soundServed = StartSoundThreads();
  // StartControlThreads stands first on purpose: behind soundServed the short circuit would skip
  // it while any sound device lacks its thread.
  if (StartControlThreads() && soundServed) foundation::g_UsbDevicesReady = 1;
}

void CUsbDeviceMonitor::ScanDevices() {
  std::set<std::string> descriptions;
  const std::size_t number = ListDeviceDescriptions(descriptions);
  OpenNewDevices(descriptions, number);
}

// Returns the number of devices listed, but fills the set only when names are needed. It stays
// empty on the first scan, which opens by index, and while the number is unchanged. A driver error
// counts as 0 devices, which opens nothing and drops nothing.
std::size_t CUsbDeviceMonitor::ListDeviceDescriptions(std::set<std::string>& descriptions) {
  descriptions.clear();
  const auto began = std::chrono::steady_clock::now();
  std::vector<UsbDeviceInfo> devices;
  if (m_driver.ListDevices(devices) != kUsbOk) return 0;
  const std::size_t number = std::min(devices.size(), kMaxDevices);
  if (number == 0 || m_firstScan) return number;
  TracedSemaphoreLock lock(m_deviceLock);
  // With 2 devices at the last listing and 3 now, the names are collected; on the next tick 3
  // equals 3 and the set stays empty. A foreign device that was closed again is therefore not
  // reopened every second.
  if (number == m_lastListedCount) return number;
  m_lastListedCount = number;
  CTRACE(5, "FT_ListDevices(FT_LIST_ALL)\tTime:{}\tDevices:{}",
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count(),
         number);
  // The set merges equal descriptions, so each is tried once per scan.
  for (std::size_t i = 0; i < number; ++i)
    if (!devices[i].description.empty()) descriptions.insert(devices[i].description);
  return number;
}

void CUsbDeviceMonitor::OpenNewDevices(const std::set<std::string>& descriptions, std::size_t number) {
  // Takes over the device: it either enters the list or is closed. The caller must hold the device
  // lock.
  const auto keep = [this](const std::string& key, std::shared_ptr<CUsbDevice> device) {
    if (device->IsSoundDevice() || device->IsControlDevice())
      m_devices.push_back({key, std::move(device)});
    else
      device->Close();  // not an operator device of ours
  };
  TracedSemaphoreLock lock(m_deviceLock);
  if (number != m_openedCount) foundation::g_UsbScanInProgress = 1;
  // m_openedCount counts the devices kept, not those listed, so a foreign device leaves it below
  // number. The block is then entered again on each scan, but an empty set opens nothing.
  if (m_openedCount < number) {
    const auto began = std::chrono::steady_clock::now();
    if (m_firstScan) {
      for (std::size_t i = 0; i < number; ++i) {
        auto device = std::make_shared<CUsbDevice>(m_driver);
        if (!device->OpenByIndex(static_cast<int>(i))) continue;
        // Read before the call, because the order of evaluating arguments is not fixed and the
        // device might already have been moved away.
        const std::string name = device->GetName();
        keep(name, std::move(device));
      }
      // Cleared only after a scan that found something, so a terminal started without devices
      // still opens its first ones by index.
      m_firstScan = false;
      CTRACE(5, "Opened all connected devices\tTime={}",
             std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    } else {
      // A device already held open does not open twice: the driver gives one handle per device.
      for (const auto& description : descriptions) {
        // The key stored here is the raw description, while the first pass stores the normalised
        // name. Usb_FindDevice and RemoveDevice compare GetName instead of the key.
        auto device = std::make_shared<CUsbDevice>(m_driver);
        if (device->OpenByDescription(description)) keep(description, std::move(device));
      }
    }
    m_openedCount = m_devices.size();
  }
  foundation::g_UsbScanInProgress = 0;
}

// A sound device without a thread that went away is dropped, so that it is opened anew when it comes back.
void CUsbDeviceMonitor::RemoveDeadUnthreadedDevices() {
  const auto dead = RemoveDevicesWhere([](const CUsbDevice& d) { return d.IsSoundDevice() && d.IsDead(); });
  for (const auto& name : dead) CTRACE(5, "Device monitor - sound device gone:\t{}", name);
  if (!dead.empty()) RewriteAttachList();
}

// True when each listed sound device has a thread, or when the factory makes none; with no sound
// devices 0 equals 0 and the answer is also true. A device that cannot be served yet is left for
// the next tick.
bool CUsbDeviceMonitor::StartSoundThreads() {
  const auto names = GetAllSoundDeviceNames();
  std::size_t served = 0;
  for (const auto& name : names) {
    {
      std::lock_guard lock(m_soundLock);
      if (m_soundThreads.count(name) || !m_factory.MakesSoundThreads()) {
        ++served;
        continue;
      }
    }
    CTRACE(5, "Найдено устройство:\t{}", name);
    auto device = Usb_FindDevice(name);
    if (device && (!device->IsOpen() || !device->IsSoundDevice())) continue;
    auto thread = m_factory.CreateSoundThread(device, name, m_inputQueue, m_links.linkQueue);
    if (!thread) continue;
    // Also takes this name off the documenting channels of the other sound threads before the new
    // thread is entered.
    RemoveSoundThread(name);
    {
      std::lock_guard lock(m_soundLock);
      // Entered before Resume, so the thread can already be found by name when it starts to run.
      m_soundThreads[name] = thread;
      RefreshMixSources();
    }
    thread->SetThreadPriority(15);
    thread->Resume();
    ++served;
  }
  return served == names.size();
}

bool CUsbDeviceMonitor::StartControlThreads() {
  const auto names = GetControlDeviceNames();
  // All new threads start first, so that they initialise side by side while the monitor waits for them.
  for (const auto& name : names) {
    // A thread that has ended does not count as running, so it is replaced here and
    // AddControlThread stops the old object.
    if (IsControlThreadRunning(name)) continue;
    if (auto device = Usb_FindDevice(name)) {
      auto thread = m_factory.CreateControlThread(device, ThreadLinks());
      AddControlThread(name, thread);
      thread->SetThreadPriority(15);
      thread->Resume();
    }
  }
  // Once set, the flag stays set here, so a panel plugged in later does not make the tick wait for
  // its initialisation. With no control devices the test holds at once. It stops at the first
  // thread that is not ready, and the next tick tries again.
  if (!m_controlDevicesReady) {
    const bool initialised = std::all_of(names.begin(), names.end(), [this](const std::string& name) {
      return IsControlThreadRunning(name) && IsControlThreadInitialised(name);
    });
    if (initialised) m_controlDevicesReady = true;
  }
  // After the readiness test, drops threads that have ended; the next tick starts a new one if the
  // device is still listed.
  PruneControlThreads();
  return m_controlDevicesReady;
}

ControlThreadLinks CUsbDeviceMonitor::ThreadLinks() {
  return ControlThreadLinks{m_inputQueue, m_links.linkQueue, m_links.infoQueue, &m_timers, m_links.isLinkThreadReady};
}

// The new thread takes the slot in one locked step, so a lookup finds either the old or the new
// one. The old one is stopped after the lock is released.
void CUsbDeviceMonitor::AddControlThread(const std::string& name, std::shared_ptr<CUsbControlThread> thread) {
  std::shared_ptr<CUsbControlThread> old;
  {
    std::lock_guard lock(m_controlLock);
    auto& slot = m_controlThreads[name];
    old = std::exchange(slot, std::move(thread));
  }
  if (old) old->Stop();
}

// The caller must hold m_soundLock, since the map is read here. The order is m_soundLock, then
// m_mixSourcesLock; the mixer's callback takes only the second, so it never waits for the thread
// map.
void CUsbDeviceMonitor::RefreshMixSources() {
  auto sources = std::make_shared<audio::MixSourceList>();
  for (const auto& [name, thread] : m_soundThreads) sources->push_back(thread);
  std::lock_guard lock(m_mixSourcesLock);
  m_mixSources = std::move(sources);
}

void CUsbDeviceMonitor::RemoveSoundThread(const std::string& name) {
  std::shared_ptr<CUsbSoundThread> thread;
  {
    std::lock_guard lock(m_soundLock);
    // Done before the lookup, so the channels go even when the name has no sound thread of its
    // own.
    for (const auto& [other, soundThread] : m_soundThreads) soundThread->RemoveDocumentingChannel(name);
    const auto it = m_soundThreads.find(name);
    if (it == m_soundThreads.end()) return;
    thread = std::move(it->second);
    m_soundThreads.erase(it);
    RefreshMixSources();
  }
  // Outside the lock: a thread that needs m_soundLock on its way out would otherwise wait for this
  // call while this call waits for it.
  thread->Stop();
}

void CUsbDeviceMonitor::PruneControlThreads() {
  std::map<std::string, std::shared_ptr<CUsbControlThread>> ended;
  {
    std::lock_guard lock(m_controlLock);
    ended = takeEnded(m_controlThreads);
  }
  for (auto& [name, thread] : ended) thread->Stop();
}

void CUsbDeviceMonitor::PruneSoundThreads() {
  std::map<std::string, std::shared_ptr<CUsbSoundThread>> ended;
  {
    std::lock_guard lock(m_soundLock);
    ended = takeEnded(m_soundThreads);
    if (!ended.empty()) RefreshMixSources();
    // The ended threads have already left the map, so this loop reaches only the remaining ones.
    for (const auto& [name, endedThread] : ended)
      for (const auto& [other, thread] : m_soundThreads) thread->RemoveDocumentingChannel(name);
  }
  for (auto& [name, thread] : ended) thread->Stop();
}

void CUsbDeviceMonitor::StopAllThreads() {
  std::map<std::string, std::shared_ptr<CUsbSoundThread>> sound;
  {
    std::lock_guard lock(m_soundLock);
    // Channels are closed on all threads before any thread stops, so none goes on documenting into
    // a thread that is ending.
    for (const auto& [name, thread] : m_soundThreads) thread->CloseAllDocumentingChannels();
    sound = m_soundThreads;
  }
  // The threads stay findable while they stop, so that a channel closing meanwhile still leaves its list.
  for (auto& [name, thread] : sound) {
    CTRACE(5, "Device monitor - Sound thread stopping:\t{}", name);
    // The limit applies to each thread in turn, so three hanging threads can take about three
    // seconds.
    thread->Stop(kSoundThreadStopLimit);
    CTRACE(5, "Device monitor - Sound thread STOPPED:\t{}", name);
  }
  {
    std::lock_guard lock(m_soundLock);
    m_soundThreads.clear();
    RefreshMixSources();
  }
  std::map<std::string, std::shared_ptr<CUsbControlThread>> control;
  {
    std::lock_guard lock(m_controlLock);
    // Unlike the sound threads, the control threads vanish from lookups before they are stopped.
    control.swap(m_controlThreads);
  }
  for (auto& [name, thread] : control) thread->Stop();
}

void CUsbDeviceMonitor::CloseAllDevices() {
  TracedSemaphoreLock lock(m_deviceLock);
  // Drops only the list's references; a device closes when the last shared pointer to it is gone.
  m_devices.clear();
  m_openedCount = 0;
}

bool CUsbDeviceMonitor::RemoveDevice(const std::string& name) {
  TracedSemaphoreLock lock(m_deviceLock);
  const auto it =
      std::find_if(m_devices.begin(), m_devices.end(), [&](const DeviceEntry& e) { return e.device->GetName() == name; });
  if (it == m_devices.end()) return false;
  m_devices.erase(it);
  // Both counts fall to what is left. After one of 3 devices is removed they are 2, so a listing
  // of 3 differs again, its names are collected and the returned device is opened.
  m_openedCount = m_lastListedCount = m_devices.size();
  return true;
}

std::vector<std::string> CUsbDeviceMonitor::RemoveDevicesWhere(const std::function<bool(const CUsbDevice&)>& remove) {
  std::vector<std::string> names;
  TracedSemaphoreLock lock(m_deviceLock);
  // The test runs with the device lock held, so a slow status query delays everyone else who needs
  // the list.
  std::erase_if(m_devices, [&](const DeviceEntry& entry) {
    if (!remove(*entry.device)) return false;
    names.push_back(entry.device->GetName());
    return true;
  });
  // Left alone when nothing was removed. Resetting the listed count on each tick would make a
  // closed foreign device look like a change, and it would be opened and closed again each time.
  if (!names.empty()) m_openedCount = m_lastListedCount = m_devices.size();
  return names;
}

std::size_t CUsbDeviceMonitor::RemoveDeadDevices() {
  return RemoveDevicesWhere([](const CUsbDevice& d) { return d.IsDead(); }).size();
}

// The comparison is exact, so the name must already be in the trimmed, lower-case form of
// MakeName. The returned pointer keeps the device alive even if it leaves the list meanwhile.
std::shared_ptr<CUsbDevice> CUsbDeviceMonitor::Usb_FindDevice(const std::string& name) const {
  TracedSemaphoreLock lock(m_deviceLock);
  for (const auto& entry : m_devices)
    if (entry.device->GetName() == name) {
      CTRACE(5, "Usb_FindDevice() Ищем:{}Найдено:\t{}", name, entry.device->GetName());
      return entry.device;
    }
  return nullptr;
}

bool CUsbDeviceMonitor::IsControlThreadRunning(const std::string& name) const {
  const auto thread = FindControlThread(name);
  return thread && !thread->IsTerminated();
}

// May block the caller for up to kInitialiseWait.
bool CUsbDeviceMonitor::IsControlThreadInitialised(const std::string& name) const {
  const auto thread = FindControlThread(name);
  return thread && thread->WaitInitialised(kInitialiseWait);
}

// Also true for a thread that has ended but is not yet removed; IsSoundThreadRunning excludes
// those.
bool CUsbDeviceMonitor::HasSoundThread(const std::string& name) const { return FindSoundThread(name) != nullptr; }

bool CUsbDeviceMonitor::HasControlThread(const std::string& name) const { return FindControlThread(name) != nullptr; }

bool CUsbDeviceMonitor::IsSoundThreadRunning(const std::string& name) const {
  const auto thread = FindSoundThread(name);
  return thread && !thread->IsTerminated();
}

void CUsbDeviceMonitor::WriteAttachList(const std::vector<std::string>& controlEntries,
                                        const std::vector<std::string>& soundNames) {
  // In set-up mode nothing is scanned, and the stored list stays as the last normal run left it.
  if (foundation::g_SetupMode) return;
  std::vector<std::string> all(controlEntries);
  all.insert(all.end(), soundNames.begin(), soundNames.end());
  // Written in one step, so neither a reader on another thread nor a flush of the store sees half a list.
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(all.size() + 1);
  // Control entries come first, then sound names. One control entry "panel;1;0" and one sound name
  // "headset" give DevicesAmount 2, Device0 "panel;1;0" and Device1 "headset".
  entries.emplace_back("DevicesAmount", std::to_string(all.size()));
  for (std::size_t i = 0; i < all.size(); ++i) entries.emplace_back(fmt::format("Device{}", i), trimmedLower(all[i]));
  platform::settingsStore().replaceSection(kAttachListSection, std::move(entries));
}

std::vector<std::string> CUsbDeviceMonitor::ReadAttachList() const {
  const auto& store = platform::settingsStore();
  const int amount = store.getInteger(kAttachListSection, "DevicesAmount", 0);
  const auto keys = store.keys(kAttachListSection);
  CTRACE(5, "Registry devices:Size list\t{}Size attach\t{}", keys.size(), amount);
  std::vector<std::string> entries;
  // The number of keys bounds the loop as well, so a damaged DevicesAmount cannot make it run on
  // for long. Missing or empty entries are skipped, and the result may be shorter than the amount.
  for (int i = 0; i < amount && static_cast<std::size_t>(i) < keys.size(); ++i) {
    std::string value = store.getString(kAttachListSection, fmt::format("Device{}", i));
    if (value.empty()) continue;
    CTRACE(5, "\t{}", value);
    entries.push_back(std::move(value));
  }
  return entries;
}

// Keys of the section that are no longer written go with the rewrite, which replaces the whole section.
void CUsbDeviceMonitor::RebuildAttachList() { RewriteAttachList(); }

void CUsbDeviceMonitor::RewriteAttachList() { WriteAttachList(GetControlDeviceStates(), GetAllSoundDeviceNames()); }

// A state record rewrites the attach-list entries of its device with the thread's current words.
void CUsbDeviceMonitor::OnStateRecord(const foundation::LINK_MSG& record, bool lineStatus) {
  // In a state record the name follows a time stamp. A record without a name, or for a device
  // without a control thread, changes nothing.
  const std::string name = leadingName(record, sizeof(foundation::TIME_STAMP));
  if (name.empty()) return;
  const auto thread = FindControlThread(name);
  if (!thread) return;
  // For a terminal state of device "panel" with words 1 and 0 and four zero states, the entry is
  // "panel;1;0;0;0;0;0".
  const std::string entry = trimmedLower(name + ControlStateSuffix(*thread, lineStatus));
  auto& store = platform::settingsStore();
  for (const auto& key : store.keys(kAttachListSection)) {
    const std::string value = store.getString(kAttachListSection, key);
    if (value.empty()) continue;
    // Only the part before the first semicolon is compared, since the old state words differ. A
    // value without a semicolon is compared whole, because substr accepts the npos that find
    // returns.
    if (value.substr(0, value.find(';')) == name) store.setString(kAttachListSection, key, entry);
  }
}

}  // namespace usb
