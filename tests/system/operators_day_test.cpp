// The operator's day on two real terminals, as a control room meets it, in one run: both start with the
// settings of a first start under scripts/run; an administrator's browser logs into A's pages and lowers
// the output level of A's headset; A's operator adds the button for B through the window's add-button
// dialog, and A's window, on a virtual X screen, draws it; pressing it rings B while A hears the ring-back
// in the headset; B answers from its incoming queue dialog; speech crosses both ways, A hearing it at the
// level set in the browser; the status pages list the call with RTP figures that grow; A keys digits that
// B receives; A holds the call and takes it back, both buttons showing each; A clears, both buttons rest,
// and both information windows and both daily log files hold the call; the capture on the bridge decodes
// cleanly. The timings of the day are printed.
#include "two_terminals_fixture.h"
#include "virtual_screen.h"

#include "platform/config_store.h"
#include "ui/panel/panel_store.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QColor>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr const char* kHoldKey = "УДЕРЖ";
constexpr const char* kLevelDb = "-6";
// The panel and page of a first start where calls are made, and the intercom's device, on which its buttons
// talk.
constexpr const char* kFirstPanel = "Панель страниц оперативной связи";
constexpr const char* kFirstPage = "Пульты";
constexpr const char* kDevice = "headset #1";
// The faces of a steady button: green while its call talks, blue while this terminal holds it.
const QRgb kTalkingFace = qRgb(0, 255, 0);
const QRgb kHeldFace = qRgb(0, 0, 255);

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

/// How many colours the screen shows inside `area`: a drawn button has its face, frame and caption.
std::size_t ColoursIn(const QImage& shot, const QRect& area) {
  std::set<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) colours.insert(shot.pixel(x, y));
  return colours.size();
}

class OperatorsDayTest : public TwoTerminalsTest {
protected:
  OperatorsDayTest() {
    buttonOfB = "Пульт 2";
    buttonOfA = "Пульт 1";
    aStartsWithButtonOfB = false;
  }

  /// What a first start gives each terminal, except that A's page comes empty: its operator adds the button
  /// for B. A's administrator has a login for the pages, A's operator a hold key, and A's headset is its
  /// default speaker, where the ring-back is heard.
  void ConfigureTerminals() override {
    ASSERT_TRUE(a->ConfigureFirstStart(buttonOfB, b->Address())) << "no " << FIRST_START_SETTINGS;
    ASSERT_TRUE(b->ConfigureFirstStart(buttonOfA, a->Address())) << "no " << FIRST_START_SETTINGS;
    SetAdministrator(*a);
    a->AddFunctionKey(kHoldKey, 1, "*1");
    platform::ConfigStore store(a->SettingsFile());
    ui::PanelStore(store, kFirstPanel).removeButton(kFirstPage, buttonOfB);
    store.setString("EndPointParameters", "DefaultSoundPlayDevice", "headset #1");
    store.flush();
  }

  /// A's operator adds the button that calls B: "Добавить кнопку" from the menu of the open page at its top
  /// left, the dialog filled in (latching, no second devices: the call talks on the intercom's headset) and
  /// "Добавить" pressed. The window then draws the new button, whole, and shows B ready.
  void AAddsTheButtonForB(const VirtualScreen& screen) {
    ASSERT_EQ(a->Command("where " + buttonOfB), "error no button " + buttonOfB);
    ASSERT_EQ(a->Command("add-button 3 3"), "ok");
    std::string modal;
    ASSERT_TRUE(waitUntil([&] { return (modal = a->Command("modal")) == "modal Добавить кнопку"; }, 10s)) << modal;
    ASSERT_EQ(a->Command(fmt::format("button-add {}|{}|1||", buttonOfB, b->Address())), "ok");
    ASSERT_TRUE(waitUntil([&] { return (modal = a->Command("modal")) == "modal none"; }, 10s)) << modal;
    QRect button;
    ASSERT_TRUE(waitUntil([&] { return !(button = Where(*a, buttonOfB)).isEmpty(); }, 10s))
        << a->Command("where " + buttonOfB);
    // The window paints the button after it has placed it: the frame buffer shows it a moment later.
    QImage shot;
    waitUntil(
        [&] {
          shot = screen.Grab();
          return !shot.isNull() && shot.rect().contains(button) && ColoursIn(shot, button) >= 3;
        },
        5s);
    ASSERT_FALSE(shot.isNull()) << "no frame buffer to read";
    ASSERT_TRUE(shot.rect().contains(button)) << "the button lies off the screen";
    EXPECT_GE(ColoursIn(shot, button), 3u) << "the button is not drawn";
    EXPECT_EQ(a->Command("labels"), "labels") << "cut texts on A's window";
    KeepShot(shot, "day_button_for_b");
    ASSERT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
  }

  /// The button added on A is among A's stored settings once A has ended, as the window stores it.
  void AKeptTheButtonForB() {
    platform::ConfigStore store(a->SettingsFile());
    const std::string section = fmt::format("{}.{}.{}", kFirstPanel, kFirstPage, buttonOfB);
    EXPECT_EQ(store.getString(section, "адрес", ""), b->Address()) << "in " << a->SettingsFile();
    EXPECT_EQ(store.getString(section, "Громкоговоритель/гарнитура", ""), kDevice) << "the intercom's headset";
  }

  /// The administrator lowers the output level of A's headset in a browser. The device pages hand their
  /// stored levels to the devices when they are built again, which a device change does two seconds
  /// later: the operator plugs in a handset.
  void SetHeadsetLevelInBrowser() {
    const BrowserStep step = Browse(*a, {"output-level", kLogin, "headset #1", kLevelDb});
    ASSERT_TRUE(step.status.has_value()) << "the browser did not end:\n" << step.output;
    if (step.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
    ASSERT_TRUE(step.Passed()) << step.output << "\n" << a->OutputTail();
    a->UsbSim().Send("plug \"Handset #2\" handset");
    EXPECT_TRUE(waitUntil(
        [&] {
          const std::string output = a->Output();
          const auto plugged = output.find("прибора: handset #2");
          return plugged != std::string::npos && output.find("the web pages were rebuilt", plugged) != std::string::npos;
        },
        15s))
        << "A's device pages are not built again after the handset came:\n" << a->OutputTail();
  }

  /// Whether A's screen comes to show the button's face, beside its caption, in `colour`.
  static ::testing::AssertionResult FaceTurns(const VirtualScreen& screen, const QRect& button, QRgb colour) {
    QRgb face = 0;
    if (waitUntil([&] { return (face = screen.Grab().pixel(button.center() + QPoint(0, button.height() / 3))) == colour; },
                  5s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the button's face is " << QColor(face).name().toStdString() << ", not "
                                         << QColor(colour).name().toStdString();
  }
};

TEST_F(OperatorsDayTest, ConfiguredInABrowserUsedThroughTheWindow) {
  fs::remove(DAY_TIMINGS_FILE);
  VirtualScreen screenA(dir / "screen-a");
  ASSERT_TRUE(screenA.Running()) << "Xvfb did not start";
  a->ShowOn(screenA.Display());
  StartBoth();
  if (HasFatalFailure()) return;

  AAddsTheButtonForB(screenA);
  if (HasFatalFailure()) return;
  SetHeadsetLevelInBrowser();
  if (HasFatalFailure() || IsSkipped()) return;

  BridgeCapture capture(network.hub(), dir / "day.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";

  // A calls B by the button; B rings, and A hears the 425 Hz ring-back in the headset.
  const QRect button = Where(*a, buttonOfB);
  std::chrono::milliseconds pressToRing{};
  RingBackReachesA(dir / "ring-back.wav", &pressToRing);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the call going out";

  // B answers from the incoming queue dialog; the call leaves the queue.
  Clock::time_point answered;
  BAnswersFromTheQueue(&answered);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(FaceTurns(screenA, button, kTalkingFace)) << "A's button looks talking";

  // Speech both ways; A hears B at the level the browser set, B hears A at the level of a first start.
  const Heard heard = Speak();
  const long long answerToSpeech = MillisecondsSince(answered);
  ASSERT_GT(heard.byB, 0.0);
  const double levelDb = 10 * std::log10(heard.byA / heard.byB);
  EXPECT_NEAR(levelDb, std::stod(kLevelDb), 1.5) << "A hears the call at the level set in the browser";

  // A supervisor's browser finds the call on A's status page, its RTP figures growing both ways.
  const BrowserStep status = Browse(*a, {"status", b->Address()});
  EXPECT_TRUE(status.Passed()) << status.output;
  std::printf("%s", status.output.c_str());

  // Digits keyed on A reach B as user input, one by one; "*" and "#" stay in A's dial string.
  EXPECT_TRUE(KeysReachB(capture, "12*3#", "123"));

  // A holds the call by the hold key and takes it back by the same key; both buttons show each.
  ASSERT_TRUE(Click(*a, "press", kHoldKey));
  ASSERT_TRUE(Click(*a, "release", kHoldKey));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, [](const ButtonLook& l) { return l.state == 5 && !l.on; }, "held"));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, [](const ButtonLook& l) { return l.state == 5; }, "held by A"));
  EXPECT_TRUE(FaceTurns(screenA, button, kHeldFace)) << "A's button looks held";
  KeepShot(screenA.Grab(), "day_held");
  EXPECT_TRUE(WritesSoon(*a, "Соединение переведено в режим удержания"));
  EXPECT_TRUE(WritesSoon(*b, "Соединение переведено в режим удержания удаленным пользователем"));
  ASSERT_TRUE(Click(*a, "press", kHoldKey));
  ASSERT_TRUE(Click(*a, "release", kHoldKey));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A took the call back";
  EXPECT_TRUE(FaceTurns(screenA, button, kTalkingFace)) << "A's button looks talking again";
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true})) << "B sees the call taken back";
  EXPECT_TRUE(WritesSoon(*a, "Соединение переведено в режим разговора"));
  EXPECT_TRUE(WritesSoon(*b, "Соединение переведено в режим разговора удаленным пользователем"));

  // A clears; both buttons rest, both terminals announce themselves free, and each operator reads how
  // the call went. The capture decodes cleanly.
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));
  ExpectCleanCapture(capture);
  ExpectCallWrittenByBoth();

  // Both daily log files hold the call once the terminals have ended; B's its three digits.
  StopBoth();
  EXPECT_EQ(DailyLogLines(*b, "Received UserInputIndication(alphanumeric)"), 3u) << "B's log, in " << b->Directory();
  for (const Terminal* t : {a.get(), b.get()}) {
    const std::string& peer = (t == a.get() ? b : a)->Address();
    for (const char* event : {"Соединение установлено Абонент: ", "Разъединение соединения Абонент: "})
      EXPECT_EQ(DailyLogLines(*t, event + peer), 1u) << t->Name() << "'s log, in " << t->Directory();
  }

  AKeptTheButtonForB();

  // Printed, and kept for the CI run, which shows the output of failed tests only.
  const std::string timings = fmt::format(
      "operator's day: start-up to ready window A {} ms, B {} ms; press to ring {} ms; answer to speech {} ms; "
      "A hears B at {:.1f} dB of what B hears of A\n",
      a->StartupTime().count(), b->StartupTime().count(), pressToRing.count(), answerToSpeech, levelDb);
  std::printf("%s", timings.c_str());
  std::ofstream(DAY_TIMINGS_FILE) << timings;
}

}  // namespace
}  // namespace systemtest
