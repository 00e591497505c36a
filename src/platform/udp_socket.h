// platform/udp_socket.h - An IPv4 UDP socket: bind, send to an address, receive with a time-out.
#pragma once

#include "platform/socket_address.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

class UdpSocket {
public:
  UdpSocket() = default;

  /// Opens a socket bound to `local` (port 0 picks a free port). False and a reason on failure.
  bool open(const SocketAddress& local, std::string& error);
  void close() { m_fd.reset(); }
  bool isOpen() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }

  SocketAddress localEndpoint() const;
  /// IP type-of-service byte for outgoing packets; false when the system refuses it.
  bool setTypeOfService(int tos);
  bool setBroadcast(bool on);

  /// Sends one datagram; false on any error (the reason is in errno).
  bool sendTo(std::span<const std::byte> data, const SocketAddress& to);
  /// Waits up to `timeout` for one datagram. Returns its size, 0 on time-out, -1 on error or a closed
  /// socket. Datagrams longer than `buffer` are cut and reported with their cut size.
  long receiveFrom(std::span<std::byte> buffer, SocketAddress& from, std::chrono::milliseconds timeout);

private:
  UniqueFd m_fd;
};

}  // namespace platform
