// h323stack/signal_tap.h - Receives a copy of every TCP byte the stack's signalling and H.245 channels
// send and receive, with the two ends of the connection (for capture files).
#pragma once

#include "platform/tcp_socket.h"

#include <cstdint>
#include <span>

namespace h323 {

class SignalTap {
public:
  virtual ~SignalTap() = default;
  /// Called on the sending or receiving call's thread; implementations lock what they share.
  virtual void onTcpData(const platform::SocketAddress& from, const platform::SocketAddress& to,
                         std::span<const uint8_t> bytes) = 0;
};

}  // namespace h323
