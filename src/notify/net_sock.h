// notify/net_sock.h - CNetSock, a small IPv4 socket wrapper with a bounded queue of unsent data, and
// CBroadcastSock, its UDP broadcast form on one port.
//
// A socket is open from construction until the first failing operation or Close; after that every
// operation fails at once and GetEventHandle gives -1. A closed object is not reopened: its owner makes a
// new one. Addresses are IPv4 values in network byte order. One thread uses an object; no lock.
#pragma once

#include "notify/broadcast_port.h"

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace notify {

class CNetSock {
public:
  static constexpr std::size_t kMaxPending = 100;

  /// Creates an AF_INET socket of `type` (SOCK_STREAM, SOCK_DGRAM); protocol -1 picks TCP for stream
  /// sockets and UDP for all others.
  explicit CNetSock(int type, int protocol = -1);
  /// Adopts a connected socket from accept and reads its peer address.
  explicit CNetSock(platform::UniqueFd accepted);
  virtual ~CNetSock() { Close(); }
  CNetSock(const CNetSock&) = delete;
  CNetSock& operator=(const CNetSock&) = delete;

  bool IsInvalid() const { return !m_fd.valid(); }

  /// Stream connect with 262144-byte buffers, 100 ms time-outs and keep-alive; succeeds only with a
  /// non-zero peer address afterwards.
  virtual bool Connect(std::uint32_t address, std::uint16_t port);
  /// A dotted address is used as it is; a name is resolved and its first address used.
  virtual bool Connect(const std::string& host, std::uint16_t port);
  /// Listens on any address with linger 5 s, 262144-byte buffers, 100 ms time-outs and keep-alive.
  bool Listen(std::uint16_t port);
  /// One pending connection as a new socket; nullptr when accept fails.
  std::unique_ptr<CNetSock> Accept();
  bool Bind(std::uint32_t address, std::uint16_t port);

  /// Bytes waiting to be read; -1 when the socket is closed or the query fails (which closes it).
  int GetReadableBytes();
  /// The poll events that are pending among those selected; false when the socket is closed.
  bool GetNetworkEvents(short& events);
  /// The descriptor to poll; -1 when the socket is closed.
  int GetEventHandle() const { return m_fd.valid() ? m_fd.get() : -1; }
  std::uint32_t UpdatePeerAddress();
  std::uint32_t PeerAddress() const { return m_peerAddress; }
  /// The bound port; 0 when unbound or closed.
  std::uint16_t LocalPort() const;
  std::size_t PendingCount() const { return m_pending.size(); }

  /// Closes the socket (when open) and drops every pending buffer.
  void Close();

  /// Reads until exactly `length` bytes are in `buffer`, using up one retry per short read and per
  /// 100 ms wait; on failure traces, sets `length` to 0 and closes.
  virtual bool Receive(void* buffer, int& length, int retries);
  /// Queues a copy of the data behind what is pending and sends from the queue oldest first, for at most
  /// `attempts` buffers. Refused when 100 buffers are pending. A failure closes the socket.
  virtual bool Send(const void* data, int length, int attempts);

protected:
  /// Fails: closes the socket and returns false.
  bool fail();
  bool setOption(int level, int name, int value);
  bool setTimeouts(int milliseconds);
  int fd() const { return m_fd.get(); }
  void selectEvents(short events) { m_selected = events; }

private:
  platform::UniqueFd m_fd;
  short m_selected = 0;
  std::uint32_t m_peerAddress = 0;
  std::deque<std::vector<std::byte>> m_pending;
};

class CBroadcastSock final : public CNetSock, public BroadcastPort {
public:
  /// A UDP socket whose broadcasts go to `broadcastAddress` (network byte order) on the bound port.
  explicit CBroadcastSock(std::uint32_t broadcastAddress = 0xFFFFFFFFu);

  /// Prepares for broadcast (32768-byte buffers, 1 ms time-outs, broadcast and address reuse on) and
  /// binds to the address and port.
  bool Connect(std::uint32_t address, std::uint16_t port) override;
  /// Only a dotted IPv4 text; anything else fails without a lookup.
  bool Connect(const std::string& host, std::uint16_t port) override;
  /// True only if both sizes were set; the socket stays open either way.
  bool SetBufferSizes(int receiveSize, int sendSize);

  bool IsInvalid() const override { return CNetSock::IsInvalid(); }
  int GetEventHandle() const override { return CNetSock::GetEventHandle(); }
  bool ReceiveFrom(void* buffer, int& length, std::uint32_t& source) override;
  bool SendBroadcast(const void* data, int length) override;
  bool SendBroadcast(const std::string& text) { return SendBroadcast(text.data(), static_cast<int>(text.size())); }

private:
  std::uint32_t m_broadcastAddress;
};

}  // namespace notify
