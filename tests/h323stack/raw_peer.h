// A far end made by hand for loopback tests: a TCP socket that reads and writes H.225.0 messages, so a test
// can send what a real endpoint would not (or what another implementation does differently).
#pragma once

#include "h323stack/pdu_fields.h"
#include "h323stack/signal_pdu.h"
#include "h323stack/tpkt.h"
#include "platform/tcp_socket.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace h323test {

class RawPeer {
public:
  /// Listens on a free loopback port; accept() takes the call that arrives there.
  RawPeer() {
    int error = 0;
    m_listener = platform::TcpListener::listen(*platform::SocketAddress::parse("127.0.0.1:0"), error);
    EXPECT_TRUE(m_listener.isOpen());
  }
  uint16_t port() const { return m_listener.localAddress()->port; }
  bool accept() { return testsupport::waitUntil([&] { return (m_socket = m_listener.accept()).isOpen(); }); }
  /// Connects to an endpoint's listener instead.
  bool connect(uint16_t port) {
    int error = 0;
    m_socket = platform::TcpSocket::connect(*platform::SocketAddress::parse("127.0.0.1:" + std::to_string(port)),
                                            std::chrono::seconds(2), error);
    return m_socket.isOpen();
  }

  /// The next message; nullopt when the connection closes first or nothing comes for a generous while.
  std::optional<h323::SignalPdu> read() {
    std::array<uint8_t, 4096> buffer;
    for (;;) {
      if (auto payload = m_stream.next()) {
        h323::SignalPdu pdu;
        std::string error;
        EXPECT_TRUE(h323::SignalPdu::decode(*payload, pdu, &error)) << error;
        return pdu;
      }
      m_lastRead = readWithin(buffer);
      if (m_lastRead <= 0) return std::nullopt;
      m_stream.feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(m_lastRead)));
    }
  }
  /// What the read that ended the last read() returned: 0 at an orderly end, -1 on a reset or time-out.
  ptrdiff_t lastRead() const { return m_lastRead; }

  /// Reads messages until one carries a tunnelled H.245 message for which `wanted` holds.
  std::optional<h323::Octets> readTunnelled(const std::function<bool(const h323::Octets&)>& wanted) {
    while (auto pdu = read())
      for (const h323::Octets& encoded : h323::tunnelledControl(*pdu))
        if (wanted(encoded)) return encoded;
    return std::nullopt;
  }
  /// Adds an H.245 message to what `pdu` tunnels.
  static void tunnel(h323::SignalPdu& pdu, const h323::Octets& encoded) {
    pdu.uuPdu().field("h245Tunnelling").setBoolean(true);
    pdu.uuPdu().field("h245Control").append().setOctets(encoded);
  }
  /// Reads until a message of `type` arrives.
  std::optional<h323::SignalPdu> readUntil(h323::Q931::MsgType type) {
    while (auto pdu = read())
      if (pdu->q931().type() == type) return pdu;
    return std::nullopt;
  }
  bool send(const h323::SignalPdu& pdu) {
    std::vector<uint8_t> message;
    std::string error;
    EXPECT_TRUE(pdu.encode(message, &error)) << error;
    return m_socket.writeAll(h323::tpktFrame(message));
  }
  /// A reply to `setup` of `type` that carries the call's identifier.
  static h323::SignalPdu reply(const h323::SignalPdu& setup, h323::Q931::MsgType type) {
    auto pdu = h323::SignalPdu::build(type, setup.q931().callReference(), true);
    if (const auto* id = setup.body("setup")->find("callIdentifier"))
      if (h323::AsnValue* body = &pdu.body(); body->type()->indexOf("callIdentifier") >= 0) body->field("callIdentifier") = *id;
    return pdu;
  }
  platform::TcpSocket& socket() { return m_socket; }

private:
  ptrdiff_t readWithin(std::span<uint8_t> buffer) {
    pollfd fd{m_socket.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 15'000) <= 0) return -1;
    return m_socket.readSome(buffer);
  }

  ptrdiff_t m_lastRead = 0;
  platform::TcpListener m_listener;
  platform::TcpSocket m_socket;
  h323::TpktReassembler m_stream;
};

}  // namespace h323test
