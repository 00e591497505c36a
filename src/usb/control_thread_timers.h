// usb/control_thread_timers.h - The arithmetic behind a control thread's statistics and carrier-test timers.
#pragma once

#include "foundation/device_records.h"

#include <array>
#include <cstdint>
#include <string>

namespace usb {

/// The counts of the previous statistics tick, from which the current rates are taken.
struct StatisticBaselines {
  std::array<std::uint64_t, 4> counts{};
};

/// Fills the record's tick interval and the current and average rate of its four counts. `elapsedSeconds`
/// is the time since the previous tick, `totalSeconds` the time since the averages started.
void UpdateStatisticRates(foundation::USB_STATISTIC_MSG& record, StatisticBaselines& baselines,
                          double elapsedSeconds, double totalSeconds);

/// The status text of step `n` of the carrier test's cycle (1..120; beyond 120 all lines are good): every
/// 20 steps one of the six lines fails for ten steps.
std::string CarrierStatusText(int step);

/// Advances the process-wide step counter shared by all control threads and returns the step to send:
/// 1..120, then the counter starts over (step 121 answers with all lines good).
int NextCarrierStep();

/// The texts of a busy (or free) report of one channel.
std::string CarrierBusyText(int channel);
std::string CarrierFreeText(int channel);

/// The channels that channel value 255 stands for.
constexpr std::array<int, 6> kCarrierTestChannels{1, 3, 5, 6, 8, 10};
constexpr int kCarrierAllChannels = 255;
constexpr int kCarrierStatusSequence = 256;

}  // namespace usb
