// An in-memory broadcast network for notify threads: every datagram sent reaches every open endpoint,
// the sender included, with the sender's address as its source. Tests can inject datagrams from any
// source, make the next send of an endpoint fail, and read the log of everything sent.
#pragma once

#include "notify/broadcast_port.h"
#include "notify/state_datagram.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace notify::testing {

class BroadcastBus {
public:
  struct Sent {
    std::uint32_t source;
    std::vector<std::byte> bytes;
    std::uint32_t type() const { return StateDatagram::fromReceived(bytes).type(); }
    StateDatagram datagram() const { return StateDatagram::fromReceived(bytes); }
  };

  class Endpoint final : public BroadcastPort {
  public:
    Endpoint(BroadcastBus& bus, std::uint32_t address)
        : m_bus(bus), m_address(address), m_event(::eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC)) {}
    ~Endpoint() override {
      m_bus.detach(this);
      ::close(m_event);
    }

    bool IsInvalid() const override {
      std::lock_guard lock(m_bus.m_mutex);
      return m_closed;
    }
    int GetEventHandle() const override { return IsInvalid() ? -1 : m_event; }
    bool ReceiveFrom(void* buffer, int& length, std::uint32_t& source) override {
      std::lock_guard lock(m_bus.m_mutex);
      if (m_closed) return false;
      if (m_inbox.empty()) {
        length = 0;
        return true;
      }
      const Sent datagram = std::move(m_inbox.front());
      m_inbox.pop_front();
      std::uint64_t one;
      [[maybe_unused]] const auto n = ::read(m_event, &one, sizeof one);
      length = std::min(length, static_cast<int>(datagram.bytes.size()));
      if (length > 0) std::memcpy(buffer, datagram.bytes.data(), static_cast<std::size_t>(length));
      source = datagram.source;
      return true;
    }
    bool SendBroadcast(const void* data, int length) override {
      const auto* bytes = static_cast<const std::byte*>(data);
      return m_bus.send(this, {m_address, std::vector<std::byte>(bytes, bytes + length)});
    }

  private:
    friend class BroadcastBus;
    void deliverLocked(const Sent& datagram) {
      m_inbox.push_back(datagram);
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto n = ::write(m_event, &one, sizeof one);
    }

    BroadcastBus& m_bus;
    std::uint32_t m_address;
    int m_event;
    bool m_closed = false;
    std::deque<Sent> m_inbox;
  };

  /// Opens an endpoint for a terminal at `address` (network byte order).
  std::unique_ptr<BroadcastPort> open(std::uint32_t address) {
    auto endpoint = std::make_unique<Endpoint>(*this, address);
    std::lock_guard lock(m_mutex);
    m_endpoints.push_back(endpoint.get());
    ++m_opened[address];
    return endpoint;
  }
  /// How many endpoints were opened for the address.
  int openedCount(std::uint32_t address) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_opened.find(address);
    return it == m_opened.end() ? 0 : it->second;
  }

  /// Delivers a datagram from any source to every endpoint.
  void inject(std::uint32_t source, std::span<const std::byte> bytes) {
    std::lock_guard lock(m_mutex);
    const Sent datagram{source, std::vector<std::byte>(bytes.begin(), bytes.end())};
    for (Endpoint* e : m_endpoints) e->deliverLocked(datagram);
  }
  void inject(std::uint32_t source, const StateDatagram& d) { inject(source, d.bytes()); }

  /// The next send from the address fails and closes its endpoint.
  void failNextSend(std::uint32_t address) {
    std::lock_guard lock(m_mutex);
    m_failNext.push_back(address);
  }
  /// Called at each send, before delivery, on the sending thread.
  void onSend(std::function<void(const Sent&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
  }

  std::vector<Sent> sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  std::vector<Sent> sentBy(std::uint32_t source) const {
    std::vector<Sent> out;
    for (auto& s : sent())
      if (s.source == source) out.push_back(s);
    return out;
  }
  void clearLog() {
    std::lock_guard lock(m_mutex);
    m_sent.clear();
  }

private:
  bool send(Endpoint* from, Sent datagram) {
    std::function<void(const Sent&)> observer;
    {
      std::lock_guard lock(m_mutex);
      if (from->m_closed) return false;
      const auto fail = std::find(m_failNext.begin(), m_failNext.end(), datagram.source);
      if (fail != m_failNext.end()) {
        m_failNext.erase(fail);
        from->m_closed = true;
        return false;
      }
      observer = m_observer;
    }
    if (observer) observer(datagram);
    std::lock_guard lock(m_mutex);
    m_sent.push_back(datagram);
    for (Endpoint* e : m_endpoints) e->deliverLocked(datagram);
    return true;
  }
  void detach(Endpoint* e) {
    std::lock_guard lock(m_mutex);
    std::erase(m_endpoints, e);
  }

  mutable std::mutex m_mutex;
  std::vector<Endpoint*> m_endpoints;
  std::map<std::uint32_t, int> m_opened;
  std::vector<std::uint32_t> m_failNext;
  std::vector<Sent> m_sent;
  std::function<void(const Sent&)> m_observer;
};

}  // namespace notify::testing
