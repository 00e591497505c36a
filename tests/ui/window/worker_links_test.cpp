// The notify thread's questions about radio stations reach the link thread's station table once the main
// window has handed it over; before that every station answers "no state".
#include "engine/support/engine_harness.h"
#include "foundation/message_codes.h"
#include "ui/window/worker_links.h"

#include <gtest/gtest.h>

namespace ui::testing {
namespace {

TEST(LinkStateQueries, StationStatesComeFromTheLinkThreadsTable) {
  engine::test::EngineHarness h;
  h.setHostAddress("10.0.0.5");
  h.config().setString("Radiostations", "S1", "Станция 1,0,1,0.0.0.0");
  h.config().setString("RadiostationsControl\\S1", "Control", "11*radio control #1");
  h.config().setString("RadiostationsControl\\S1", "Input", "mic #1");
  h.config().setString("RadiostationsControl\\S1", "Output", "speaker #1");
  h.usb().radioControlDevices = {"radio control #1"};
  h.usb().soundDevices = {"mic #1", "speaker #1"};
  h.usb().playDevices = {"speaker #1"};
  h.post(foundation::NOTIFY_CLEAR_PEERS);
  h.sync();
  ASSERT_TRUE(h.engine().SetRadiostationFlags("S1", 2));

  LinkStateQueries queries(h.config());
  EXPECT_EQ(queries.GetRadiostationState("S1"), 7);
  EXPECT_EQ(queries.GetRadiostationFlags("S1"), 0);
  queries.SetLinkThread(&h.engine());
  EXPECT_EQ(queries.GetRadiostationState("S1"), 0);
  EXPECT_EQ(queries.GetRadiostationFlags("S1"), 2);
  EXPECT_EQ(queries.GetRadiostationState("S9"), 7) << "a station the table does not hold";
}

}  // namespace
}  // namespace ui::testing
