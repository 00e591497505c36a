// The carrier scan on a manual clock: a carrier is lost only after its hold time plus 300 ms, each loss
// is reported once to the window and once to the link thread, several in key order, and a report that
// comes in time keeps the channel.
#include "ui/window/carrier_detector.h"

#include "foundation/device_records.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/state_records.h"
#include "platform/clock.h"
#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLocalReceiver = "3*radio control 1@10.0.0.1";      // this terminal, group 1
constexpr const char* kRemoteReceiver = "5*radio control 2@10.0.0.2";     // another terminal, group 1
constexpr const char* kRemoteTransmitter = "7*radio control 2@10.0.0.2";  // another terminal, group 2

struct Report {
  std::uint32_t code;
  std::string text;  // the channel address, or "channel*device" of a CARRIER_LOST, or the kind of a SQUELCH_OFF
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* out) { *out << std::hex << r.code << std::dec << " " << r.text; }

class CarrierDetectorTest : public ::testing::Test {
protected:
  CarrierDetectorTest() {
    platform::setSettingsStore(&store);
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100000A); });  // 10.0.0.1
    detector.SetHoldTime(2000);
    detector.Start();
  }
  ~CarrierDetectorTest() override {
    foundation::setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }
  void advance(platform::Clock::duration by) {
    clock.advance(by);
    timers.settle();
  }
  static std::vector<Report> drain(foundation::Queue& queue) {
    std::vector<Report> reports;
    foundation::LINK_MSG msg;
    while (queue.Get(msg)) {
      const char* data = reinterpret_cast<const char*>(msg.data.get());
      if (msg.code == foundation::CARRIER_LOST) {
        const auto& r = *reinterpret_cast<const foundation::INTERFACE_CHANNEL_MSG*>(data);
        EXPECT_EQ(r.event, 2u);
        reports.push_back({msg.code, std::to_string(r.channel) + "*" + std::string(foundation::fieldText(r.szDevice))});
      } else if (msg.code == foundation::SQUELCH_OFF) {
        EXPECT_EQ(msg.size, 152u);
        const auto& r = *reinterpret_cast<const foundation::RADIO_RECEIVE_MSG*>(data);
        reports.push_back({msg.code, std::to_string(r.channelKind)});
      } else {
        reports.push_back({msg.code, std::string(data, msg.size - 1)});
      }
    }
    return reports;
  }

  platform::ConfigStore store;
  platform::ManualClock clock;
  platform::TimerService timers{clock, "CarrierTest"};
  foundation::Queue dialog;
  foundation::Queue link;
  CarrierDetector detector{timers, dialog, link};
};

TEST_F(CarrierDetectorTest, ALocalCarrierIsLostOnlyAfterItsHoldTimeAndMargin) {
  detector.Touch(kLocalReceiver);
  advance(2300ms);
  EXPECT_TRUE(drain(dialog).empty()) << "2300 ms after the report the carrier is still there";
  EXPECT_TRUE(detector.Contains(kLocalReceiver));
  advance(1ms);
  advance(CarrierDetector::kScanPeriod);
  EXPECT_EQ(drain(dialog), (std::vector<Report>{{foundation::CARRIER_LOST, "3*radio control 1"}}));
  EXPECT_EQ(drain(link), (std::vector<Report>{{foundation::SQUELCH_OFF, "1"}}));
  EXPECT_FALSE(detector.Contains(kLocalReceiver));
  advance(5s);
  EXPECT_TRUE(drain(dialog).empty()) << "a loss is reported once";
}

TEST_F(CarrierDetectorTest, TwoLossesInOneScanAreReportedInKeyOrder) {
  detector.Touch(kRemoteTransmitter);
  detector.Touch(kRemoteReceiver);
  advance(2400ms);
  EXPECT_EQ(drain(dialog), (std::vector<Report>{{foundation::SQUELCH_OFF_SHOWN, kRemoteReceiver},
                                                {foundation::SQUELCH_OFF_SHOWN, kRemoteTransmitter}}));
  EXPECT_EQ(drain(link), (std::vector<Report>{{foundation::SQUELCH_OFF, "1"}, {foundation::SQUELCH_OFF, "2"}}));
}

TEST_F(CarrierDetectorTest, AReportWithinTheHoldTimeKeepsTheCarrier) {
  detector.Touch(kRemoteReceiver);
  for (int i = 0; i < 5; ++i) {
    advance(2000ms);
    detector.Touch(kRemoteReceiver);
  }
  advance(2000ms);
  EXPECT_TRUE(drain(dialog).empty());
  EXPECT_TRUE(detector.Contains(kRemoteReceiver));
}

// The scan runs on the timer service's thread while the window's thread reports carriers: entries are added,
// refreshed and expired on both at once. The thread sanitizer build checks that the table is shared under its
// lock.
TEST_F(CarrierDetectorTest, ReportsAndScansOnTwoThreadsShareTheTable) {
  const std::string channels[] = {kLocalReceiver, kRemoteReceiver, kRemoteTransmitter};
  constexpr int kRounds = 2000;
  std::latch start(2);
  std::thread scanner([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      clock.advance(1500ms);  // past the hold time and margin every other round
      detector.Expire();
    }
  });
  start.arrive_and_wait();
  for (int i = 0; i < kRounds; ++i) {
    detector.Touch(channels[i % 3]);
    static_cast<void>(detector.Contains(channels[(i + 1) % 3]));
  }
  scanner.join();
  drain(dialog);
  drain(link);
}

}  // namespace
}  // namespace ui
