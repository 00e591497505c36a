// Two real terminals on one bridge: the operator of A presses the button of B, B's button rings, B answers
// by its button, a 1000 Hz tone into A's headset microphone comes out of B's headset and a 600 Hz tone the
// other way, both terminals announce themselves busy, A clears, both buttons go back to idle and both
// terminals announce themselves free; the call's packets decode cleanly in tshark.
//
// CORVANE_CALL_ROUNDS (default 1) repeats the call between the same two terminals; from the second round
// on, their thread and descriptor counts must come back to what they were after the first (scripts/call-loop
// runs 50 rounds).
#include "terminal_pair.h"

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

/// Whether the last 200 ms of a recording (16-bit PCM at 8000 Hz after a 44-byte header, still being
/// written) hold the tone `frequency` well above the tone `other`.
bool Hears(const fs::path& wav, double frequency, double other) {
  constexpr std::size_t kHeader = 44;
  constexpr std::size_t kWindow = 1600;
  std::ifstream in(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeader + 2 * kWindow) return false;
  std::vector<std::int16_t> samples((bytes.size() - kHeader) / 2);
  std::memcpy(samples.data(), bytes.data() + kHeader, samples.size() * 2);
  const std::size_t from = samples.size() - kWindow;
  const double wanted = testsupport::goertzelPower(samples, from, kWindow, frequency);
  const double unwanted = testsupport::goertzelPower(samples, from, kWindow, other);
  return wanted > 1e9 && wanted > 20 * unwanted;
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

  fs::path dir;
  BridgeNetwork network;
  std::unique_ptr<Terminal> a, b;
};

TEST_F(TwoTerminalsTest, ButtonsCallAnswerAndClearBetweenTwoTerminals) {
  std::string failure;
  ASSERT_TRUE(a->Start(failure)) << failure;
  ASSERT_TRUE(b->Start(failure)) << failure;
  // A terminal's button is unavailable (0) until that terminal is heard on the network, then ready (1) or,
  // once the terminal has said it is free, idle (3).
  const auto available = [](const ButtonLook& look) { return (look.state == 1 || look.state == 3) && !look.on; };
  ASSERT_TRUE(ShowsSoon(*a, kButtonOfB, available, "ready or idle"));
  ASSERT_TRUE(ShowsSoon(*b, kButtonOfA, available, "ready or idle"));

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

}  // namespace
}  // namespace systemtest
