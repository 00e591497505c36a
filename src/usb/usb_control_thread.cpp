/*
 * Runs one control device from a single loop that waits on the device's descriptor and a wake
 * descriptor, reads what arrived, handles queued records and then does the work that timers have
 * flagged. Incoming bytes go to the text or the frame reader by m_binaryMode, which the readers
 * themselves switch, and outgoing channel commands take the form of the same mode. The thread also
 * posts commands to its own queue, so they pass through the same handling as those from outside.
 * State words and statistics sit behind locks because other threads read them or timers work on
 * them. The wake target is set in the constructor and withdrawn in the destructor, around the life
 * of the descriptor it points to.
 */
#include "usb/usb_control_thread.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/time_stamp.h"

#include "platform/contained_work.h"
#include "platform/trace.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace usb {

namespace {

constexpr int kStartChannel = 17;
constexpr int kSecondChannel = 18;

std::uint32_t productIdOf(const CUsbDevice* device) { return device ? device->GetProductId() : 0; }
std::string nameOf(const CUsbDevice* device) { return device ? device->GetName() : std::string(); }

}  // namespace

// The device is copied into the call, not moved: nameOf reads the same pointer in the same
// argument list, and the order in which arguments are evaluated is not fixed.
CUsbControlThread::CUsbControlThread(std::shared_ptr<CUsbDevice> device, ControlThreadLinks links)
    : CUsbControlThread(device, std::move(links), nameOf(device.get())) {}

CUsbControlThread::CUsbControlThread(ControlThreadLinks links)
    : CUsbControlThread(nullptr, std::move(links), "UsbQueue::Reader::UsbRadioControlThread") {}

// Members are initialised in the order of their declaration, which this list relies on: m_name and
// m_productId read m_device, not the moved-from parameter, and m_timers reads m_links before
// m_delayedQueue uses it.
CUsbControlThread::CUsbControlThread(std::shared_ptr<CUsbDevice> device, ControlThreadLinks links,
                                     std::string receiveQueueName)
    : CMyThread("UsbControlThread"),
      m_device(std::move(device)),
      m_name(nameOf(m_device.get())),
      m_productId(productIdOf(m_device.get())),
      m_links(std::move(links)),
      m_timers(m_links.timers ? *m_links.timers : platform::timerService()),
      m_delayedQueue(kDelayedQueueDelay, m_timers),
      m_receiveQueue(std::move(receiveQueueName), 65535) {
  // 0xFFFF has both low bits set, so it counts as a good word, and any other first word from the
  // device compares as changed.
  m_lineState.fill(0xFFFF);
  m_terminalState.fill(0xFFFF);
  if (m_device) m_device->SetEventNotification();
  for (int c = 0; c < kChannels; ++c) {
    // The notifiers do nothing yet; the timers exist from the start so that NoteChannelCommand can
    // stop them without a null check.
    m_busyDebounce[c] = std::make_unique<platform::Timer>(m_timers, [](platform::Timer&) {});
    m_freeDebounce[c] = std::make_unique<platform::Timer>(m_timers, [](platform::Timer&) {});
  }
  // The notifier just raises a flag; Main takes it and runs OnInitDelay on the thread itself.
  m_initDelayTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { m_initDelayDue = true; });
  // Goes through the thread's own queue, so SendLineFlags is called from HandleRecord and not from
  // the timer's notifier.
  m_voterInitTimer = std::make_unique<platform::Timer>(
      m_timers, [this](platform::Timer&) { GetQueue().Post(foundation::USB_INIT_PELVAR); });
  m_statisticTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { OnStatisticTimer(); });
  // The generator's texts change the thread's state: the thread takes its ticks within one wait slice.
  m_generatorTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { ++m_generatorTicksDue; });
  // Wake-ups reach both the mailbox and a descriptor that the loop polls beside the device's.
  GetQueue().SetTarget(GetThreadId(), &m_wake, foundation::QUEUE_WAKE_USB);
  {
    std::lock_guard lock(m_statisticsLock);
    foundation::copyText(m_statistics.szDevice, m_name);
    const std::string serial = m_device ? m_device->GetSerialNumber() : std::string();
    // Copies no more than the field holds. A shorter serial leaves the zeros of the initialised
    // record behind it; one that fills the field has no terminator.
    std::memcpy(m_statistics.serialNumber, serial.data(), std::min(serial.size(), sizeof m_statistics.serialNumber));
    m_statistics.productId = m_productId;
    m_statistics.vendorId = m_device ? m_device->GetVendorId() : 0;
  }
}

CUsbControlThread::~CUsbControlThread() {
  Stop();
  // The timers go before the members their notifiers touch.
  m_initDelayTimer.reset();
  m_voterInitTimer.reset();
  m_statisticTimer.reset();
  m_generatorTimer.reset();
  // The queue holds a pointer to m_wake, and m_wake is destroyed before the base class that
  // provides the queue, so the pointer is withdrawn here.
  GetQueue().SetTarget(0, nullptr, 0);
}

bool CUsbControlThread::InitInstance() {
  CTRACE(5, "Control thread ID::0x{:08X}\tDevice:{}", GetThreadId(), m_name);
  if (m_productId != kPttPedalUnit) {
    foundation::INTERFACE_CHANNEL_MSG start{};
    start.event = kCommandRelease;
    start.channel = kStartChannel;
    foundation::copyText(start.szDevice, m_name);
    foundation::GetTimeStamp(&start.stamp);
    // The queued copy is handled in the first passes of the loop, in the form of whichever mode
    // the thread is in by then. The pedal unit gets no start command at all.
    GetQueue().Post(foundation::USB_CHANNEL_RELEASE, sizeof start, &start);
    // The device gets the start command in both forms now, whichever protocol it speaks.
    SendChannelCommand(start);
    SendTextCommand(start);
  }
  // The delays fix an order: the line flags are due after 500 ms, the station settings and the
  // attach report after 2000 ms.
  m_initDelayTimer->startOnce(kInitDelay);
  m_voterInitTimer->startOnce(kVoterInitDelay);
  if (foundation::g_bGgsImitation.load()) StartCarrierTest(static_cast<std::uint32_t>(kCarrierTestPeriod.count()));
  StartStatistics();
  return CMyThread::InitInstance();
}

int CUsbControlThread::Main() {
  platform::Clock& clock = m_timers.clock();
  auto lastSecond = clock.now();
  if (InitInstance()) {
    SignalInitialised();
    // Without a device the descriptor is -1, which poll skips, so the same call then waits on the
    // wake descriptor alone.
    const int deviceFd = m_device ? m_device->GetEvent() : -1;
    do {
      pollfd fds[2] = {{deviceFd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
      // Waits at most 10 ms, which bounds how late flagged timer work is taken. A result of -1, as
      // after a signal, skips both descriptors and the quiet check but still lets messages and
      // ticks run.
      const int ready = ::poll(fds, 2, static_cast<int>(kWaitSlice.count()));
      // What one read or one tick throws (a frame the handlers cannot take, a report that cannot be posted) is
      // traced and dropped: the device is served on.
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        platform::runContained(m_name, "A device read", [&] {
          const std::size_t waiting = m_device->GetRxBytes();
          if (m_binaryMode)
            ReadFrames(waiting);
          else
            ReadText(waiting);
          // A hung-up device keeps its descriptor readable with nothing to read: that is the time to ask.
          if (waiting == 0 && m_device->IsDead()) Stop();
        });
      }
      // Drained before the messages are taken: a wake that comes in between leaves the descriptor
      // readable again, and the next poll returns at once. The other order could swallow it.
      if (ready > 0 && (fds[1].revents & POLLIN)) m_wake.Drain();
      ProcessMessages();
      // Asked on a quiet wait, so a thread without a device, or with a dead one, first works
      // through what has woken it.
      if (ready == 0 && (!m_device || m_device->IsDead())) Stop();
      platform::runContained(m_name, "A control tick", [&] {
        if (m_initDelayDue.exchange(false)) OnInitDelay();
        // The exchange takes the ticks and clears the count in one step, so a tick arriving
        // meanwhile is kept for the next pass. Three ticks due give three calls; if one throws,
        // the rest of that batch is dropped.
        for (int due = m_generatorTicksDue.exchange(0); due > 0; --due) OnCarrierDetectGeneratorTimer();
        const auto now = clock.now();
        // Seconds lost to a long pass are not made up: after 3.5 s in one handler OnSecond runs
        // once, and the next interval starts from now.
        if (now - lastSecond > std::chrono::seconds(1)) {
          lastSecond = now;
          OnSecond();
        }
      });
    } while (!IsStopRequested());
  }
  // Reached after a failed InitInstance too, so ExitInstance must cope with timers that were not
  // started.
  return ExitInstance();
}

// The detach report goes out even when the thread ends within the first two seconds, before
// OnInitDelay has reported the attach.
int CUsbControlThread::ExitInstance() {
  m_voterInitTimer->stop();
  m_initDelayTimer->stop();
  m_statisticTimer->stop();
  CTRACE(5, "USB Device {} DETACH", m_name);
  PostAddress(foundation::USB_DEVICE_DETACH);
  return CMyThread::ExitInstance();
}

void CUsbControlThread::OnSecond() {
  // Posted, not sent directly, so HandleRecord picks the frame or text form when the record is
  // taken.
  if (m_productId != kPttPedalUnit) PostOwnCommand(kCommandRelease, kSecondChannel);
}

void CUsbControlThread::OnInitDelay() {
  // The settings come before the attach report; if applying them throws, Main's tick guard catches
  // it and no attach is posted.
  ApplyAllStationSettings();
  CTRACE(5, "USB Device {} ATTACH", m_name);
  PostAddress(foundation::USB_DEVICE_ATTACH);
}

void CUsbControlThread::ProcessMessages() {
  // One wake message stands for one record, so the mailbox and the queue are worked down together.
  while (const auto msg = TakeThreadMessage()) {
    if (msg->message == foundation::QUEUE_WAKE_USB) {
      // Starts as true, so a record that throws is traced and the pump goes on; just a channel
      // command that was not sent ends the pass.
      bool sent = true;
      foundation::ConsumeOne(GetQueue(), foundation::kCtrlLines, &foundation::g_MyThreadRecordCount,
                             [&](foundation::LINK_MSG& record) {
                               try {
                                 sent = HandleRecord(record);
                               } catch (const std::exception& error) {
                                 CTRACE(0, "CTRL:{}\trecord {:08X} failed: {}", m_name, record.code, error.what());
                               }
                             });
      if (!sent) return;  // the messages left are taken on the next pass
    } else if (msg->message != platform::kQuitMessage && msg->message != foundation::QUEUE_WAKE_LINK) {
      CTRACE(5, "Поток ControlThread({}) получил сообщение MSG={} wParam={} lParam={}", m_name, msg->message,
             msg->wParam, msg->lParam);
    }
  }
}

// Answers false for an unsent channel command alone. Other records answer true even when dropped,
// unknown or failed in their handler, so they do not hold up those behind them.
bool CUsbControlThread::HandleRecord(foundation::LINK_MSG& record) {
  using namespace foundation;
  switch (record.code) {
    case USB_CHANNEL_PRESS:
    case USB_CHANNEL_RELEASE:
      if (const auto* command = record.as<INTERFACE_CHANNEL_MSG>())
        return m_binaryMode ? SendChannelCommand(*command) : SendTextCommand(*command);
      return true;
    case USB_RADIOSTATION_VOLUME:
      if (const auto* volume = record.as<RADIOSTATION_VOLUME_MSG>()) OnStationVolume(*volume);
      return true;
    case USB_SET_VOLUME: {
      // The station id is read within the record: a missing terminator never reads past it.
      const char* text = reinterpret_cast<const char*>(record.data.get());
      std::string_view station = text ? std::string_view(text, record.size) : std::string_view();
      // Cuts at the first zero or at 127 characters, whichever comes first: 200 bytes without a
      // zero give 127 characters, while "ab", a zero and more bytes give "ab". A record without
      // data gives an empty name.
      station = station.substr(0, std::min(station.find('\0'), std::size_t{127}));
      ApplyStationSettings(std::string(station));
      return true;
    }
    case USB_STATION_VOTING:
      // Both size and pointer are checked before the cast, since the handler reads the whole
      // structure through it.
      if (record.size >= sizeof(BSS_COMMAND_MSG) && record.data)
        OnStationVoting(*reinterpret_cast<const BSS_COMMAND_MSG*>(record.data.get()));
      else
        CTRACE(2, "CTRL:{}\tvoting record of {} bytes dropped", m_name, record.size);
      return true;
    case USB_INIT_PELVAR:
      SendLineFlags();
      return true;
    case USB_CARRIER_TEST_START:
      if (const auto* test = record.as<INTERFACE_CHANNEL_MSG>()) OnCarrierTestStart(*test);
      return true;
    case USB_LINE_FREE:
      if (const auto* test = record.as<INTERFACE_CHANNEL_MSG>()) OnLineFree(*test);
      return true;
    default:
      CTRACE(5, "CTRL:{}\trecord {:08X} of {} bytes not handled", m_name, record.code, record.size);
      return true;
  }
}

// Stricter than the text form: the pedal unit, an unknown event and a channel with no frame answer
// false here, which ends the pump's pass when it comes from HandleRecord.
bool CUsbControlThread::SendChannelCommand(const foundation::INTERFACE_CHANNEL_MSG& command) {
  if (m_productId == kPttPedalUnit || foundation::fieldText(command.szDevice) != m_name) return false;
  const int channel = static_cast<int>(command.channel);
  const bool press = command.event == kCommandPress;
  if (command.event != kCommandPress && command.event != kCommandRelease) return false;
  using Cfg = foundation::CRadiostationCfg;
  // Computed for any channel but used by the group builders alone, so its value does not matter
  // for channels 17 and 18.
  const auto index = static_cast<std::uint16_t>(Cfg::GetStationIndexOfChannel(channel));
  FrameBuilder build;
  // The first matching group wins, in the order 3, 2, 1, 4. The builders hold press and index by
  // reference, so they must be run before this method returns.
  if (Cfg::IsGroup3Channel(channel, m_name))
    build = [&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup3ChannelKey(press, index, s); };
  else if (Cfg::IsGroup2Channel(channel, m_name))
    build = [&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup2ChannelKey(press, index, s); };
  else if (Cfg::IsGroup1Channel(channel, m_name))
    build = [&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup1ChannelKey(press, index, s); };
  else if (Cfg::IsGroup4Channel(channel, m_name))
    build = [&](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeGroup4ChannelKey(press, index, s); };
  const bool grouped = static_cast<bool>(build);
  // Channels 17 and 18 have fixed commands when no group claims them; these ignore press, so a
  // press and a release build the same frame.
  if (!grouped && channel == kStartChannel) {
    Beep(1000, 50);
    build = [](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeDeviceCommand17(s); };
  } else if (!grouped && channel == kSecondChannel) {
    build = [](CUsbMessage& f, USB_SEQUENCE_COUNTERS& s) { return f.MakeDeviceCommand18(s); };
  } else if (!grouped) {
    return false;
  }
  if (grouped) NoteChannelCommand(command, press);
  return WriteFrame(build);
}

// Only the terminal's own presses of the stations' channels are remembered, and they end any debounce.
void CUsbControlThread::NoteChannelCommand(const foundation::INTERFACE_CHANNEL_MSG& command, bool press) {
  const int channel = static_cast<int>(command.channel);
  // Lets through 0 to 15 and 19 to 27, which also keeps the indexes below inside the arrays of 32.
  if (channel < 0 || channel >= 28 || (channel >= 16 && channel <= 18)) return;
  m_pressed[channel] = press ? 1 : 0;
  // Both timers are stopped whichever way the key went, so a busy or free report still waiting
  // does not follow the terminal's own command.
  m_busyDebounce[channel]->stop();
  m_freeDebounce[channel]->stop();
  PostInfoText(press, channel, foundation::fieldText(command.szDevice));
}

bool CUsbControlThread::ReadFrames(std::size_t waiting) {
  if (waiting == 0) {
    CTRACE(5, "USB-PROTO\t{}\t\tNO DATA in USB data stream\tCount:{}\tUSB buffer size={}", m_name,
           m_fruitlessDecodes, m_receiveQueue.GetSize());
    return true;
  }
  const std::size_t count = std::min(waiting, kMaxRead);
  m_readBuffer.resize(count);
  if (!m_device->Read(m_readBuffer.data(), count)) {
    CTRACE(0, "USB-PROTO\tDevice: '{}\t\tRead error no:{}\tUSB buffer size={}", m_name, m_device->GetLastStatus(),
           m_receiveQueue.GetSize());
    return true;
  }
  {
    // The lock ends with this block because ProcessMsg takes the same mutex further down, and a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(m_statisticsLock);
    m_statistics.bytesReceived += count;
    m_statistics.lastReadLength = static_cast<std::uint32_t>(count);
  }
  if (!m_receiveQueue.Write(m_readBuffer.data(), static_cast<int>(count))) return true;
  // One read can complete several frames, so decoding goes on until the queue yields none.
  for (;;) {
    int position = 0;
    auto frame = m_receiveQueue.ReadMessage(&position);
    if (frame) {
      ProcessMsg(*frame);
      m_fruitlessDecodes = 0;
      continue;
    }
    // Counts at most once per read, and just while the queue is out of sync. With the limit at
    // 100, the 101st such read without a frame in between empties the queue and returns the thread
    // to text mode.
    if (!m_receiveQueue.IsInSync() && ++m_fruitlessDecodes > kMaxFruitlessDecodes) {
      CTRACE(0, "USB-PROTO\t{}\t\tNOT FOUND USB ptotocol\tBlock len:{}\tCount:{}\tReading size:{}\tUSB buffer size={}",
             m_name, position, m_fruitlessDecodes, waiting, m_receiveQueue.GetSize());
      m_receiveQueue.Skip(m_receiveQueue.GetSize());
      m_binaryMode = 0;
    }
    return true;
  }
}

// Keeps the gap count and the statistics for each frame before dispatch. Frames of the pedal and
// line-control units go no further than that.
void CUsbControlThread::ProcessMsg(const CUsbMessage& frame) {
  m_binaryMode = 1;
  const std::uint16_t id = frame.GetId();
  const std::uint64_t sequence = frame.GetSequence();
  // The whole difference counts, as the statistics have always shown it.
  if (const std::uint64_t missing = m_receivedCounters.TakeReceived(id, sequence)) {
    m_receivedSkipped += missing;
    CTRACE(5, "Skipped packet: ID={} Count={}", id, m_receivedSkipped);
  }
  // The range check keeps the index inside the table: AUDIO_DATA is entry 0 and the rest follow by
  // id.
  if (id >= msgid::AUDIO_DATA && id <= msgid::GGS_TERM_STATE) {
    std::lock_guard lock(m_statisticsLock);
    auto& entry = m_statistics.received[id - msgid::AUDIO_DATA];
    entry.lastSequence = static_cast<std::uint32_t>(sequence);
    ++entry.frames;
    // The total runs over all ids: two frames missed of one id and three of another make the next
    // updated entry show 5.
    entry.skippedTotal = m_receivedSkipped;
  }
  if (m_productId == kRadioControlUnit)
    OnRadioControlFrame(frame);
  else if (m_productId == kGgsTerminal) {
    if (id == msgid::GGS_TERM_STATE)
      OnGgsTermState(frame);
    else
      Beep(1000, 25);
  }
}

void CUsbControlThread::PostLink(std::uint32_t code, std::uint32_t size, const void* data) {
  if (m_links.linkQueue) m_links.linkQueue->Post(code, size, data);
}

void CUsbControlThread::PostMonitor(std::uint32_t code, std::uint32_t size, const void* data) {
  if (m_links.monitorQueue) m_links.monitorQueue->Post(code, size, data);
}

void CUsbControlThread::PostAddress(std::uint32_t code) {
  foundation::ADDRESS_MSG address{};
  foundation::copyText(address.szAddress, m_name);
  foundation::GetTimeStamp(&address.stamp);
  PostMonitor(code, sizeof address, &address);
}

void CUsbControlThread::PostOwnCommand(std::uint32_t command, int channel) {
  foundation::INTERFACE_CHANNEL_MSG record{};
  // The record bears the thread's own name because both senders refuse a record whose device name
  // differs.
  record.event = command;
  record.channel = static_cast<std::uint32_t>(channel);
  foundation::copyText(record.szDevice, m_name);
  foundation::GetTimeStamp(&record.stamp);
  GetQueue().Post(command == kCommandPress ? foundation::USB_CHANNEL_PRESS : foundation::USB_CHANNEL_RELEASE,
                  sizeof record, &record);
}

bool CUsbControlThread::IsLinkThreadReady() const {
  return !m_links.isLinkThreadReady || m_links.isLinkThreadReady();
}

bool CUsbControlThread::IsPressed(int channel) const {
  // The range check lets ProcessMsgEx pass a channel straight from the parser; one outside 0 to 31
  // counts as not pressed.
  return channel >= 0 && channel < kChannels && m_pressed[channel] != 0;
}

void CUsbControlThread::Beep(int hertz, int milliseconds) const {
  CTRACE(5, "CTRL:{}\tBeep {} Hz {} ms", m_name, hertz, milliseconds);
}

void CUsbControlThread::PostInfoText(bool press, int channel, std::string_view device) const {
  if (!foundation::g_bTerminalTestMode || !m_links.infoQueue) return;
  const std::string text = fmt::format("{} ОТПРАВЛЕНО {} по каналу: {} устройства: {}", foundation::GetCurrentTimeString(),
                                       press ? "нажатие" : "отжатие", channel, device);
  m_links.infoQueue->Post(foundation::INFO_MESSAGE, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

std::uint32_t CUsbControlThread::GetLineState(int line) const {
  if (line < 1 || line > 8) return 0;
  std::lock_guard lock(m_lineStateLock);
  return m_lineState[line - 1];
}

std::uint32_t CUsbControlThread::GetLineStateWord8() const {
  std::lock_guard lock(m_lineStateLock);
  return m_lineState[8];
}

std::uint32_t CUsbControlThread::GetLineStateWord9() const {
  std::lock_guard lock(m_lineStateLock);
  return m_lineState[9];
}

std::uint32_t CUsbControlThread::GetLineStateWord10() const {
  std::lock_guard lock(m_lineStateLock);
  return m_lineState[10];
}

std::uint32_t CUsbControlThread::GetTerminalState(int interfaceNumber) const {
  if (interfaceNumber < 1 || interfaceNumber > 4) return 0;
  // OnTerminalStateText holds this lock through its whole update, posts included, so a query made
  // meanwhile waits for the new words.
  std::lock_guard lock(m_terminalStateLock);
  return m_terminalState[interfaceNumber - 1];
}

std::uint32_t CUsbControlThread::GetTerminalStateWord4() const {
  std::lock_guard lock(m_terminalStateLock);
  return m_terminalState[4];
}

std::uint32_t CUsbControlThread::GetTerminalStateWord5() const {
  std::lock_guard lock(m_terminalStateLock);
  return m_terminalState[5];
}

}  // namespace usb
