// Terminals for notify-thread tests: each a CNotifyThread with its three queues, a fake link thread and a
// fixed station table, on a shared in-memory bus and a shared manual clock.
#pragma once

#include "broadcast_bus.h"

#include "notify/notify_thread.h"

#include "foundation/queue.h"
#include "foundation/record_text.h"

#include "platform/clock.h"

#include <arpa/inet.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace notify::testing {

class FakeLink final : public LinkQueries {
public:
  std::uint32_t GetUpTime() override { return 42; }
  int GetRadiostationState(const std::string& station) override {
    std::lock_guard lock(m_mutex);
    // The lookup comes first because operator[] would add an entry for an unknown station; such a
    // station reads as 7 here and as 0 in the flags.
    return states.contains(station) ? states[station] : 7;
  }
  int GetRadiostationFlags(const std::string& station) override {
    std::lock_guard lock(m_mutex);
    return flags.contains(station) ? flags[station] : 0;
  }
  std::map<std::string, int> states;
  std::map<std::string, int> flags;

private:
  std::mutex m_mutex;
};

class FakeStations final : public StationDirectory {
public:
  std::vector<std::string> Radiostation_GetAllowed() override { return allowed; }
  int Radiostation_GetPriority(const std::string& station) override {
    return priorities.contains(station) ? priorities[station] : 0;
  }
  float Radiostation_GetFreq(const std::string& station) override {
    return frequencies.contains(station) ? frequencies[station] : 0.0f;
  }
  std::uint32_t Radiostation_GetIp(const std::string& station) override {
    return addresses.contains(station) ? addresses[station] : 0;
  }
  std::string Radiostation_GetDescription(const std::string& station) override { return "Station " + station; }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetIdfListOnBsr(std::uint32_t unit) override {
    std::vector<std::pair<std::string, std::uint8_t>> out;
    for (const auto& [station, units] : bindings)
      for (const auto& [text, channel] : units)
        if (inet_addr(text.c_str()) == unit) out.emplace_back(station, channel);
    return out;
  }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetBsrListOnIdf(const std::string& station) override {
    return bindings.contains(station) ? bindings[station] : std::vector<std::pair<std::string, std::uint8_t>>{};
  }
  std::vector<std::string> ExternalLine_GetGGSGatewayIp() override { return gateways; }
  std::vector<std::string> ExternalLine_GetAllowed() override { return lines; }

  std::vector<std::string> allowed;
  std::map<std::string, int> priorities;
  std::map<std::string, float> frequencies;
  std::map<std::string, std::uint32_t> addresses;
  std::map<std::string, std::vector<std::pair<std::string, std::uint8_t>>> bindings;  // station -> units
  std::vector<std::string> gateways;
  std::vector<std::string> lines;
};

/// One record taken from a queue.
struct Event {
  std::uint32_t code;
  std::vector<std::byte> data;

  std::string text() const { return std::string(reinterpret_cast<const char*>(data.data()), data.size()); }
  template <class T>
  T as() const {
    // A record of another size comes back zero-filled instead of partly copied, so check the event
    // code or the size before trusting a field that may rightly be 0.
    T record{};
    if (data.size() == sizeof(T)) std::memcpy(&record, data.data(), sizeof(T));
    return record;
  }
  std::string name() const { return std::string(foundation::fieldText(as<foundation::NAME_STATE_MSG>().szName)); }
};

// Takes records until the queue is empty and copies their bytes, so the events outlive the
// messages. A second call returns only what was posted in between, which lets a test check one
// step at a time.
inline std::vector<Event> Drain(foundation::Queue& queue) {
  std::vector<Event> events;
  foundation::LINK_MSG msg;
  while (queue.Get(msg)) {
    const auto* bytes = msg.data.get();
    events.push_back({msg.code, std::vector<std::byte>(bytes, bytes + msg.size)});
  }
  return events;
}

inline std::vector<std::uint32_t> Codes(const std::vector<Event>& events) {
  std::vector<std::uint32_t> codes;
  for (const auto& e : events) codes.push_back(e.code);
  return codes;
}

inline foundation::LINK_MSG Command(std::uint32_t code, const std::string& text = {}) {
  foundation::LINK_MSG msg;
  msg.code = code;
  // An empty text leaves the command without any payload. Otherwise the terminating zero is
  // counted and copied, so "5" travels as two bytes.
  if (!text.empty()) {
    msg.size = static_cast<std::uint32_t>(text.size() + 1);
    msg.data = std::make_unique<std::byte[]>(msg.size);
    std::memcpy(msg.data.get(), text.c_str(), msg.size);
  }
  return msg;
}

template <class T>
foundation::LINK_MSG Command(std::uint32_t code, const T& record) {
  // The record is copied byte by byte, so T must be trivially copyable. A std::string argument
  // goes to the overload above, because a non-template function wins an equally good match.
  foundation::LINK_MSG msg;
  msg.code = code;
  msg.size = sizeof(T);
  msg.data = std::make_unique<std::byte[]>(msg.size);
  std::memcpy(msg.data.get(), &record, msg.size);
  return msg;
}

/// A radio interface unit's status datagram: one word per channel, a channel up while bit 0 or 1 is set.
inline std::vector<std::byte> unitStatus(std::vector<std::uint16_t> words) {
  StateDatagram d;
  d.setU32(offset::UsedLength, 44);
  d.setU32(offset::Type, STATE_UNIT_STATUS);
  for (std::size_t i = 0; i < words.size(); ++i) d.setU16(offset::Status + 2 * i, words[i]);
  // The check word is computed from the datagram's bytes, so it has to follow the other fields; a
  // word changed after this line would no longer agree with it.
  d.setU16(offset::CheckWord, StatusCheckWord(d.bytes()));
  // Cuts the datagram to the 44 bytes announced in its used-length field.
  return {d.bytes().begin(), d.bytes().begin() + 44};
}

/// A full state with 255 in every count field and random bytes in its lists and station entries, as a
/// hostile host sends them: each one names other lines and stations and flips receivers at random.
inline StateDatagram RandomFullState(const Header& h, std::mt19937& random) {
  // Starting from a well-formed full state keeps the header and the station table flag valid; only
  // the bytes from the line list up to that flag are random.
  StateDatagram d = MakeFullState(h, false, false, 0, {});
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t at = offset::Lines; at < offset::StationTableFlag; ++at)
    d.setU8(at, static_cast<std::uint8_t>(byte(random)));
  // The counts are written after the random fill so that it cannot replace the 255s.
  for (const std::size_t count : {offset::LineCount, offset::StationEntryCount, offset::TakenCount}) d.setU8(count, 255);
  return d;
}

// Must stay where it was built: the button callback holds this pointer and the thread object is
// handed the members themselves. The callback looks in buttonAddresses at each call, so a test can
// change the set after construction. The bus and the clock belong to the caller and must outlive
// the terminal.
struct Terminal {
  Terminal(BroadcastBus& bus, platform::Clock& clock, const std::string& dotted)
      : address(inet_addr(dotted.c_str())),
        text(dotted),
        notify(fakeLink, stations, ownQueue, linkQueue, dialogQueue, kStatePort,
               NotifyEnvironment{&clock, [a = address] { return a; }, [&bus, a = address] { return bus.open(a); },
                                 [this](std::uint32_t peer) { return buttonAddresses.contains(peer); }}) {}

  // Hands the command straight to the thread object on the calling thread, without passing through
  // ownQueue, so a test decides exactly when each step happens.
  void run(std::uint32_t code, const std::string& arg = {}) { notify.RunCommand(Command(code, arg)); }
  void read() { notify.ReadDatagrams(); }
  std::vector<Event> linkEvents() { return Drain(linkQueue); }
  std::vector<Event> dialogEvents() { return Drain(dialogQueue); }
  void clearEvents() {
    linkEvents();
    dialogEvents();
  }

  std::uint32_t address;
  std::string text;
  FakeLink fakeLink;
  FakeStations stations;
  std::set<std::uint32_t> buttonAddresses;  // the addresses the terminal's buttons call
  foundation::Queue ownQueue;
  foundation::Queue linkQueue;
  foundation::Queue dialogQueue;
  // Declared last so that it is built after the fakes and queues it is given, and destroyed before
  // them.
  CNotifyThread notify;
};

}  // namespace notify::testing
