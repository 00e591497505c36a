// usb/usb_control_thread.h - The thread of one control device (push-to-talk and pedal unit, loudspeaker-line
// terminal, radio-control unit, line-control unit).
//
// It reads the device's bytes as frames or as the older text messages, turns what the device reports into
// records for the link thread and the device monitor, sends the link thread's channel commands and the
// stations' levels in the form of the current mode, and keeps the device's last line and terminal state
// words for the monitor's queries. Everything but the state queries runs on the thread itself; the timer
// notifiers only post to it or flag work for it.
#pragma once

#include "foundation/my_thread.h"
#include "foundation/records.h"
#include "usb/control_text.h"
#include "usb/control_thread_timers.h"
#include "usb/delayed_queue.h"
#include "usb/usb_device.h"
#include "usb/usb_message.h"
#include "usb/usb_queue_ex.h"
#include "usb/wake_fd.h"

#include "platform/timer_service.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace usb {

/// Product ids of the control devices.
inline constexpr std::uint32_t kPttPedalUnit = 0x8003;
inline constexpr std::uint32_t kGgsTerminal = 0x800A;
inline constexpr std::uint32_t kRadioControlUnit = 0x800B;
inline constexpr std::uint32_t kLineControlUnit = 0x800C;

/// Channel commands to a control device (the event field of INTERFACE_CHANNEL_MSG).
inline constexpr std::uint32_t kCommandPress = 3;
inline constexpr std::uint32_t kCommandRelease = 4;

/// A line or terminal state word is good when its two low bits are not both clear.
constexpr bool IsGoodStateWord(std::uint16_t word) { return (word & 3) != 0; }

/// What a control thread reaches outside itself.
struct ControlThreadLinks {
  foundation::Queue* monitorQueue = nullptr;
  foundation::Queue* linkQueue = nullptr;
  /// The main window's queue, for the information texts of test mode; may be null.
  foundation::Queue* infoQueue = nullptr;
  /// The service that runs the thread's timers; null for the process's own.
  platform::TimerService* timers = nullptr;
  /// Whether the link thread exists; terminal states are dropped until it does. Null counts as existing.
  std::function<bool()> isLinkThreadReady;
};

class CUsbControlThread : public foundation::CMyThread {
public:
  /// Works the opened device, which the monitor also keeps in its list. Created suspended: the monitor sets the priority and resumes it.
  CUsbControlThread(std::shared_ptr<CUsbDevice> device, ControlThreadLinks links);
  /// A thread without a device: it has nothing to read or send and ends at its first quiet wait, reporting
  /// the detach like a thread whose device went away.
  explicit CUsbControlThread(ControlThreadLinks links);
  ~CUsbControlThread() override;

  // State queries, from any thread: the last LINE_STATE and GGS_TERM_STATE words, 0xFFFF before the first.
  // A line outside 1..8 or an interface outside 1..4 answers 0.
  std::uint32_t GetLineState(int line) const;
  std::uint32_t GetLineStateWord8() const;
  std::uint32_t GetLineStateWord9() const;
  std::uint32_t GetLineStateWord10() const;
  std::uint32_t GetTerminalState(int interfaceNumber) const;
  std::uint32_t GetTerminalStateWord4() const;
  std::uint32_t GetTerminalStateWord5() const;

  const std::string& GetDeviceName() const { return m_name; }
  /// True while the device answers; false for a thread without a device.
  bool IsDeviceAlive() const { return m_device && !m_device->IsDead(); }
  std::uint32_t GetProductId() const { return m_productId; }
  /// True while the device sends frames; the thread starts in text mode.
  bool IsBinaryMode() const { return m_binaryMode.load(); }

  /// Delays of the thread's timers and limits of its receive path.
  static constexpr std::chrono::milliseconds kInitDelay{2000};
  static constexpr std::chrono::milliseconds kVoterInitDelay{500};
  static constexpr std::chrono::milliseconds kStatisticPeriod{1000};
  static constexpr std::chrono::milliseconds kCarrierTestPeriod{1000};
  static constexpr std::chrono::milliseconds kDebounce{100};
  static constexpr std::chrono::milliseconds kDelayedQueueDelay{500};
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  static constexpr int kMaxFruitlessDecodes = 100;
  static constexpr std::size_t kMaxRead = 65536;

protected:
  int Main() override;
  bool InitInstance() override;
  int ExitInstance() override;

private:
  static constexpr int kChannels = 32;

  CUsbControlThread(std::shared_ptr<CUsbDevice> device, ControlThreadLinks links, std::string receiveQueueName);

  // Thread loop and records (usb_control_thread.cpp).
  void ProcessMessages();
  /// False when a channel command was not sent; the pump then stops for this pass.
  bool HandleRecord(foundation::LINK_MSG& record);
  void OnSecond();
  void OnInitDelay();
  bool SendChannelCommand(const foundation::INTERFACE_CHANNEL_MSG& command);
  void NoteChannelCommand(const foundation::INTERFACE_CHANNEL_MSG& command, bool press);
  bool ReadFrames(std::size_t waiting);
  void ProcessMsg(const CUsbMessage& frame);

  // Device output, serialised by the write lock (usb_control_output.cpp).
  using FrameBuilder = std::function<bool(CUsbMessage&, USB_SEQUENCE_COUNTERS&)>;
  bool WriteFrame(const FrameBuilder& build);
  bool WriteText(const std::string& text);

  // Radio-control and terminal payloads (usb_control_payloads.cpp).
  void OnRadioControlFrame(const CUsbMessage& frame);
  void OnLineState(const CUsbMessage& frame);
  void OnLineKey(std::uint16_t line, bool group2, bool press);
  void OnDeviceInfo(const CUsbMessage& frame);
  void OnGgsTermState(const CUsbMessage& frame);
  bool OnStationVolume(const foundation::RADIOSTATION_VOLUME_MSG& record);
  void ApplyStationSettings(const std::string& station);
  void ApplyAllStationSettings();
  bool SetStationLevel(int channel, double level);
  void OnStationVoting(const foundation::BSS_COMMAND_MSG& record);
  bool SendLineFlags();
  /// Posts the terminal-state reports of one interface's numbers as GGS_LINE_STATE.
  void PostNodeStates(int interfaceNumber, std::uint8_t state, const char* caller);

  // Text protocol (usb_control_text_events.cpp).
  bool ReadText(std::size_t waiting);
  bool ProcessMsgEx(const std::string& message);
  bool OnTerminalStateText(const std::string& message);
  bool SendTextCommand(const foundation::INTERFACE_CHANNEL_MSG& command);
  bool PostDebounced(std::uint32_t code, const foundation::INTERFACE_CHANNEL_MSG& event, bool busy);

  // Statistics and carrier-test timers (usb_control_timers.cpp).
  void StartStatistics();
  void OnStatisticTimer();
  void OnCarrierTestStart(const foundation::INTERFACE_CHANNEL_MSG& record);
  void OnLineFree(const foundation::INTERFACE_CHANNEL_MSG& record);
  void StartCarrierTest(std::uint32_t intervalMs);
  void OnCarrierDetectGeneratorTimer();

  void PostLink(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);
  /// Posts a state record to the link thread as `up` when the word is good, else as `down` with a beep.
  template <class StateRecord>
  void PostStateWord(std::uint16_t word, std::uint32_t up, std::uint32_t down, const StateRecord& record) {
    PostLink(IsGoodStateWord(word) ? up : down, sizeof record, &record);
    if (!IsGoodStateWord(word)) Beep(1000, 25);
  }
  void PostMonitor(std::uint32_t code, std::uint32_t size, const void* data);
  void PostAddress(std::uint32_t code);
  void PostOwnCommand(std::uint32_t command, int channel);
  bool IsLinkThreadReady() const;
  bool IsPressed(int channel) const;
  void Beep(int hertz, int milliseconds) const;
  void PostInfoText(bool press, int channel, std::string_view device) const;

  // Identity: fixed at construction.
  std::shared_ptr<CUsbDevice> m_device;
  const std::string m_name;
  const std::uint32_t m_productId;
  ControlThreadLinks m_links;
  platform::TimerService& m_timers;
  // Addresses held for half a second, scanned on the timer thread.
  CDelayedQueue m_delayedQueue;

  // State words, read by the monitor's queries on other threads.
  mutable std::recursive_mutex m_lineStateLock;
  std::array<std::uint16_t, kUsbLineStateWords> m_lineState;
  mutable std::recursive_mutex m_terminalStateLock;
  std::array<std::uint16_t, kUsbGgsStateWords> m_terminalState;

  // The thread's own state.
  std::array<std::uint32_t, 8> m_lineKeys{};
  std::array<std::uint32_t, 8> m_group2LineKeys{};
  std::array<std::uint32_t, 8> m_voting{};
  std::array<std::uint32_t, kChannels> m_pressed{};
  std::atomic<int> m_binaryMode{0};
  int m_fruitlessDecodes = 0;
  std::uint64_t m_receivedSkipped = 0;
  USB_SEQUENCE_COUNTERS m_receivedCounters;
  CUsbQueueEx m_receiveQueue;
  ControlTextAssembler m_text;
  std::vector<std::uint8_t> m_readBuffer;
  std::atomic<bool> m_initDelayDue{false};

  // Device output and its counters; the timer thread's work reaches the device only through the thread,
  // but the lock keeps one frame or text whole on the wire whoever writes.
  std::mutex m_writeLock;
  USB_SEQUENCE_COUNTERS m_sentCounters;

  // Traffic counts of the statistics record.
  mutable std::mutex m_statisticsLock;
  foundation::USB_STATISTIC_MSG m_statistics{};
  StatisticBaselines m_statisticBaselines;                 // under the statistics lock
  platform::Clock::time_point m_statisticStart{};           // under the statistics lock
  platform::Clock::time_point m_lastStatisticTick{};        // under the statistics lock

  // Carrier-test generator: set and run on the thread; its timer only counts the ticks due.
  int m_generatorChannel = kCarrierStatusSequence;
  std::atomic<int> m_generatorTicksDue{0};

  WakeFd m_wake;
  std::array<std::unique_ptr<platform::Timer>, kChannels> m_busyDebounce;
  std::array<std::unique_ptr<platform::Timer>, kChannels> m_freeDebounce;
  std::unique_ptr<platform::Timer> m_initDelayTimer;
  std::unique_ptr<platform::Timer> m_voterInitTimer;
  std::unique_ptr<platform::Timer> m_statisticTimer;
  std::unique_ptr<platform::Timer> m_generatorTimer;
};

}  // namespace usb
