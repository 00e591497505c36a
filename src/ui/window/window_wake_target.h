// ui/window/window_wake_target.h - A queue's window target on the Qt side: a wake-up posted from any thread
// becomes one event in the GUI event loop, where the owner drains its queue. Wake-ups that arrive while
// one is pending are folded into it, since one drain empties the whole queue.
#pragma once

#include "platform/window_target.h"

#include <QObject>

#include <atomic>
#include <functional>

namespace ui {

class WindowWakeTarget final : public QObject, public platform::WindowTarget {
public:
  /// `drain` runs on the thread of `this` (the GUI thread) once per folded wake-up.
  explicit WindowWakeTarget(std::function<void()> drain, QObject* parent = nullptr);

  bool postMessage(const platform::ThreadMessage& msg) override;

protected:
  bool event(QEvent* event) override;

private:
  std::function<void()> m_drain;
  std::atomic<bool> m_pending{false};
};

}  // namespace ui
