// engine/link_timers.cpp - The engine's fixed timers, counted by runs, and its one-shot timers.
#include "engine/link_timers.h"

namespace engine {

CLinkTimer::CLinkTimer(platform::TimerService& service, LinkTimerNotifier notifier, PostExpiry post)
    : m_service(service), m_notifier(notifier), m_post(std::move(post)) {}

platform::Timer& CLinkTimer::beginRun() {
  // The previous run's timer is released first; its release waits for a notifier in flight, so nothing
  // posts the old run once the new one begins.
  m_timer.reset();
  const std::uint32_t run = ++m_run;
  m_timer = std::make_unique<platform::Timer>(
      m_service, [post = m_post, notifier = m_notifier, run](platform::Timer&) { post(notifier, run); });
  return *m_timer;
}

void CLinkTimer::startOnce(platform::Clock::duration after) { beginRun().startOnce(after); }

void CLinkTimer::startPeriodic(platform::Clock::duration period) { beginRun().startPeriodic(period); }

void CLinkTimer::stop() {
  ++m_run;
  if (m_timer) m_timer->stop();
}

bool CLinkTimer::isRunning() const { return m_timer && m_timer->isRunning(); }

CMyTimer::CMyTimer(LinkTimerNotifier notifier, std::string name) : m_notifier(notifier), m_name(std::move(name)) {}

void CMyTimer::Start(platform::TimerService& service, platform::Clock::duration after,
                     platform::Timer::Notifier onExpiry) {
  m_timer = std::make_unique<platform::Timer>(service, std::move(onExpiry));
  m_timer->startOnce(after);
}

void CMyTimer::Stop() {
  if (m_timer) m_timer->stop();
}

}  // namespace engine
