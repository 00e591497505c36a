// The statistics window's values: a control is rewritten only when its value changed, 64-bit values
// compare in full and show their low 32 bits, and the skipped frames of a direction add up in 32 bits.
#include "ui/dialogs/usb_statistic_view.h"

#include <gmock/gmock.h>

#include <map>

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class UsbStatisticViewTest : public ::testing::Test {
protected:
  std::map<int, std::uint32_t> update() {
    std::map<int, std::uint32_t> written;
    view.Update(record, [&](int id, std::uint32_t value) { written[id] = value; });
    return written;
  }
  UsbStatisticView view;
  foundation::USB_STATISTIC_MSG record{};
};

TEST_F(UsbStatisticViewTest, OnlyChangedValuesAreRewritten) {
  EXPECT_THAT(update(), IsEmpty()) << "zero is not written over the empty template";
  record.bytesReceived = 10;
  record.averageSendRate = 7;
  record.tickInterval = 1000;
  EXPECT_THAT(update(), ElementsAre(Pair(1017, 10u), Pair(1099, 1000u), Pair(1136, 7u)));
  EXPECT_THAT(update(), IsEmpty()) << "the same record again";
  record.bytesReceived = 11;
  EXPECT_THAT(update(), ElementsAre(Pair(1017, 11u)));
}

TEST_F(UsbStatisticViewTest, LargeCountersShowTheirLowHalfAndAChangeOfTheHighHalfRewrites) {
  record.bytesSent = 0x1'0000'0005;
  EXPECT_THAT(update(), ElementsAre(Pair(1140, 5u)));
  record.bytesSent = 0x2'0000'0005;
  EXPECT_THAT(update(), ElementsAre(Pair(1140, 5u)));
}

TEST_F(UsbStatisticViewTest, SkippedFramesOfADirectionAddUpInTheirLowHalves) {
  record.received[0].skippedTotal = 0x1'FFFF'FFFF;
  record.received[81].skippedTotal = 3;
  record.sent[5].skippedTotal = 4;
  record.sent[0].lastSequence = 9;
  EXPECT_THAT(update(), ElementsAre(Pair(1098, 2u), Pair(1109, 0xFFFF'FFFFu), Pair(1139, 4u), Pair(1143, 9u)));
}

}  // namespace
}  // namespace ui
