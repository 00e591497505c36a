// ui/dialogs/carrier_detect_generator_thread.h - CCarrierDetectGeneratorThread, the test generator that
// stands in for a control device on this host: at a fixed interval it produces the text lines such a device
// sends, interprets them as the terminal interprets a control device's lines and posts the resulting events.
//
// The device name decides what it plays: a "radio control" unit (channel busy reports, each channel at most
// once a second), a "ggs control" line unit (line events, and on channel 256 a cycle of terminal states) or
// a "ptt pedal". Channel 255 stands for the channels of the first radio-control group. The steps run on the
// timer service's thread, the first one on the creating thread; results leave only as queued records.
#pragma once

#include "foundation/device_records.h"
#include "foundation/my_thread.h"
#include "platform/timer_service.h"
#include "usb/control_text.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// What the generator reaches besides its three queues.
struct CarrierGeneratorLinks {
  platform::TimerService& timers;
  /// The main window's queue for the information texts; may be null.
  foundation::Queue* infoQueue = nullptr;
  /// Whether the link thread exists; empty counts as existing.
  std::function<bool()> isLinkThreadReady;
  /// The subscriber numbers of a line interface's four channels; empty: the number plan's.
  std::function<std::vector<std::string>(const std::string& device, int lineIndex)> lineNumbers;
};

class CCarrierDetectGeneratorThread final : public foundation::CMyThread {
public:
  static constexpr int kFirstGroupChannels = 255;
  static constexpr int kTerminalStateCycle = 256;
  /// A channel reported busy (or free) is not reported so again within this time.
  static constexpr std::chrono::milliseconds kGuardTime{1000};
  static constexpr int kGuardCount = 32;
  static constexpr std::uint16_t kUnknownWord = 0xFFFF;

  /// `address` is the imitated channel: the channel number, "*" and the device name. An address that does
  /// not parse gives a generator that stays silent. The queues must outlive the generator.
  CCarrierDetectGeneratorThread(const std::string& address, int intervalMs, foundation::Queue* eventQueue,
                                foundation::Queue* monitorQueue, foundation::Queue* stateQueue,
                                CarrierGeneratorLinks links);
  /// Frees the channels the generator reported busy.
  ~CCarrierDetectGeneratorThread() override;

  /// Interprets one control-device line; false only when a state line is ignored.
  bool HandleLine(const std::string& line);
  /// The event of a line as a control device's text gives it (`usb::ControlEvent`), except that any "STAT"
  /// marks a state line: "Break from", "FREE_from", "BUSY_from", "Call from", "STAT", tested in this order.
  static std::uint32_t GetLineEvent(std::string_view line);
  /// The line a terminal-state step produces (steps 1 to 121).
  static std::string StateLineOfStep(int step);

  bool IsGenerating() const { return m_timer != nullptr; }

private:
  void OnCallTimer();
  /// The channels whose busy lines the steps produce; the destructor frees the same ones.
  std::vector<int> imitatedChannels() const;
  void handleRadioControl(std::uint32_t event, const foundation::INTERFACE_CHANNEL_MSG& record);
  void handleGgsControl(std::uint32_t event, const foundation::INTERFACE_CHANNEL_MSG& record);
  void handlePttPedal(std::uint32_t event);
  bool handleStateLine(const std::string& line);
  void beep() const;

  const std::chrono::milliseconds m_interval;
  const std::string m_address;
  std::string m_device;
  int m_channel = 0;
  foundation::Queue* const m_eventQueue;
  foundation::Queue* const m_monitorQueue;
  foundation::Queue* const m_stateQueue;
  CarrierGeneratorLinks m_links;
  std::array<std::unique_ptr<platform::Timer>, kGuardCount> m_busyGuards;
  std::array<std::unique_ptr<platform::Timer>, kGuardCount> m_freeGuards;

  std::mutex m_stateLock;  // the state lines and the remembered words
  // Interfaces 1 to 4, then the common words A and B. Unknown at first, so the first state line reports all.
  std::array<std::uint16_t, 6> m_remembered;
  int m_stateStep = 0;  // the steps' own: the first on the creating thread, the rest on the timer's
  std::unique_ptr<platform::Timer> m_timer;  // last: its notifier uses the members above
};

}  // namespace ui
