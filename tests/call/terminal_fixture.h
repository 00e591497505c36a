// Test fixture: a terminal's call layer on 127.0.0.1 - its settings store, link queue, timers and endpoint.
#pragma once

#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "call/page_field_sink.h"
#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calltest {

/// A record taken from a link queue.
struct Posted {
  std::uint32_t code = 0;
  std::vector<std::byte> data;
  template <class T>
  T as() const {
    T record{};
    if (data.size() == sizeof(T)) std::memcpy(&record, data.data(), sizeof(T));
    return record;
  }
};

/// Rooms kept in a set, without audio; members are refused for the rooms named in `refused`.
class FakeRooms final : public call::ConferenceRooms {
public:
  bool McuIsContainsRoom(const std::string& room) override {
    std::lock_guard guard(m_mutex);
    return rooms.contains(room);
  }
  bool McuAddMember(const std::string& room, const std::string&) override {
    std::lock_guard guard(m_mutex);
    if (refused.contains(room)) return false;
    rooms.insert(room);
    added.push_back(room);
    return true;
  }
  void McuRemoveMember(const std::string& room, const std::string& token) override {
    std::lock_guard guard(m_mutex);
    removed.push_back(room + " " + token);
  }
  void McuCloseAllConnectionsInRoom(const std::string&) override {}
  bool McuHoldAllMember(const std::string&, const std::string&) override { return false; }
  bool McuRetrieveAllMember(const std::string&, const std::string&) override { return false; }
  std::vector<std::string> McuGetAllMember(const std::string&) override { return {}; }
  bool ReadAudio(const std::string&, void*, int, const std::string&) override { return false; }
  bool WriteAudio(const std::string&, const void*, int, const std::string&) override { return false; }
  std::vector<std::string> Added() const {
    std::lock_guard guard(m_mutex);
    return added;
  }
  /// "room token" of each member taken out, in order.
  std::vector<std::string> Removed() const {
    std::lock_guard guard(m_mutex);
    return removed;
  }
  // Set up before calls start.
  std::set<std::string> rooms, refused;

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> added, removed;
};

template <class EndPoint = call::CMyEndPoint>
class BasicTerminal {
public:
  explicit BasicTerminal(platform::Clock& clock = platform::steadyClock(), engine::NotifyPort* notify = nullptr,
                         call::CallSoundDevices* soundDevices = nullptr, call::ButtonReferenceSource* buttons = nullptr)
      : timers(clock, "CallTimers"), m_notify(notify), m_soundDevices(soundDevices), m_buttons(buttons) {}

  /// Starts a listener on 127.0.0.1 with a free port and returns the port.
  uint16_t listen() {
    EXPECT_TRUE(endpoint.StartListener("ip$127.0.0.1:0"));
    const std::string address = endpoint.GetListenerAddresses().back();
    return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  }
  /// The address of this terminal's listener, for a request's address field.
  std::string address() {
    if (m_port == 0) m_port = listen();
    return "127.0.0.1:" + std::to_string(m_port);
  }

  /// Moves what the link queue holds into `posted` and returns all records taken so far.
  const std::vector<Posted>& drain() {
    foundation::LINK_MSG msg;
    while (linkQueue.Get(msg)) {
      Posted p{msg.code, {}};
      if (msg.data) p.data.assign(msg.data.get(), msg.data.get() + msg.size);
      posted.push_back(std::move(p));
    }
    return posted;
  }
  /// Waits until a record of `code` arrived and returns the first one.
  std::optional<Posted> waitFor(std::uint32_t code) {
    std::optional<Posted> found;
    testsupport::waitUntil([&] {
      for (const Posted& p : drain())
        if (p.code == code) {
          found = p;
          return true;
        }
      return false;
    });
    return found;
  }

  platform::ConfigStore config;
  foundation::Queue linkQueue;
  foundation::Queue dialogQueue;
  platform::TimerService timers;
  FakeRooms rooms;

private:
  engine::NotifyPort* m_notify;
  call::CallSoundDevices* m_soundDevices;
  call::ButtonReferenceSource* m_buttons;

public:
  EndPoint endpoint{call::EndPointContext{linkQueue, config, timers, &rooms, &dialogQueue, m_notify, nullptr, m_buttons,
                                          m_soundDevices}};
  std::vector<Posted> posted;

private:
  uint16_t m_port = 0;
};

using TestTerminal = BasicTerminal<>;

/// Turns "Auto Answer" on: the terminal answers its incoming calls itself.
template <class Terminal>
void AutoAnswer(Terminal& t) {
  t.config.setBoolean("EndPointParameters", "Auto Answer", true);
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
}

/// True when the terminal's call `token` is established.
template <class Terminal>
bool Established(Terminal& t, const std::string& token) {
  engine::ConnectionLock c(t.endpoint.FindConnectionWithLock(token));
  return c && static_cast<call::CMyConnection*>(c.get())->IsEstablished();
}

/// Codes of the records a queue holds, taken out of it.
inline std::vector<std::uint32_t> Codes(foundation::Queue& queue) {
  std::vector<std::uint32_t> codes;
  foundation::LINK_MSG msg;
  while (queue.Get(msg)) codes.push_back(msg.code);
  return codes;
}

/// A button request for `address`.
inline foundation::USER_REQUEST_MSG Request(std::string_view address, std::uint32_t buttonId = 7,
                                            std::string_view gateway = "") {
  foundation::USER_REQUEST_MSG request{};
  request.property.buttonId = buttonId;
  foundation::copyText(request.property.address, address);
  foundation::copyText(request.property.gateway, gateway);
  foundation::copyText(request.property.speaker, "headset #1");
  foundation::copyText(request.property.microphone, "headset #1");
  return request;
}

}  // namespace calltest
