// Two real terminals on one bridge: the operator of A presses the button of B, B's button rings, B answers
// by its button, a 1000 Hz tone into A's headset microphone comes out of B's headset and a 600 Hz tone the
// other way, both terminals announce themselves busy, A clears, both buttons go back to idle and both
// terminals announce themselves free; the call's packets decode cleanly in tshark; each operator's
// information window holds the established and cleared lines of the call; a transferred call nobody took
// is called back by its button.
//
// On virtual X screens, the real windows blink, open their menus under real right clicks and show every
// text whole; and after a terminal's first process is killed, its standby copy takes over and calls with
// sound both ways. Settings stored before a terminal starts take effect. A call generator's test call
// rings on the other terminal and clears. A post on the web pages is on disk when its reply comes,
// forwarding switched on there shows in the window title, a post of the radio station page keeps another
// terminal's control address, and a new login is asked for at once by every page.
//
// CORVANE_CALL_ROUNDS (default 1) repeats the call between the same two terminals; from the second round
// on, their thread and descriptor counts must come back to what they were after the first (scripts/call-loop
// runs 50 rounds).
#include "two_terminals_fixture.h"
#include "virtual_screen.h"

#include "platform/config_store.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitUntil;

int Rounds() {
  const char* text = std::getenv("CORVANE_CALL_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

TEST_F(TwoTerminalsTest, ButtonsCallAnswerAndClearBetweenTwoTerminals) {
  StartBoth();
  if (HasFatalFailure()) return;

  BridgeCapture capture(network.hub(), dir / "call.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  Call();
  if (HasFatalFailure()) return;
  ExpectCleanCapture(capture);
  ExpectCallWrittenByBoth();

  // A transferred call from B that A's operator did not take: A writes it and calls B back by its button.
  ASSERT_EQ(a->Command("transfer-timeout 300@10.0.0.99$" + b->Address()), "ok");
  EXPECT_TRUE(WritesSoon(*a, "Абонент: 300"));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "A's call back rings on B";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true}));
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  // B's operator answers A's call from the incoming queue instead of the button; the call leaves the queue.
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "A's call rings on B";
  BAnswersFromTheQueue();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  // Further rounds between the same terminals leave no threads or descriptors behind.
  const std::size_t threads[2] = {a->ThreadCount(), b->ThreadCount()};
  const std::size_t descriptors[2] = {a->DescriptorCount(), b->DescriptorCount()};
  const int rounds = Rounds();
  for (int round = 2; round <= rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    Call();
    Terminal* terminals[2] = {a.get(), b.get()};
    for (int i = 0; i < 2; ++i) {
      Terminal& t = *terminals[i];
      EXPECT_TRUE(waitUntil(
          [&] { return t.ThreadCount() <= threads[i] && t.DescriptorCount() <= descriptors[i]; }, 5s))
          << t.Name() << ": threads " << t.ThreadCount() << " (first " << threads[i] << "), descriptors "
          << t.DescriptorCount() << " (first " << descriptors[i] << ")";
    }
    std::printf("round %d: threads %zu/%zu, descriptors %zu/%zu\n", round, a->ThreadCount(), b->ThreadCount(),
                a->DescriptorCount(), b->DescriptorCount());
  }

  StopBoth();
}

TEST_F(TwoTerminalsTest, WindowsOnScreenBlinkOpenTheirMenusAndShowEveryTextWhole) {
  VirtualScreen screenA(dir / "screen-a");
  VirtualScreen screenB(dir / "screen-b");
  ASSERT_TRUE(screenA.Running() && screenB.Running()) << "Xvfb did not start";
  a->ShowOn(screenA.Display());
  b->ShowOn(screenB.Display());
  StartBoth();
  if (HasFatalFailure()) return;
  for (Terminal* t : {a.get(), b.get()}) EXPECT_EQ(t->Command("labels"), "labels") << t->Name() << ": cut texts";

  // Right clicks as a mouse makes them: on the page beside the button, then on the button.
  const QRect button = Where(*a, buttonOfB);
  ASSERT_FALSE(button.isEmpty());
  const auto menuShows = [&](const std::string& wanted) {
    return waitUntil([&] { return a->Command("popup") == "popup " + wanted; }, 5s);
  };
  ASSERT_TRUE(screenA.Click(button.center() + QPoint(0, 3 * button.height()), 3));
  EXPECT_TRUE(menuShows("Меню страницы")) << a->Command("popup");
  KeepShot(SideBySide(screenA.Grab(), screenB.Grab()), "page_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));
  ASSERT_TRUE(screenA.Click(button.center(), 3));
  EXPECT_TRUE(menuShows("Меню кнопки")) << a->Command("popup");
  KeepShot(SideBySide(screenA.Grab(), screenB.Grab()), "button_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));

  // A calls: its button changes face; B's button rings, its face changing with the blink phases.
  const QImage idle = screenA.Grab().copy(button);
  ASSERT_FALSE(idle.isNull()) << "no frame buffer to read";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the call going out";
  const QImage calling = screenA.Grab();
  EXPECT_NE(calling.copy(button), idle) << "the calling button looks as it did before the call";
  KeepShot(SideBySide(calling, screenB.Grab()), "calling");
  const QRect ringing = Where(*b, buttonOfA);
  std::set<QRgb> faces;
  waitUntil(
      [&] {
        const QImage shot = screenB.Grab();
        const QRgb face = shot.pixel(ringing.center() + QPoint(0, ringing.height() / 3));
        if (faces.insert(face).second) KeepShot(SideBySide(screenA.Grab(), shot), fmt::format("ringing_{}", faces.size()));
        return faces.size() >= 2;
      },
      3s);
  EXPECT_GE(faces.size(), 2u) << "the ringing button keeps one face";
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
}

TEST_F(TwoTerminalsTest, StandbyCopyTakesOverAndItsCallCarriesSoundBothWays) {
  StartBoth(/*outliveMain=*/true);
  if (HasFatalFailure()) return;
  const pid_t first = a->MainInstancePid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::string failure;
  ASSERT_TRUE(a->WaitTakeover(first, failure)) << failure;
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, Available, "ready or idle"));
  Call();
}

// Settings stored before the start take effect: A's default speaker, its headset, hears the ring-back
// while B rings; and A, set to answer every call by itself, answers B's call without its operator.
TEST_F(TwoTerminalsTest, StoredSettingsTakeEffectAtTheStart) {
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("EndPointParameters", "DefaultSoundPlayDevice", "headset #1");
    store.setBoolean("EndPointParameters", "Auto Answer", true);
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;

  RingBackReachesA(dir / "ring-back.wav");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, [](const ButtonLook& look) { return look.state != 4; }, "no ringing"))
      << "B stops ringing";

  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true})) << "A answered B's call by itself";
  ASSERT_TRUE(Click(*b, "release", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
}

// The web pages of a running terminal in a real browser inside its namespace: the status page shows the
// call to the peer; the administrator's post is stored, and a device change makes the terminal load it.
TEST_F(TwoTerminalsTest, TheWebPagesShowTheCallAndStoreAPostedValue) {
  SetAdministrator(*a);
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false}));
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true}));

  const BrowserStep step = Browse(*a, {"endpoint", kLogin, b->Address()});
  ASSERT_TRUE(step.status.has_value()) << "the browser check did not end:\n" << step.output;
  if (step.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(step.Passed()) << step.output << "\n" << a->OutputTail();
  // The reply came once the post was on disk: killed at once, the terminal keeps it.
  const pid_t main = a->MainInstancePid();
  ASSERT_GT(main, 0);
  ASSERT_EQ(::kill(main, SIGKILL), 0);
  EXPECT_EQ(platform::ConfigStore(a->SettingsFile()).getInteger("EndPointParameters", "IncomingQueueSize", 3), 1);
}

// Forwarding switched on from the endpoint parameters page takes effect: within seconds A's window title
// says that its calls are forwarded to the number posted.
TEST_F(TwoTerminalsTest, ForwardingSwitchedOnFromThePageShowsInTheWindowTitle) {
  SetAdministrator(*a);
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("NumberPlan", "200", b->Address());
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;
  const BrowserStep step = Browse(*a, {"forwarding", kLogin, "200"});
  ASSERT_TRUE(step.status.has_value()) << "the browser check did not end:\n" << step.output;
  if (step.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(step.Passed()) << step.output << "\n" << a->OutputTail();
  EXPECT_TRUE(waitUntil([&] { return a->Command("title").find("Включен режим переадресации на :200") != std::string::npos; },
                        10s))
      << a->Command("title") << "\n" << a->OutputTail();
}

// On the web pages of a running terminal: a post that changes one station's control channel leaves the
// address of a station controlled through another terminal as it was, and a new password is asked for at
// once by every configuration page.
TEST_F(TwoTerminalsTest, ThePagesKeepAnotherTerminalsControlAddressAndAskANewLoginAtOnce) {
  SetAdministrator(*a);
  const std::string remote = "25*radio control@10.77.77.99";
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("Radiostations", "5", "Мыс,0,1,,,");
    store.setString("Radiostations", "6", "Берег,0,1,,,");
    store.setString("RadiostationsControl\\5", "Control", "11*radio control");
    store.setString("RadiostationsControl\\6", "Control", remote);
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;
  const BrowserStep channel = Browse(*a, {"station-channel", kLogin, "5", "2"});
  ASSERT_TRUE(channel.status.has_value()) << "the browser check did not end:\n" << channel.output;
  if (channel.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(channel.Passed()) << channel.output << "\n" << a->OutputTail();
  {
    const platform::ConfigStore settings(a->SettingsFile());
    EXPECT_EQ(settings.getString("RadiostationsControl\\5", "Control"), "12*radio control");
    EXPECT_EQ(settings.getString("RadiostationsControl\\6", "Control"), remote);
  }

  const BrowserStep login = Browse(*a, {"new-login", kLogin, "renewed"});
  ASSERT_TRUE(login.status.has_value()) << "the browser check did not end:\n" << login.output;
  EXPECT_TRUE(login.Passed()) << login.output << "\n" << a->OutputTail();
}

// Digits keyed on A's keypad during a call reach B as user input, each as it is keyed; "*" and "#" stay
// in A's dial string.
TEST_F(TwoTerminalsTest, DigitsKeyedDuringACallArriveAtTheOtherTerminalAsUserInput) {
  StartBoth();
  if (HasFatalFailure()) return;
  BridgeCapture capture(network.hub(), dir / "keypad.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A's button shows the call connected";

  EXPECT_TRUE(KeysReachB(capture, "12*3#", "123")) << "each digit as it is keyed; \"*\" and \"#\" stay";

  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));
  capture.Stop();
  ASSERT_TRUE(b->Stop().has_value());
  // B's own log shows that its stack took each of them as user input.
  EXPECT_EQ(DailyLogLines(*b, "Received UserInputIndication(alphanumeric)"), 3u) << "B's log, in " << b->Directory();
}

// "Обновить" on A builds A's panels anew: during a call the call stays shown on both buttons; after it, B's
// button on A is ready at once and its press rings B.
TEST_F(TwoTerminalsTest, PanelsReloadedDuringACallKeepTheCallAndTheOtherTerminalsButtonReady) {
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A's button shows the call connected";

  ASSERT_EQ(a->Command("reload"), "ok");
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "the reloaded button still shows the call";
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true}));
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false})) << "the call clears through the reloaded button";
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  ASSERT_EQ(a->Command("reload"), "ok");
  EXPECT_TRUE(waitUntil([&] { return Available(a->Look(buttonOfB)); }, 1s)) << "B's button on A is ready at once";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "its press rings B";
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {10, 1, false})) << "B marks the call nobody answered";
}

// A's operator starts a call generator on B's address in the sound channels dialog: its call rings on B,
// and once the call time is over the generator releases it on both terminals.
TEST_F(TwoTerminalsTest, AGeneratedTestCallRingsOnTheOtherTerminalAndClears) {
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_EQ(a->Command(fmt::format("generator 2 4 3600 {}", b->Address())), "ok");
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the generated call going out";
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "the generated call rings on B";
  EXPECT_TRUE(WritesSoon(*a, fmt::format("Вызов номер:1\tАдрес:{}", b->Address())));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {10, 1, false}))
      << "the generator releases the call after its call time: B marks it as a call nobody answered";
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_EQ(a->Command("generator 2 off"), "ok");
}

}  // namespace
}  // namespace systemtest
