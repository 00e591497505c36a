// The window's title on the link thread's heartbeat, its frame under the operator's rights, and records
// from other threads handled by the user-interface thread without any message to the window itself.
#include "window_fixture.h"

#include "call/my_endpoint.h"
#include "foundation/info_message.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "ui/window/status_window.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace ui::testing {
namespace {

using namespace foundation;
using namespace std::chrono_literals;

/// Processes the user-interface thread's events until `done` holds or a generous deadline passes.
bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  // A steady clock keeps the limit unaffected by changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds gives true even with a
  // zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass handles events for about 5 ms at most, so a busy event loop cannot hold back the
    // next look at the condition and the deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

/// A started window with a link thread and its endpoint, listening on a loopback port of its own.
class TitleTest : public WindowFixture {
protected:
  TitleTest() {
    store.setInteger("Terminal Listeners", "Interface Array Size", 1);
    // Port 0 lets the operating system choose a free port, so that test runs side by side do not
    // collide. The listener settings are stored before the window is made.
    store.setString("Terminal Listeners", "Interface 1", "127.0.0.1:0");
    MainWindowEnvironment env = environment();
    env.makeLinkThread = [](engine::LinkThreadContext context) {
      return std::make_unique<engine::CLinkThread>(std::move(context));
    };
    makeWindow(std::move(env));
  }
  // The heartbeat is processed before the title is read, so the result reflects the settings and
  // the forwarding state of this moment.
  QString titleAfterHeartbeat() {
    const std::uint64_t heartbeat = 0;
    window->DialogQueue().Post(LINK_HEARTBEAT, sizeof heartbeat, &heartbeat);
    window->ProcessQueuedMessages();
    return window->windowTitle();
  }
};

TEST_F(TitleTest, TheTitleNamesTheTerminalTheTimeAndTheForwardingTargetWhileForwarding) {
  ASSERT_TRUE(window->OnInitDialog());
  // The endpoint is used through this pointer further down, so the test stops here if it is null.
  ASSERT_NE(window->GetEndPoint(), nullptr);
  QString title = titleAfterHeartbeat();
  EXPECT_TRUE(title.startsWith("Терминал связи ")) << title.toStdString();
  EXPECT_FALSE(title.contains("переадресации"));

  // The description is changed while the window runs; the next heartbeat must pick it up without a
  // restart.
  store.setString("Parameters", "TerminalDescription", "Пульт 1");
  window->GetEndPoint()->EnableForwarding("10.0.0.7");
  title = titleAfterHeartbeat();
  EXPECT_TRUE(title.startsWith("Пульт 1 ")) << title.toStdString();
  // The expected ending goes through the same number plan conversion, so the check does not depend
  // on whether the address has a name.
  const std::string forwarding = "   Включен режим переадресации на :" + NumberPlan::ConvertIp2Name("10.0.0.7");
  EXPECT_TRUE(title.endsWith(QString::fromStdString(forwarding))) << title.toStdString();

  window->GetEndPoint()->DisableForwarding();
  title = titleAfterHeartbeat();
  // Without forwarding the title ends in a closing bracket and three spaces, which also proves
  // that the target is gone.
  EXPECT_TRUE(title.endsWith(")   ")) << title.toStdString();
}

TEST_F(TitleTest, AHeartbeatWithoutALinkThreadIsStillAnsweredWithoutForwarding) {
  // Replaces the window that the fixture's constructor made with a link thread.
  makeWindow(environmentWithoutLinkThread());
  window->OnInitDialog();
  LINK_MSG msg;
  // Empties the queue of start-up records, so that the next one taken is the answer to the
  // heartbeat.
  while (window->LinkQueue().Get(msg)) {}
  EXPECT_TRUE(titleAfterHeartbeat().startsWith("Терминал связи "));
  ASSERT_TRUE(window->LinkQueue().Get(msg));
  EXPECT_EQ(msg.code, DIALOG_ACK);
}

class FrameTest : public WindowFixture {
protected:
  void startWithRights(bool configure, bool exit) {
    // Both rights are stored before the window is made, so that it starts with them.
    store.setBoolean("Parameters", "Terminal Config Enable", configure);
    store.setBoolean("Parameters", "Terminal Exit Enable", exit);
    makeWindow(environmentWithoutLinkThread());
    window->OnInitDialog();
    window->show();
    QCoreApplication::processEvents();
  }
  /// Whether a move of the window stays.
  bool moveStays() {
    const QPoint before = window->pos();
    window->move(before + QPoint(40, 30));
    // Gives the window the chance to undo the move before its position is compared.
    QCoreApplication::processEvents();
    return window->pos() != before;
  }
  bool minimiseStays() {
    window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    const bool stays = window->windowState().testFlag(Qt::WindowMinimized);
    // Returns to the normal state after the answer is taken, so that later checks do not start
    // from a minimised window.
    window->setWindowState(Qt::WindowNoState);
    return stays;
  }
};

TEST_F(FrameTest, TheFrameObeysTheRightsToConfigureAndToExit) {
  struct Case {
    bool configure;
    bool exit;
    bool closeButton;
    bool moves;
  };
  // Either right brings the close button, but only the right to configure lets the window move.
  // With configure alone the button is there and closing still has no effect.
  for (const Case c : {Case{false, false, false, false}, Case{false, true, true, false}, Case{true, false, true, true},
                       Case{true, true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "configure " << c.configure << " exit " << c.exit);
    startWithRights(c.configure, c.exit);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeButton);
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.configure);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.configure);
    // Equal minimum and maximum sizes fix the size of a window, so a difference between them means
    // that it can be resized.
    EXPECT_EQ(window->minimumSize() != window->maximumSize(), c.configure) << "resizable only with the right";
    EXPECT_EQ(moveStays(), c.moves);
    EXPECT_EQ(minimiseStays(), c.configure);
    window->close();
    const std::vector<std::string> closed = {"flush", "exit 0"};
    EXPECT_EQ(events, c.exit ? closed : std::vector<std::string>()) << "only the exit right closes the window";
    // Empties the log so that the next round is compared with its own events only.
    events.clear();
    window.reset();
  }
}

TEST_F(FrameTest, TheFrameFollowsTheRightsWhenTheWebSetUpReadsThemAnew) {
  startWithRights(true, true);
  ASSERT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // Changing the store alone is not expected to alter the frame; the web set-up below reads the
  // rights again.
  store.setBoolean("Parameters", "Terminal Config Enable", false);
  store.setBoolean("Parameters", "Terminal Exit Enable", false);
  window->InitialiseWebService();
  QCoreApplication::processEvents();
  // Qt hides a widget when its window flags are set, so it has to be shown again afterwards.
  EXPECT_TRUE(window->isVisible()) << "new frame flags must not leave the window hidden";
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "no longer resizable";
  EXPECT_FALSE(moveStays());

  // Only the right to configure comes back. The exit right stays off, and maximising, resizing and
  // moving must return without it.
  store.setBoolean("Parameters", "Terminal Config Enable", true);
  window->InitialiseWebService();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_NE(window->minimumSize(), window->maximumSize()) << "resizable again";
  EXPECT_TRUE(moveStays());
}

/// Counts every event the window itself receives.
class EventCounter final : public QObject {
public:
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    // Returning false passes the event on, so counting does not change how the window behaves.
    return false;
  }
  int count = 0;
};

TEST_F(FrameTest, ARecordFromAnotherThreadIsHandledPromptlyWithoutAMessageToTheWindow) {
  makeWindow(environmentWithoutLinkThread());
  window->OnInitDialog();
  // Handles the events left from the start-up before the counter is installed, since they would
  // spoil the expected count of zero.
  QCoreApplication::processEvents();
  window->InformationWindow().clear();
  EventCounter counter;
  window->installEventFilter(&counter);
  std::thread worker([&] { PostInfoMessage(window->DialogQueue(), "из другого потока"); });
  // The worker has finished posting before the wait begins, so the record is already in the queue
  // and only its handling remains to be awaited.
  worker.join();
  // The line can appear only while this thread processes events, because the record is handled
  // here and not in the worker.
  EXPECT_TRUE(ProcessUntil([&] { return window->InformationWindow().Lines().contains("из другого потока"); }));
  EXPECT_EQ(counter.count, 0) << "the wake-up goes to the queue's own target, not to the window";
  // The counter is a local object and ends before the window does.
  window->removeEventFilter(&counter);
}

}  // namespace
}  // namespace ui::testing
