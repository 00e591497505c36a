// ui/window/carrier_detector.h - The carrier table: while carrier detection is on, the time of the last
// carrier report of each radio channel, kept by channel address. A 10 ms scan on the timer service's
// thread declares a carrier lost when no report came for the hold time plus 300 ms, and reports the loss
// once: SQUELCH_OFF to the link thread, and CARRIER_LOST (a channel of this terminal) or
// REMOTE_CARRIER_LOST (any other) to the main window, whose handlers then change the buttons on their
// own thread. The scan never touches a widget.
//
// Touch and Contains run on the user-interface thread; one lock serialises them with the scan.
#pragma once

#include "foundation/queue.h"
#include "platform/timer_service.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ui {

class CarrierDetector {
 public:
  /// The margin the scan adds to the hold time.
  static constexpr int kMarginMs = 300;
  static constexpr auto kScanPeriod = std::chrono::milliseconds(10);

  CarrierDetector(platform::TimerService& timers, foundation::Queue& dialogQueue, foundation::Queue& linkQueue);
  ~CarrierDetector();

  /// Starts the periodic scan.
  void Start();
  /// The hold time in milliseconds that the scan applies (the endpoint's setting, 0 until it is given).
  void SetHoldTime(int milliseconds) { m_holdMs.store(milliseconds); }
  int HoldTime() const { return m_holdMs.load(); }
  /// Stores the present time for `address`, adding it when absent; true.
  bool Touch(const std::string& address);
  bool Contains(const std::string& address) const;
  /// One scan at the clock's present time: every entry older than the hold time plus the margin goes, in
  /// key order, each with its two reports.
  void Expire();

 private:
  std::int64_t nowMicroseconds() const;
  void reportLost(const std::string& address);

  platform::TimerService& m_timers;
  foundation::Queue& m_dialogQueue;
  foundation::Queue& m_linkQueue;
  std::atomic<int> m_holdMs{0};
  mutable std::mutex m_mutex;  // the table
  std::map<std::string, std::int64_t> m_table;
  std::unique_ptr<platform::Timer> m_timer;
};

}  // namespace ui
