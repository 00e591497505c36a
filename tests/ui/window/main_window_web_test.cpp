// The main window's web service: the start-up publishes every page and applies "ButtonControlEnable", the
// listener opens five seconds later on "HTTP Port" (or reports the busy port), and a burst of sound-thread
// changes gives one device-page refresh that leaves the other pages alone.
#include "window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/trace_capture.h"
#include "support/free_port.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/window/status_window.h"
#include "ui/window/terminal_rights.h"

#include <QPushButton>

#include <httplib.h>

namespace ui::testing {
namespace {

using foundation::testing::TraceCapture;

/// First base, so that the clock outlives the window that the fixture destroys.
struct ManualClockHolder {
  platform::ManualClock clock;
};

class MainWindowWebTest : public ManualClockHolder, public WindowFixture {
protected:
  // Runs the window on the manual clock, so no timer comes due until a test advances it. Tests
  // that need the listener pass true, which binds it to the loopback address.
  CCorvaneDlg& start(bool listen = false) {
    MainWindowEnvironment env = environment(clock);
    if (listen) env.httpAddress = "127.0.0.1";
    makeWindow(std::move(env));
    EXPECT_TRUE(window->OnInitDialog());
    return *window;
  }
  // The order matters: the clock moves, the timers that came due are settled, and then the records
  // waiting in the window's queue are handled on this thread. The effects are therefore visible
  // when the call returns.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    window->Timers().settle();
    window->ProcessQueuedMessages();
  }
  // The whole line must match, so the text for an opened port is not found in the one for a failed
  // opening.
  bool shown(const std::string& text) const { return window->InformationWindow().Lines().contains(QString::fromStdString(text)); }

  // Starts at 1, so that a 0 after the start-up can come only from the stored setting.
  engine::test::FlagGuard buttonControl{foundation::g_ButtonControlEnable, 1};
};

TEST_F(MainWindowWebTest, TheStartUpPublishesEveryPageAndAppliesTheGeneralSettings) {
  store.setBoolean("Parameters", "ButtonControlEnable", false);
  store.setInteger("RunTime", "TerminalInitialize", 1);
  start();
  for (const char* url : {"Parameters", "EndPointParameters", "RadiostationsControl", "GgsGatewayRoute",
                          "SoundsParameters", "TraceParameters", "Status", "RtpStatistic", "welcome.html"})
    EXPECT_NE(window->Web().Process().space().Find(url), nullptr) << url;
  EXPECT_EQ(foundation::g_ButtonControlEnable.load(), 0);
  // The request stored as 1 is written back as false; the default of true makes a missing key
  // fail.
  EXPECT_FALSE(store.getBoolean("RunTime", "TerminalInitialize", true));
}

// What a rebuild re-reads beside the pages: the dialer's gateway names, the information window's frame
// under the configuration right, and the talk devices of the intercom and the stations, each once.
TEST_F(MainWindowWebTest, ARebuildRenamesTheDialerGatewaysReframesTheInformationWindowAndListsTheTalkDevices) {
  // The rebuild below takes the right away by changing this global, so a guard holds it for the
  // test.
  engine::test::FlagGuard configRight{g_bTerminalConfigEnable, 1};
  platform::setSettingsStore(&store);  // the intercom and station records read the process's settings
  store.setString("InternalCommunicationControl", "Headset1", "headset #1");
  store.setString("InternalCommunicationControl", "MicDesk", "desk #1");
  store.setString("Radiostations", "7", "");
  // The same headset as the intercom's, so the list must name it once. The intercom's devices come
  // before the station's.
  store.setString("RadiostationsControl\\7", "Headset1", "headset #1");
  store.setString("RadiostationsControl\\7", "Speaker", "radio speaker");
  start();
  const std::vector<std::string> talkDevices{"headset #1", "desk #1", "radio speaker"};
  EXPECT_EQ(window->GetTalkDeviceList(), talkDevices);
  // The reference is used again after the rebuild, which changes the frame of this same dialog and
  // does not replace it.
  const CDlgStatusWindow& information = window->InformationDialog();
  EXPECT_FALSE(information.windowFlags().testFlag(Qt::FramelessWindowHint));

  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  store.setString("EndPointParameters", "DefaultAtcGatewayName", "Межгород");
  store.setBoolean("Parameters", "Terminal Config Enable", false);
  window->DialogQueue().Post(foundation::WEB_SERVICE_INITIALISE);
  window->ProcessQueuedMessages();
  // The process's settings pointer leads to the fixture's store, so it is taken back before the
  // test ends.
  platform::setSettingsStore(nullptr);
  EXPECT_EQ(window->Dialogs().Dialer().Key(1014)->text(), "Город");
  EXPECT_EQ(window->Dialogs().Dialer().Key(1010)->text(), "Межгород");
  EXPECT_TRUE(information.windowFlags().testFlag(Qt::FramelessWindowHint)) << "no frame without the right";
  EXPECT_EQ(window->GetTalkDeviceList(), talkDevices) << "rebuilt, not appended to";
}

TEST_F(MainWindowWebTest, ABurstOfDeviceChangesGivesOneRefreshOfTheDevicePagesOnly) {
  start();
  // The page objects are remembered to tell afterwards which were published anew: a different
  // pointer means a new page, an equal one an untouched page.
  const auto parameters = window->Web().Process().space().Find("Parameters");
  const auto status = window->Web().Process().space().Find("Status");
  const auto endpoint = window->Web().Process().space().Find("EndPointParameters");
  const auto stations = window->Web().Process().space().Find("RadiostationsControl");
  // Begins after the start-up, so that nothing traced there is counted.
  TraceCapture capture;
  // The timer is restarted at 500, 1000 and 1500 ms, and each restart begins the two seconds
  // again. The refresh is due at 3500 ms; had the first restart counted, it would have come at
  // 2500 ms, before the check at 3499 ms.
  for (int i = 0; i < 3; ++i) {
    advance(std::chrono::milliseconds(500));
    window->Web().RestartWebPageTimer();
  }
  advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(capture.count("UpdateHttp TIME:"), 0u);
  EXPECT_EQ(window->Web().Process().space().Find("EndPointParameters"), endpoint);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(capture.count("UpdateHttp TIME:"), 1u);
  EXPECT_NE(window->Web().Process().space().Find("EndPointParameters"), endpoint);
  EXPECT_NE(window->Web().Process().space().Find("RadiostationsControl"), stations);
  EXPECT_EQ(window->Web().Process().space().Find("Parameters"), parameters);
  EXPECT_EQ(window->Web().Process().space().Find("Status"), status);
  // Five times the delay, enough for a repeating timer to show itself.
  advance(std::chrono::seconds(10));
  EXPECT_EQ(capture.count("UpdateHttp TIME:"), 1u) << "the refresh does not repeat by itself";
}

TEST_F(MainWindowWebTest, TheListenerOpensFiveSecondsAfterTheSetUpOnTheConfiguredPort) {
  const int port = testsupport::freePort();
  store.setInteger("Parameters", "HTTP Port", port);
  start(true);
  const std::string opened = fmt::format("Opened master socket for HTTP (port:{})", port);
  // One millisecond before the five seconds are over; the next step reaches exactly 5000 ms.
  advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(window->Web().Process().listener().IsRunning());
  advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(shown(opened));
  httplib::Client client("127.0.0.1", port);
  // Real seconds, not the manual clock's: the request goes over a real socket.
  client.set_connection_timeout(10);
  auto reply = client.Get("/Status");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // An endpoint that is missing is reported in the page's text, while the request itself still
  // succeeds with 200.
  EXPECT_NE(reply->body.find("ERROR"), std::string::npos) << "this window's link thread has no endpoint";
}

TEST_F(MainWindowWebTest, ABusyPortIsReportedAsAnInformationText) {
  // Holds the port until the test ends, so it must stay alive while the window tries to open the
  // same one. A failed bind gives no positive port number, which the assertion catches.
  httplib::Server occupant;
  const int port = occupant.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  store.setInteger("Parameters", "HTTP Port", port);
  start(true);
  advance(std::chrono::seconds(5));
  EXPECT_TRUE(shown(fmt::format("Error opened master socket for HTTP (port:{})", port)));
}

}  // namespace
}  // namespace ui::testing
