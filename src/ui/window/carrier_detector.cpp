/*
 * Keeps the time of the last report for each channel address and turns a missing report into queue
 * messages. Start arms a periodic timer that runs Expire, Touch renews an entry, and an entry left
 * too long is erased and handed to reportLost. The map is used only under m_mutex, while the hold
 * time is an atomic that can change between scans.
 */
#include "ui/window/carrier_detector.h"

#include "foundation/channel_address.h"
#include "foundation/device_records.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/record_text.h"
#include "foundation/state_records.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace ui {

CarrierDetector::CarrierDetector(platform::TimerService& timers, foundation::Queue& dialogQueue,
                                 foundation::Queue& linkQueue)
    : m_timers(timers), m_dialogQueue(dialogQueue), m_linkQueue(linkQueue) {}

// The timer callback uses this object's lock and table, so the timer goes before them.
CarrierDetector::~CarrierDetector() { m_timer.reset(); }

void CarrierDetector::Start() {
  // A repeated Start keeps the existing timer and only starts its period again.
  if (!m_timer) m_timer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) { Expire(); });
  m_timer->startPeriodic(kScanPeriod);
}

std::int64_t CarrierDetector::nowMicroseconds() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(m_timers.clock().now().time_since_epoch()).count();
}

bool CarrierDetector::Touch(const std::string& address) {
  const std::int64_t now = nowMicroseconds();
  std::lock_guard lock(m_mutex);
  m_table[address] = now;
  return true;
}

bool CarrierDetector::Contains(const std::string& address) const {
  std::lock_guard lock(m_mutex);
  return m_table.count(address) != 0;
}

void CarrierDetector::Expire() {
  const std::int64_t now = nowMicroseconds();
  std::lock_guard lock(m_mutex);
  if (m_table.empty()) return;
  // A hold time of 500 ms gives a limit of 800: an entry 800 ms old stays, one of 801 ms goes.
  const std::int64_t limit = static_cast<std::int64_t>(m_holdMs.load()) + kMarginMs;
  for (auto it = m_table.begin(); it != m_table.end();) {
    // A Touch may store a later time while the scan waits for the lock; the signed difference is
    // then negative or zero and the entry stays.
    const std::int64_t elapsedMs = (now - it->second) / 1000;
    if (elapsedMs <= limit) {
      ++it;
      continue;
    }
    // Copied because erasing the entry destroys its key, which the report still needs.
    const std::string address = it->first;
    it = m_table.erase(it);
    reportLost(address);
  }
}

void CarrierDetector::reportLost(const std::string& address) {
  using foundation::RadioChannelGroups;
  foundation::RADIO_RECEIVE_MSG squelchOff{};
  foundation::copyText(squelchOff.szStationId, foundation::Radiostation_GetIdfOnControl(address));
  int channel = 0;
  std::string device;
  if (foundation::ParseLocalChannelAddress(address, channel, device)) {
    foundation::INTERFACE_CHANNEL_MSG lost{};
    lost.event = 2;
    lost.channel = static_cast<std::uint32_t>(channel);
    foundation::copyText(lost.szDevice, device);
    foundation::GetTimeStamp(&lost.stamp);
    m_dialogQueue.Post(foundation::CARRIER_LOST, sizeof lost, &lost);
    squelchOff.channelKind = RadioChannelGroups::IsLocalGroup1Address(address) ? 1 : 2;
  } else {
    // The size counts the terminating zero, so the receiver gets a complete C string.
    m_dialogQueue.Post(foundation::SQUELCH_OFF_SHOWN, static_cast<std::uint32_t>(address.size() + 1), address.c_str());
    squelchOff.channelKind = RadioChannelGroups::IsRemoteGroup1Address(address) ? 1 : 2;
  }
  m_linkQueue.Post(foundation::SQUELCH_OFF, sizeof squelchOff, &squelchOff);
  CTRACE(5, "Carrier lost: {}", address);
}

}  // namespace ui
