// ui/panel/blink_clock.h - The one 10 ms tick of the user-interface thread that drives every blinking
// button and tab and the panels' default-page time-outs.
//
// Each tick reads the millisecond tick count from the clock it was given and tells its subscribers the
// count and which blink rates are due: a rate is due when more than its period has passed since it was
// last due (unsigned 32-bit arithmetic, so the wrap of the count does no harm). Tests give it a
// ManualClock and call tick() themselves. User-interface thread only.
#pragma once

#include "platform/clock.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>

namespace ui {

/// The tick count of a clock: its milliseconds, truncated to 32 bits as the system tick count is.
std::uint32_t TickCount(const platform::Clock& clock);

class BlinkClock final : public QObject {
public:
  /// Gets the tick count and the blink bits (2, 4, 8) due on this tick; zero bits on most ticks.
  using Subscriber = std::function<void(std::uint32_t now, std::uint32_t dueBits)>;

  explicit BlinkClock(const platform::Clock& clock, QObject* parent = nullptr);

  /// Starts the 10 ms timer. Tests leave it stopped and call tick().
  void start();
  void tick();
  std::uint32_t now() const { return TickCount(m_clock); }

  /// Returns a key for unsubscribe. A subscriber may unsubscribe itself or others during a tick.
  int subscribe(Subscriber subscriber);
  void unsubscribe(int key);

  /// The process's running blink clock over the steady clock, made on first use.
  static BlinkClock& shared();

private:
  const platform::Clock& m_clock;
  QTimer m_timer;
  std::uint32_t m_last500 = 0;
  std::uint32_t m_last250 = 0;
  std::uint32_t m_last125 = 0;
  int m_nextKey = 1;
  std::map<int, Subscriber> m_subscribers;
};

}  // namespace ui
