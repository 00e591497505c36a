// Feeds arbitrary bytes to the notify thread's reception as received state datagrams: the checks, the
// readers and every handler, with the source address taken from the datagram for half of the inputs so
// that the sender check lets them through. Unless the top bit of the used length is set, the source is
// first made a peer, so that station, line and receiver reports reach the name tables; the clock moves a
// second per input, so that peers fall silent and their names are released.
#include "notify/notify_thread.h"

#include "foundation/queue.h"

#include "platform/clock.h"

#include <cstring>

namespace {

class NoLink final : public notify::LinkQueries {
public:
  std::uint32_t GetUpTime() override { return 1; }
  int GetRadiostationState(const std::string&) override { return 0; }
  int GetRadiostationFlags(const std::string&) override { return 0; }
};

class SmallTable final : public notify::StationDirectory {
public:
  std::vector<std::string> Radiostation_GetAllowed() override { return {"1", "2"}; }
  int Radiostation_GetPriority(const std::string&) override { return 1; }
  float Radiostation_GetFreq(const std::string&) override { return 150.0f; }
  std::uint32_t Radiostation_GetIp(const std::string&) override { return 0x0100000A; }
  std::string Radiostation_GetDescription(const std::string&) override { return "radio"; }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetIdfListOnBsr(std::uint32_t) override {
    return {{"1", 1}, {"2", 11}, {"3", 0}, {"4", 200}};
  }
  std::vector<std::pair<std::string, std::uint8_t>> Radiostation_GetBsrListOnIdf(const std::string&) override {
    return {{"10.0.0.1", 1}, {"10.0.0.2", 12}};
  }
  std::vector<std::string> ExternalLine_GetGGSGatewayIp() override { return {"10.0.0.1"}; }
  std::vector<std::string> ExternalLine_GetAllowed() override { return {"L1"}; }
};

class ClosedPort final : public notify::BroadcastPort {
public:
  bool IsInvalid() const override { return false; }
  int GetEventHandle() const override { return -1; }
  bool ReceiveFrom(void*, int& length, std::uint32_t&) override {
    length = 0;
    return true;
  }
  bool SendBroadcast(const void*, int) override { return true; }
};

struct Harness {
  NoLink link;
  SmallTable stations;
  platform::ManualClock clock;
  foundation::Queue own, linkQueue, dialog;
  notify::CNotifyThread notify{link, stations, own, linkQueue, dialog, notify::kStatePort,
                               notify::NotifyEnvironment{&clock, [] { return 0x0200000Au; },
                                                         [] { return std::make_unique<ClosedPort>(); },
                                                         [](std::uint32_t peer) { return peer == 0x0300000Au; }}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness h;
  const auto bytes = std::span(reinterpret_cast<const std::byte*>(data), size);
  std::uint32_t source = 0x0300000A;
  if (size >= 20 && (data[0] & 1) == 0) std::memcpy(&source, data + 16, sizeof source);
  if (size < 2 || (data[1] & 0x80) == 0)
    h.notify.HandleDatagram(notify::MakeBusyState({0, source, 1}, notify::STATE_FREE, false).bytes(), source);
  h.notify.HandleDatagram(bytes, source);
  h.notify.FlushFrequencies();
  h.clock.advance(std::chrono::seconds(1));
  h.notify.CheckSilentHosts();
  h.notify.ReportRefusals();
  h.notify.IsForwardingAllowed("10.0.0.3");
  h.notify.GetBsrChannelState("1");
  if (size > 0 && data[size - 1] == 0xFF) h.notify.ClearPeers();
  h.linkQueue.Clear();
  h.dialog.Clear();
  return 0;
}
