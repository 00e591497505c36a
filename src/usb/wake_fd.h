// usb/wake_fd.h - A wake-up target that a thread can poll beside its device: each wake-up message makes an
// eventfd readable until the thread drains it.
#pragma once

#include "usb/fd_handle.h"

#include "platform/window_target.h"

namespace usb {

class WakeFd final : public platform::WindowTarget {
public:
  WakeFd();
  bool postMessage(const platform::ThreadMessage& msg) override;
  int fd() const { return m_fd.get(); }
  /// Clears the readiness; the messages themselves are taken from the thread's mailbox.
  void Drain();

private:
  FdHandle m_fd;
};

}  // namespace usb
