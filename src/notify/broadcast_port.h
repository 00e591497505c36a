// notify/broadcast_port.h - What the notify thread needs of its broadcast socket. CBroadcastSock is the
// real one; tests put terminals on an in-memory broadcast bus through the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace notify {

class BroadcastPort {
public:
  virtual ~BroadcastPort() = default;

  /// True once the socket is closed (never opened, or closed by a failure).
  virtual bool IsInvalid() const = 0;
  /// A descriptor that polls readable while datagrams wait; -1 when the socket is closed.
  virtual int GetEventHandle() const = 0;
  /// Receives one datagram of at most `length` bytes; `length` becomes the size received (0 when none
  /// waits) and `source` the sender's IPv4 address in network byte order. False (socket closed) on error.
  virtual bool ReceiveFrom(void* buffer, int& length, std::uint32_t& source) = 0;
  /// Sends `length` bytes in one datagram to the broadcast address on the bound port; false (socket
  /// closed) unless every byte went out.
  virtual bool SendBroadcast(const void* data, int length) = 0;
};

/// Creates the notify thread's bound broadcast socket; nullptr or a closed port when that fails.
using BroadcastPortFactory = std::function<std::unique_ptr<BroadcastPort>()>;

}  // namespace notify
