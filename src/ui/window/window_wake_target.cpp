#include "ui/window/window_wake_target.h"

#include <QCoreApplication>
#include <QEvent>

namespace ui {

namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

WindowWakeTarget::WindowWakeTarget(std::function<void()> drain, QObject* parent)
    : QObject(parent), m_drain(std::move(drain)) {}

bool WindowWakeTarget::postMessage(const platform::ThreadMessage&) {
  if (!m_pending.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
  return true;
}

bool WindowWakeTarget::event(QEvent* event) {
  if (event->type() != kWakeEvent) return QObject::event(event);
  // Cleared before the drain: a record queued during it brings a new event.
  m_pending = false;
  m_drain();
  return true;
}

}  // namespace ui
