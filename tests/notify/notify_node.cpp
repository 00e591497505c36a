// notify_node: one terminal's state exchange as a process, for the multi-terminal test. It runs a notify
// thread on the real broadcast socket, announces its state once a second as the link thread does, and
// prints the peer events of its link queue, one line each ("HOST_STATE_UPDATE 10.77.0.2").
//
//   notify_node --broadcast <dotted address>
#include "notify/address_text.h"
#include "notify/notify_thread.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"

#include "platform/config_store.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The signal handlers do nothing but set this flag. The main loop looks at it once per round, so a
// signal leads to the orderly stop at the end of main rather than ending the process at once.
std::atomic<bool> g_stop{false};

class NodeLink final : public notify::LinkQueries {
public:
  // Counts whole seconds on the steady clock, so setting the system time cannot make the up time
  // jump.
  std::uint32_t GetUpTime() override {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start).count());
  }
  int GetRadiostationState(const std::string&) override { return 7; }
  int GetRadiostationFlags(const std::string&) override { return 0; }

private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class NoStations final : public notify::StationDirectory {
public:
  std::vector<std::string> Radiostation_GetAllowed() override { return {}; }
  int Radiostation_GetPriority(const std::string&) override { return 0; }
  float Radiostation_GetFreq(const std::string&) override { return 0; }
  std::uint32_t Radiostation_GetIp(const std::string&) override { return 0; }
  std::string Radiostation_GetDescription(const std::string&) override { return {}; }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetIdfListOnBsr(std::uint32_t) override { return {}; }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetBsrListOnIdf(const std::string&) override {
    return {};
  }
  std::vector<std::string> ExternalLine_GetGGSGatewayIp() override { return {}; }
  std::vector<std::string> ExternalLine_GetAllowed() override { return {}; }
};

// Null marks a code that is not printed; the main loop drops such records.
const char* eventName(std::uint32_t code) {
  switch (code) {
    case foundation::HOST_LOST: return "HOST_LOST";
    case foundation::HOST_STATE_UPDATE: return "HOST_STATE_UPDATE";
    case foundation::TERMINAL_BUSY: return "TERMINAL_BUSY";
    case foundation::TERMINAL_FREE: return "TERMINAL_FREE";
    default: return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--broadcast") != 0) {
    std::fprintf(stderr, "usage: notify_node --broadcast <dotted address>\n");
    return 2;
  }
  std::signal(SIGTERM, [](int) { g_stop = true; });
  std::signal(SIGINT, [](int) { g_stop = true; });

  // The store is filled and installed before the thread object is made, so the address is already
  // there when it is first looked up. Being declared earlier, the store also outlives the thread
  // object.
  platform::ConfigStore settings;
  settings.setString(notify::kBroadcastSection, notify::kBroadcastAddressKey, argv[2]);
  platform::setSettingsStore(&settings);

  NodeLink link;
  NoStations stations;
  foundation::Queue ownQueue, linkQueue, dialogQueue;
  notify::CNotifyThread notify(link, stations, ownQueue, linkQueue, dialogQueue);
  if (!notify.IsRunning()) {
    std::printf("NOT RUNNING\n");
    return 1;
  }
  notify.Resume();
  std::printf("READY\n");
  // Output to a pipe is buffered in full blocks, so without the flush a parent waiting for READY
  // would not see it yet.
  std::fflush(stdout);

  auto nextAnnouncement = std::chrono::steady_clock::now();
  while (!g_stop && !notify.IsTerminated()) {
    if (std::chrono::steady_clock::now() >= nextAnnouncement) {
      ownQueue.Post(foundation::NOTIFY_SEND_STATE);
      // Advancing the planned time instead of adding to the current one keeps the average at one
      // per second. If a round is held up for three seconds, the missed announcements follow in
      // successive rounds, about 20 ms apart.
      nextAnnouncement += std::chrono::seconds(1);
    }
    foundation::LINK_MSG msg;
    while (linkQueue.Get(msg)) {
      const auto* record = msg.as<foundation::HOST_STATE_MSG>();
      if (const char* name = eventName(msg.code); name && record)
        std::printf("%s %s\n", name, notify::AddressText(record->address).c_str());
    }
    // Nothing here reads the dialog queue, so it is emptied each round to keep it from growing.
    dialogQueue.Clear();
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stopped while the link, the stations and the queues still exist, since they are locals of this
  // function.
  notify.Stop(std::chrono::seconds(2));
  return 0;
}
