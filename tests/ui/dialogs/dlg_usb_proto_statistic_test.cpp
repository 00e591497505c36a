// The USB protocol statistics window: every value its view writes lands in a control of the window, and
// its texts show whole with the values in.
#include "dialog_fixture.h"
#include "ui/window/label_check.h"

#include "ui/dialogs/dlg_usb_proto_statistic.h"
#include "ui/dialogs/usb_statistic_view.h"

#include <cstring>
#include <set>

namespace ui::testing {
namespace {

class UsbProtoStatistic : public DialogFixture {
protected:
  UsbProtoStatistic() { window.Create(); }

  CDlgUsbProtoStatistic window{&mainWindow, services(), "headset #1"};
};

TEST_F(UsbProtoStatistic, ADeviceThatSentNoStatisticsIsSaidToHaveNone) {
  window.Show(true);
  EXPECT_TRUE(window.SaysNoStatistics()) << "a headset or handset sends no records";
  window.Update(foundation::USB_STATISTIC_MSG{});
  EXPECT_FALSE(window.SaysNoStatistics());
}

TEST_F(UsbProtoStatistic, EveryValueOfTheViewShowsInItsOwnControl) {
  foundation::USB_STATISTIC_MSG record;
  std::memset(&record, 1, sizeof record);  // every value the view reads is non-zero
  window.Update(record);
  const auto& ids = UsbStatisticView::ControlIds();
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "no two values share a control";
  for (const int id : ids) EXPECT_FALSE(window.ValueText(id).isEmpty()) << id;
}

TEST_F(UsbProtoStatistic, EveryTextShowsWhole) {
  foundation::USB_STATISTIC_MSG record{};
  record.bytesReceived = 0xFFFF'FFFF;  // the widest value
  record.bytesSent = 4'000'000'000;
  window.Update(record);
  window.Show(true);
  EXPECT_EQ(TextsNotWhole(window), std::vector<std::string>{});
}

TEST_F(UsbProtoStatistic, ItsCloseKeyHidesItWithTheClick) {
  window.Show(true);
  posted();
  ASSERT_TRUE(ClickClose(window));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.IsShown());
  EXPECT_EQ(posted().size(), 1u);
}

}  // namespace
}  // namespace ui::testing
