// ui/panel/blink_clock.cpp - The shared blink tick.
#include "ui/panel/blink_clock.h"

#include "ui/panel/blink_mode.h"

#include <QCoreApplication>

#include <chrono>
#include <vector>

namespace ui {

std::uint32_t TickCount(const platform::Clock& clock) {
  // The 32-bit count wraps after about 49.7 days, so callers may only compare counts by unsigned
  // subtraction, as tick() does.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(ms);
}

BlinkClock::BlinkClock(const platform::Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {
  m_timer.setInterval(10);
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void BlinkClock::start() { m_timer.start(); }

void BlinkClock::tick() {
  const std::uint32_t now = TickCount(m_clock);
  std::uint32_t due = 0;
  const auto check = [&](std::uint32_t& last, std::uint32_t period, std::uint32_t bit) {
    // More than the period must pass: with last at 1000 and period 125, a tick at 1125 is not due
    // but one at 1135 is, and last then becomes 1135, so lateness is not made up.
    if (now - last > period) {
      due |= bit;
      last = now;
    }
  };
  check(m_last500, 500, kBlink500);
  check(m_last250, 250, kBlink250);
  check(m_last125, 125, kBlink125);
  // The keys are gathered first because a subscriber may change the map while it runs. A key
  // erased meanwhile is skipped below, and one added waits for the next tick.
  std::vector<int> keys;
  for (const auto& [key, subscriber] : m_subscribers) keys.push_back(key);
  for (int key : keys) {
    const auto it = m_subscribers.find(key);
    if (it == m_subscribers.end()) continue;
    const Subscriber subscriber = it->second;  // a copy: the subscriber may unsubscribe itself
    subscriber(now, due);
  }
}

int BlinkClock::subscribe(Subscriber subscriber) {
  // Keys count upwards and are not reused after an unsubscribe, so an old key does not remove a
  // later subscriber.
  const int key = m_nextKey++;
  m_subscribers.emplace(key, std::move(subscriber));
  return key;
}

void BlinkClock::unsubscribe(int key) { m_subscribers.erase(key); }

BlinkClock& BlinkClock::shared() {
  // The initialiser runs once. The application object must exist by the first call, as it becomes
  // the parent.
  static BlinkClock* clock = [] {
    // Owned by the application object, so it goes with the event loop it serves.
    auto* made = new BlinkClock(platform::steadyClock(), QCoreApplication::instance());
    made->start();
    return made;
  }();
  return *clock;
}

}  // namespace ui
