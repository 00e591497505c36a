// Two real terminals on one bridge: the operator of A presses the button of B, B's button rings, B answers
// by its button, a 1000 Hz tone into A's headset microphone comes out of B's headset and a 600 Hz tone the
// other way, both terminals announce themselves busy, A clears, both buttons go back to idle and both
// terminals announce themselves free; the call's packets decode cleanly in tshark; each operator's
// information window holds the established and cleared lines of the call; a transferred call nobody took
// is called back by its button.
//
// On virtual X screens, the real windows blink, open their menus under real right clicks and show every
// text whole; and after a terminal's first process is killed, its standby copy takes over and calls with
// sound both ways. Settings stored before a terminal starts take effect.
//
// CORVANE_CALL_ROUNDS (default 1) repeats the call between the same two terminals; from the second round
// on, their thread and descriptor counts must come back to what they were after the first (scripts/call-loop
// runs 50 rounds).
#include "terminal_pair.h"
#include "virtual_screen.h"

#include "platform/config_store.h"
#include "support/goertzel.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include <QRect>

#include <csignal>
#include <set>

#include <sys/wait.h>

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitUntil;

constexpr const char* kButtonOfB = "Пульт Б";
constexpr const char* kButtonOfA = "Пульт А";

int Rounds() {
  const char* text = std::getenv("CORVANE_CALL_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

std::string LookText(const ButtonLook& look) {
  return fmt::format("state {} blink {} on {}", look.state, look.blink, look.on ? 1 : 0);
}

constexpr std::size_t kToneWindow = 1600;  // 200 ms

/// The samples of a recording (16-bit PCM at 8000 Hz after a 44-byte header, still being written).
std::vector<std::int16_t> RecordedSamples(const fs::path& wav) {
  constexpr std::size_t kHeader = 44;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeader) return {};
  std::vector<std::int16_t> samples((bytes.size() - kHeader) / 2);
  std::memcpy(samples.data(), bytes.data() + kHeader, samples.size() * 2);
  return samples;
}

/// Whether the 200 ms of `samples` from `from` hold the tone `frequency` well above the tone `other`.
bool HoldsTone(const std::vector<std::int16_t>& samples, std::size_t from, double frequency, double other) {
  const double wanted = testsupport::goertzelPower(samples, from, kToneWindow, frequency);
  return wanted > 1e9 && wanted > 20 * testsupport::goertzelPower(samples, from, kToneWindow, other);
}

/// Whether the last 200 ms of a recording hold the tone `frequency` well above the tone `other`.
bool Hears(const fs::path& wav, double frequency, double other) {
  const std::vector<std::int16_t> samples = RecordedSamples(wav);
  return samples.size() >= 2 * kToneWindow && HoldsTone(samples, samples.size() - kToneWindow, frequency, other);
}

/// Whether some 200 ms of a recording hold the tone `frequency` well above 1000 Hz.
bool HeardAnywhere(const fs::path& wav, double frequency) {
  const std::vector<std::int16_t> samples = RecordedSamples(wav);
  for (std::size_t from = 0; from + kToneWindow <= samples.size(); from += kToneWindow / 4)
    if (HoldsTone(samples, from, frequency, 1000)) return true;
  return false;
}

/// Whether `source` announced itself busy and afterwards free.
bool BusyThenFree(const std::vector<std::pair<std::string, bool>>& flags, const std::string& source) {
  bool busy = false;
  for (const auto& [sender, flag] : flags) {
    if (sender != source) continue;
    if (flag) busy = true;
    if (busy && !flag) return true;
  }
  return false;
}

/// Where the terminal shows the button on its screen.
QRect Where(Terminal& t, const char* caption) {
  int x = 0, y = 0, w = 0, h = 0;
  std::sscanf(t.Command(fmt::format("where {}", caption)).c_str(), "where %d %d %d %d", &x, &y, &w, &h);
  return QRect(x, y, w, h);
}

void KeepShot(const QImage& shot, const std::string& name) {
  shot.save(QString::fromStdString(std::string(SCREENSHOT_DIR) + "/" + name + ".png"));
}

class TwoTerminalsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-system-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    ASSERT_NE(made, nullptr) << "no directory for the terminals' files: " << std::strerror(errno);
    dir = made;
    std::string failure;
    if (!network.build(failure)) GTEST_SKIP() << "network namespaces unavailable: " << failure;
    a = std::make_unique<Terminal>("А", network.node(0), network.address(0), network.broadcastAddress(), dir / "a");
    b = std::make_unique<Terminal>("Б", network.node(1), network.address(1), network.broadcastAddress(), dir / "b");
    a->Configure(kButtonOfB, b->Address());
    b->Configure(kButtonOfA, a->Address());
  }
  void TearDown() override {
    a.reset();
    b.reset();
    if (!HasFailure()) fs::remove_all(dir);
    else std::printf("the terminals' files are kept in %s\n", dir.c_str());
  }
  /// Waits until the button shows `wanted`; on time-out the failure names the look it kept.
  ::testing::AssertionResult ShowsSoon(Terminal& t, const char* caption, const ButtonLook& wanted) {
    return ShowsSoon(t, caption, [&](const ButtonLook& look) { return look == wanted; }, LookText(wanted));
  }
  ::testing::AssertionResult ShowsSoon(Terminal& t, const char* caption,
                                       const std::function<bool(const ButtonLook&)>& wanted, const std::string& what) {
    ButtonLook look;
    if (waitUntil([&] { return wanted(look = t.Look(caption)); }, 10s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.Name() << ": button " << caption << " shows " << LookText(look)
                                         << ", not " << what << "\n" << t.OutputTail();
  }
  /// Whether the terminal's information window holds `line` within the time-out.
  ::testing::AssertionResult WritesSoon(Terminal& t, const std::string& line) {
    std::string answer;
    if (waitUntil([&] { return (answer = t.Command("info " + line)) != "info 0"; }, 10s) && answer.starts_with("info "))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.Name() << ": no information line \"" << line << "\" (" << answer << ")\n"
                                         << t.OutputTail();
  }
  /// Presses or releases the button as an operator would; a press the button drops because it came
  /// within its debounce time of the one before is tried again.
  ::testing::AssertionResult Click(Terminal& t, const std::string& command, const char* caption) {
    std::string answer;
    if (waitUntil([&] { return (answer = t.Command(command + " " + caption)) != "error pressed again too soon"; }, 5s) &&
        answer == "ok")
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.Name() << ": " << command << " " << caption << ": " << answer;
  }
  /// Each operator speaks a tone into the headset's microphone; each hears the other's.
  void Speak() {
    const fs::path heardByA = dir / "heard-by-a.wav";
    const fs::path heardByB = dir / "heard-by-b.wav";
    const std::string headset = fmt::format("\"{}\"", Terminal::kHeadset);
    a->UsbSim().Send(fmt::format("tone {} 1000", headset));
    b->UsbSim().Send(fmt::format("tone {} 600", headset));
    a->UsbSim().Send(fmt::format("record {} {}", headset, heardByA.string()));
    b->UsbSim().Send(fmt::format("record {} {}", headset, heardByB.string()));
    EXPECT_TRUE(waitUntil([&] { return Hears(heardByB, 1000, 600); }, 10s)) << "B hears A's 1000 Hz";
    EXPECT_TRUE(waitUntil([&] { return Hears(heardByA, 600, 1000); }, 10s)) << "A hears B's 600 Hz";
    for (Terminal* t : {a.get(), b.get()}) {
      t->UsbSim().Send(fmt::format("record {} off", headset));
      t->UsbSim().Send(fmt::format("tone {} off", headset));
    }
  }

  /// One call from A to B, answered and cleared by the buttons (latching: a press calls or answers, its
  /// release clears).
  void Call() {
    ASSERT_TRUE(Click(*a, "press", kButtonOfB));
    EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, true})) << "A's button shows the call going out";
    ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "B's button rings";
    ASSERT_TRUE(Click(*b, "press", kButtonOfA));
    EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {2, 1, true})) << "B's button shows the call connected";
    EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {2, 1, true})) << "A's button shows the call connected";
    Speak();
    ASSERT_TRUE(Click(*a, "release", kButtonOfB));
    EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, false}));
    EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {3, 1, false}));
  }

  /// A terminal's button is unavailable (0) until that terminal is heard on the network, then ready (1) or,
  /// once the terminal has said it is free, idle (3).
  static bool Available(const ButtonLook& look) { return (look.state == 1 || look.state == 3) && !look.on; }
  void StartBoth(bool outliveMain = false) {
    std::string failure;
    ASSERT_TRUE(a->Start(failure, outliveMain)) << failure;
    ASSERT_TRUE(b->Start(failure)) << failure;
    ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, Available, "ready or idle"));
    ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, Available, "ready or idle"));
    // The web pages' listener opens five seconds after the start-up with threads of its own: counts of
    // threads taken later find it running.
    for (Terminal* t : {a.get(), b.get()}) ASSERT_TRUE(WritesSoon(*t, "Opened master socket for HTTP (port:9000)"));
  }

  fs::path dir;
  BridgeNetwork network;
  std::unique_ptr<Terminal> a, b;
};

TEST_F(TwoTerminalsTest, ButtonsCallAnswerAndClearBetweenTwoTerminals) {
  StartBoth();
  if (HasFatalFailure()) return;

  BridgeCapture capture(network.hub(), dir / "call.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  Call();
  if (HasFatalFailure()) return;
  // The free announcement follows the release at once; the capture waits for it before it stops.
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto flags = StateBusyFlags(capture.File());
        return BusyThenFree(flags, a->Address()) && BusyThenFree(flags, b->Address());
      },
      10s))
      << "both terminals announce themselves busy and then free";
  capture.Stop();
  const std::string rtpHeuristics = "-o rtp.heuristic_rtp:TRUE";
  EXPECT_EQ(Tshark(capture.File(), rtpHeuristics +
                                       " -Y '(_ws.malformed || _ws.expert.severity >= warning) && !(udp.port == 25000)'"),
            "")
      << "the call's packets decode cleanly";
  EXPECT_NE(Tshark(capture.File(), "-Y 'h225.h323_message_body == 0' -T fields -e frame.number"), "")
      << "the capture holds the call's set-up";
  for (const Terminal* t : {a.get(), b.get()})
    EXPECT_NE(Tshark(capture.File(), rtpHeuristics + " -Y 'rtp && ip.src == " + t->Address() + "' -T fields -e rtp.seq"),
              "")
        << "the capture holds " << t->Name() << "'s speech";

  // Each operator reads that the call came through and how it ended: A cleared it, B was cleared.
  for (Terminal* t : {a.get(), b.get()}) {
    EXPECT_TRUE(WritesSoon(*t, "Соединение установлено"));
    EXPECT_TRUE(WritesSoon(*t, "Разъединение соединения"));
  }
  EXPECT_TRUE(WritesSoon(*a, "Абонент: " + b->Address()));
  EXPECT_TRUE(WritesSoon(*a, "Причина: исходящее разъединение"));
  EXPECT_TRUE(WritesSoon(*b, "Абонент: " + a->Address()));
  EXPECT_TRUE(WritesSoon(*b, "Причина: входящее разъединение"));

  // A transferred call from B that A's operator did not take: A writes it and calls B back by its button.
  ASSERT_EQ(a->Command("transfer-timeout 300@10.0.0.99$" + b->Address()), "ok");
  EXPECT_TRUE(WritesSoon(*a, "Абонент: 300"));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "A's call back rings on B";
  ASSERT_TRUE(Click(*b, "press", kButtonOfA));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {2, 1, true}));
  ASSERT_TRUE(Click(*a, "release", kButtonOfB));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {3, 1, false}));

  // B's operator answers A's call from the incoming queue instead of the button; the call leaves the queue.
  ASSERT_TRUE(Click(*a, "press", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "A's call rings on B";
  std::string queue;
  EXPECT_TRUE(waitUntil([&] { return (queue = b->Command("queue")).starts_with("queue 1 | "); }, 10s)) << queue;
  ASSERT_EQ(b->Command("queue-answer 0"), "ok");
  EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {2, 1, true})) << "the call answered from the queue is connected on B";
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {2, 1, true})) << "and on A";
  EXPECT_TRUE(waitUntil([&] { return (queue = b->Command("queue")) == "queue 0"; }, 10s)) << queue;
  ASSERT_TRUE(Click(*a, "release", kButtonOfB));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {3, 1, false}));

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

  for (Terminal* t : {a.get(), b.get()}) {
    const auto status = t->Stop();
    ASSERT_TRUE(status.has_value()) << t->Name() << " did not stop on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << t->Name() << ":\n" << t->OutputTail();
  }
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
  const QRect button = Where(*a, kButtonOfB);
  ASSERT_FALSE(button.isEmpty());
  const auto menuShows = [&](const std::string& wanted) {
    return waitUntil([&] { return a->Command("popup") == "popup " + wanted; }, 5s);
  };
  ASSERT_TRUE(screenA.Click(button.center() + QPoint(0, 3 * button.height()), 3));
  EXPECT_TRUE(menuShows("Меню страницы")) << a->Command("popup");
  KeepShot(screenA.Grab(), "page_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));
  ASSERT_TRUE(screenA.Click(button.center(), 3));
  EXPECT_TRUE(menuShows("Меню кнопки")) << a->Command("popup");
  KeepShot(screenA.Grab(), "button_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));

  // A calls: its button changes face; B's button rings, its face changing with the blink phases.
  const QImage idle = screenA.Grab().copy(button);
  ASSERT_FALSE(idle.isNull()) << "no frame buffer to read";
  ASSERT_TRUE(Click(*a, "press", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, true})) << "A's button shows the call going out";
  const QImage calling = screenA.Grab();
  EXPECT_NE(calling.copy(button), idle) << "the calling button looks as it did before the call";
  KeepShot(calling, "calling");
  const QRect ringing = Where(*b, kButtonOfA);
  std::set<QRgb> faces;
  waitUntil(
      [&] {
        const QImage shot = screenB.Grab();
        const QRgb face = shot.pixel(ringing.center() + QPoint(0, ringing.height() / 3));
        if (faces.insert(face).second) KeepShot(shot, fmt::format("ringing_{}", faces.size()));
        return faces.size() >= 2;
      },
      3s);
  EXPECT_GE(faces.size(), 2u) << "the ringing button keeps one face";
  ASSERT_TRUE(Click(*a, "release", kButtonOfB));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, {3, 1, false}));
}

TEST_F(TwoTerminalsTest, StandbyCopyTakesOverAndItsCallCarriesSoundBothWays) {
  StartBoth(/*outliveMain=*/true);
  if (HasFatalFailure()) return;
  const pid_t first = a->MainInstancePid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::string failure;
  ASSERT_TRUE(a->WaitTakeover(first, failure)) << failure;
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, Available, "ready or idle"));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, Available, "ready or idle"));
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

  const fs::path heardByA = dir / "ring-back.wav";
  const std::string headset = fmt::format("\"{}\"", Terminal::kHeadset);
  a->UsbSim().Send(fmt::format("record {} {}", headset, heardByA.string()));
  ASSERT_TRUE(Click(*a, "press", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "B's button rings";
  EXPECT_TRUE(waitUntil([&] { return HeardAnywhere(heardByA, 425); }, 10s)) << "A hears the 425 Hz ring-back";
  a->UsbSim().Send(fmt::format("record {} off", headset));
  ASSERT_TRUE(Click(*a, "release", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, [](const ButtonLook& look) { return look.state != 4; }, "no ringing"))
      << "B stops ringing";

  ASSERT_TRUE(Click(*b, "press", kButtonOfA));
  EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {2, 1, true})) << "A answered B's call by itself";
  ASSERT_TRUE(Click(*b, "release", kButtonOfA));
  EXPECT_TRUE(ShowsSoon(*a, kButtonOfB, Available, "ready or idle"));
}

// The web pages of a running terminal in a real browser inside its namespace: the status page shows the
// call to the peer; the administrator's post is stored, and a device change makes the terminal load it.
TEST_F(TwoTerminalsTest, TheWebPagesShowTheCallAndStoreAPostedValue) {
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("Parameters", "Username", "admin");
    store.setString("Parameters", "Password", "secret");
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "press", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false}));
  ASSERT_TRUE(Click(*b, "press", kButtonOfA));
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, {2, 1, true}));

  const fs::path profile = dir / "browser";
  fs::create_directories(profile);
  NamespacedProcess check(network.node(0), {"/usr/bin/python3", WEB_PAGES_CHECK, b->Address(), profile.string()},
                          {"HOME=" + profile.string(), "PATH=/usr/bin:/bin"}, dir / "web-check.log");
  const auto status = check.Stop(0, 120s);
  std::ifstream log(dir / "web-check.log");
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(status.has_value()) << "the browser check did not end:\n" << output;
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 77) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output << "\n" << a->OutputTail();
  EXPECT_TRUE(waitUntil([&] {
    return platform::ConfigStore(a->SettingsFile()).getInteger("EndPointParameters", "IncomingQueueSize", 3) == 1;
  }, 40s)) << "the posted value reaches the settings file (the flush waits up to 30 s under steady saves)";
}

// Digits keyed on A's keypad during a call reach B as user input, each as it is keyed; "*" and "#" stay
// in A's dial string.
TEST_F(TwoTerminalsTest, DigitsKeyedDuringACallArriveAtTheOtherTerminalAsUserInput) {
  StartBoth();
  if (HasFatalFailure()) return;
  BridgeCapture capture(network.hub(), dir / "keypad.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  ASSERT_TRUE(Click(*a, "press", kButtonOfB));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", kButtonOfA));
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, {2, 1, true})) << "A's button shows the call connected";

  ASSERT_EQ(a->Command("keypad 12*3#"), "ok");
  const std::string toB = "-Y 'h245.alphanumeric && ip.dst == " + b->Address() + "' -T fields -e h245.alphanumeric";
  // One frame may carry several of them: tshark lists those separated by commas.
  const auto digits = [](std::string fields) {
    std::erase_if(fields, [](char c) { return c == ',' || c == '\n'; });
    return fields;
  };
  std::string received;
  EXPECT_TRUE(waitUntil([&] { return (received = digits(Tshark(capture.File(), toB))) == "123"; }, 10s))
      << "B is sent the digits as user input, one by one: \"" << received << "\"";

  ASSERT_TRUE(Click(*a, "release", kButtonOfB));
  EXPECT_TRUE(ShowsSoon(*b, kButtonOfA, {3, 1, false}));
  capture.Stop();
  ASSERT_TRUE(b->Stop().has_value());
  // B's own log shows that its stack took each of them as user input.
  std::size_t taken = 0;
  for (const auto& entry : fs::directory_iterator(dir / "b")) {
    if (!entry.path().filename().string().starts_with(b->Address() + "-")) continue;
    std::ifstream log(entry.path());
    for (std::string line; std::getline(log, line);)
      taken += line.find("Received UserInputIndication(alphanumeric)") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(taken, 3u) << "B's log, in " << (dir / "b");
}

}  // namespace
}  // namespace systemtest
