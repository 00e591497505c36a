// Test generators on a manual clock with a scripted random source; the records they post are read back
// from their queues.
#pragma once

#include "foundation/device_records.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "platform/clock.h"
#include "platform/random_source.h"
#include "platform/timer_service.h"
#include "support/posted_records.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ui::testing {

/// Gives the numbers it was told, in order, then 0.
class ScriptedRandom final : public platform::RandomSource {
public:
  void Push(std::initializer_list<std::uint32_t> numbers) {
    std::lock_guard lock(m_mutex);
    m_numbers.insert(m_numbers.end(), numbers);
  }
  std::uint32_t Number() override {
    std::lock_guard lock(m_mutex);
    if (m_numbers.empty()) return 0;
    const std::uint32_t number = m_numbers.front();
    m_numbers.pop_front();
    return number;
  }

private:
  std::mutex m_mutex;
  std::deque<std::uint32_t> m_numbers;
};

struct Posted {
  std::uint32_t code;
  std::string text;  // the address of an ADDRESS_MSG, else the data up to its first zero byte
  bool operator==(const Posted&) const = default;
};

inline void PrintTo(const Posted& p, std::ostream* out) { *out << "{0x" << std::hex << p.code << std::dec << " " << p.text << "}"; }

/// The records posted to `queue` since the last call; `skip` leaves one code out.
inline std::vector<Posted> Drain(foundation::Queue& queue, std::uint32_t skip = 0) {
  std::vector<Posted> records;
  for (testsupport::PostedRecord& record : testsupport::drainPosted(queue, skip))
    records.push_back({record.code, std::move(record.text)});
  return records;
}

class GeneratorFixture : public ::testing::Test {
protected:
  /// Moves the clock on and waits until every timer due has run.
  void advance(std::chrono::milliseconds d) {
    clock.advance(d);
    timers.settle();
  }

  platform::ManualClock clock;
  platform::TimerService timers{clock};
  ScriptedRandom random;
};

}  // namespace ui::testing
