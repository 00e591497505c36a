// Test helpers that let a test move an endpoint's RAS clock only while the endpoint waits on time and
// nothing is in flight: a manual clock that knows when it is waited on, and the RAS datagrams between one
// endpoint and a test gatekeeper, counted by the endpoint's tap.
#pragma once

#include "test_gatekeeper.h"

#include "h323stack/ras_channel.h"
#include "platform/clock.h"
#include "support/wait_until.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace h323::test {

/// A ManualClock that tells whether a waiter has asked it for a deadline (a ClockCondition does, each time
/// before it waits) since it was last moved.
class WaitedClock final : public platform::Clock {
public:
  time_point now() const override { return m_clock.now(); }
  time_point wakeAt(time_point t) const override {
    m_awaited = true;
    return m_clock.wakeAt(t);
  }
  std::uint64_t addListener(Listener listener) override { return m_clock.addListener(std::move(listener)); }
  void removeListener(std::uint64_t key) override { m_clock.removeListener(key); }

  bool awaited() const { return m_awaited; }
  void advance(duration d) {
    m_awaited = false;
    m_clock.advance(d);
  }

private:
  platform::ManualClock m_clock;
  mutable std::atomic<bool> m_awaited{false};
};

class RasTraffic {
public:
  /// Counts the datagrams of an endpoint with `gatekeeper`; `next` (a capture's tap, say) sees them too.
  explicit RasTraffic(TestGatekeeper& gatekeeper, RasChannel::Tap next = {})
      : m_gatekeeper(gatekeeper), m_address(gatekeeper.address()), m_next(std::move(next)) {}

  /// The tap to give the endpoint (SetRasTap).
  RasChannel::Tap tap() {
    return [this](const platform::SocketAddress& from, const platform::SocketAddress& to,
                  std::span<const uint8_t> datagram) {
      if (to == m_address) {
        {
          std::lock_guard guard(m_mutex);
          m_endpoint = from;
        }
        ++m_toGatekeeper;
      } else if (from == m_address) {
        ++m_fromGatekeeper;
      }
      if (m_next) m_next(from, to, datagram);
    };
  }

  /// Waits until the gatekeeper has handled every datagram the endpoint sent it and the endpoint's reading
  /// thread has handled every answer: the gatekeeper then sends one more datagram (an information request,
  /// which the endpoint answers or, while it has no gatekeeper, drops), and the tap sees it on that thread
  /// only after it has dealt with all read before. Gives up, true, once `over` holds (the endpoint's work is
  /// done and its channel may be closed); false when the wait took too long.
  bool settled(const std::function<bool()>& over) {
    // Read in this order: the answers to every datagram handled are counted by sent() before handled() is.
    const auto answered = [&] {
      const size_t toGatekeeper = m_toGatekeeper;
      if (m_gatekeeper.handled() < toGatekeeper) return false;
      const size_t answers = m_gatekeeper.sent();
      return m_fromGatekeeper >= answers;
    };
    if (!testsupport::waitUntil([&] { return over() || answered(); })) return false;
    std::optional<platform::SocketAddress> endpoint;
    {
      std::lock_guard guard(m_mutex);
      endpoint = m_endpoint;
    }
    if (over() || !endpoint) return true;  // nothing sent yet: nothing in flight
    m_gatekeeper.sendRequest(*endpoint, "infoRequest", [](AsnValue&) {});
    const size_t sent = m_gatekeeper.sent();
    return testsupport::waitUntil([&] { return over() || m_fromGatekeeper >= sent; });
  }

private:
  TestGatekeeper& m_gatekeeper;
  const platform::SocketAddress m_address;
  RasChannel::Tap m_next;
  std::mutex m_mutex;
  std::optional<platform::SocketAddress> m_endpoint;  ///< the endpoint's RAS address, once it sent
  std::atomic<size_t> m_toGatekeeper{0};
  std::atomic<size_t> m_fromGatekeeper{0};
};

}  // namespace h323::test
