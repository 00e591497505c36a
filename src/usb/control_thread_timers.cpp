/*
 * Computes transfer rates for a statistics record and produces the steps and texts of the carrier
 * test. The rates rest on baselines that the caller must keep from one tick to the next, while the
 * test's step lives in one atomic counter that several threads can advance.
 */
#include "usb/control_thread_timers.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace usb {

namespace {

std::atomic<int> g_carrierStep{0};

// Truncated towards zero and kept within the field.
std::uint32_t Rate(double value) {
  // Converting a double outside the target's range is undefined, so such values are settled before
  // the cast.
  if (!std::isfinite(value) || value <= 0)
    return 0;
  return value >= std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(value);
}

}  // namespace

void UpdateStatisticRates(foundation::USB_STATISTIC_MSG& record, StatisticBaselines& baselines,
                          double elapsedSeconds, double totalSeconds) {
  record.tickInterval = Rate(elapsedSeconds * 1000);
  // The three arrays and the baselines share one order. A count of 3000 with a baseline of 1000
  // gives a current rate of 4000 after 0.5 s, and an average of 300 over 10 s in total.
  const std::uint64_t counts[4] = {record.bytesReceived, record.bytesSent, record.audioBytesReceived,
                                   record.audioBytesSent};
  std::uint32_t* current[4] = {&record.receiveRate, &record.sendRate, &record.audioReceiveRate,
                               &record.audioSendRate};
  std::uint32_t* average[4] = {&record.averageReceiveRate, &record.averageSendRate, &record.averageAudioReceiveRate,
                               &record.averageAudioSendRate};
  for (int i = 0; i < 4; ++i) {
    // A tick without elapsed time gives no rate rather than a division by zero.
    *current[i] = elapsedSeconds > 0 ? Rate(static_cast<double>(counts[i] - baselines.counts[i]) / elapsedSeconds) : 0;
    *average[i] = totalSeconds > 0 ? Rate(static_cast<double>(counts[i]) / totalSeconds) : 0;
    baselines.counts[i] = counts[i];
  }
}

std::string CarrierStatusText(int step) {
  std::string states = "3,3,3,3,3,3";
  for (int line = 0; line < 6; ++line) {
    const int first = 11 + 20 * line;
    if (step >= first && step < first + 10)
      states[static_cast<std::size_t>(2 * line)] = '0';
  }
  return "#Stat#" + states + "*";
}

int NextCarrierStep() {
  int step = g_carrierStep.load();
  int next = 0;
  do {
    // A failed exchange reloads `step`, so `next` must be worked out again inside the loop. From
    // 120 the counter goes to 0 and the call returns 121.
    next = step + 1 > 120 ? 0 : step + 1;
  } while (!g_carrierStep.compare_exchange_weak(step, next));
  return step + 1;
}

std::string CarrierBusyText(int channel) {
  return fmt::format("# BUSY_from #{:02d}  *", channel);
}

std::string CarrierFreeText(int channel) {
  return fmt::format("# FREE_from #{:02d}  *", channel);
}

}  // namespace usb
