// The fixture of the system tests: two terminals A and B on one bridge, each with a call button for the
// other, and what their operators do and see: presses and releases of buttons, the looks of the buttons,
// the lines of the information windows and the tones each hears in the headset.
#pragma once

#include "terminal_pair.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace systemtest {

/// Whether the last 200 ms of a recording hold the tone `frequency` well above the tone `other`.
bool Hears(const std::filesystem::path& wav, double frequency, double other);
/// Whether some 200 ms of a recording hold the tone `frequency` well above 1000 Hz.
bool HeardAnywhere(const std::filesystem::path& wav, double frequency);
/// The greatest power of the tone `frequency` in any 200 ms of a recording.
double LoudestTone(const std::filesystem::path& wav, double frequency);
/// Whether `source` announced itself busy and afterwards free.
bool BusyThenFree(const std::vector<std::pair<std::string, bool>>& flags, const std::string& source);
/// Where the terminal shows the button on its screen.
QRect Where(Terminal& t, const std::string& caption);
/// Keeps a screenshot in the build's gallery folder as `name`.png.
void KeepShot(const QImage& shot, const std::string& name);
/// The two terminals' screens in one picture, A on the left and B on the right, as an operator beside both
/// would see them.
QImage SideBySide(const QImage& a, const QImage& b);
std::string LookText(const ButtonLook& look);
/// How many lines of the terminal's daily log files hold `text`.
std::size_t DailyLogLines(const Terminal& t, const std::string& text);

class TwoTerminalsTest : public ::testing::Test {
protected:
  /// `terminals` namespaces on the bridge: A and B take the first two, a test the others.
  explicit TwoTerminalsTest(int terminals = 2) : network(terminals) {}
  void SetUp() override;
  void TearDown() override;
  /// Writes both terminals' settings before they start: a button captioned `buttonOfB` for B on A, and
  /// one captioned `buttonOfA` for A on B.
  virtual void ConfigureTerminals();

  /// Waits until the button shows `wanted`; on time-out the failure names the look it kept.
  ::testing::AssertionResult ShowsSoon(Terminal& t, const std::string& caption, const ButtonLook& wanted);
  ::testing::AssertionResult ShowsSoon(Terminal& t, const std::string& caption,
                                       const std::function<bool(const ButtonLook&)>& wanted, const std::string& what);
  /// How many lines `line` the terminal's information window holds; -1 when it gives no count.
  static int Written(Terminal& t, const std::string& line);
  /// Whether the terminal's information window comes to hold more lines `line` than `before` (any at all
  /// by default) within the time-out.
  ::testing::AssertionResult WritesSoon(Terminal& t, const std::string& line, int before = 0);
  /// Presses or releases the button as an operator would; a press the button drops because it came
  /// within its debounce time of the one before is tried again.
  ::testing::AssertionResult Click(Terminal& t, const std::string& command, const std::string& caption);

  /// How loud each operator heard the other's tone: its greatest power in 200 ms of the recording.
  struct Heard {
    double byA = 0;
    double byB = 0;
  };
  /// Each operator speaks a tone into the headset's microphone, A 1000 Hz and B 600 Hz; each hears the
  /// other's.
  Heard Speak() { return Speak(*a, *b); }
  /// The same between `first` (1000 Hz, its hearing in byA) and `second` (600 Hz, its hearing in byB).
  Heard Speak(Terminal& first, Terminal& second);
  /// One call from A to B, answered and cleared by the buttons (latching: a press calls or answers, its
  /// release clears).
  void Call();
  /// A's operator presses the button of B while A's headset records into `recording`: B's button rings and
  /// A hears the 425 Hz ring-back; then the recording stops. `pressToRing`, when given, gets the time from
  /// the press to B's ringing.
  void RingBackReachesA(const std::filesystem::path& recording, std::chrono::milliseconds* pressToRing = nullptr);
  /// B's operator answers A's ringing call from the incoming queue instead of the button: the call is
  /// connected on both terminals and leaves the queue. `answered`, when given, gets the moment of the answer.
  void BAnswersFromTheQueue(std::chrono::steady_clock::time_point* answered = nullptr);

  /// Keys `keys` on A's keypad during a call and waits until the capture holds `digits` sent to B as user
  /// input; one frame may carry several of them.
  ::testing::AssertionResult KeysReachB(const BridgeCapture& capture, const std::string& keys, const std::string& digits);
  /// After A cleared a call: waits until both terminals have announced themselves busy and then free, stops
  /// the capture and finds the call's set-up and both speech streams in it, every packet decoding cleanly.
  void ExpectCleanCapture(BridgeCapture& capture);
  /// Each operator's information window holds that the call came through and how it ended: A cleared
  /// it, B was cleared.
  void ExpectCallWrittenByBoth();

  /// Stops both terminals with SIGTERM; each ends at once with exit code 0.
  void StopBoth();

  /// The administrator's login of the web pages, "user:password", that SetAdministrator stores.
  static constexpr const char* kLogin = "admin:secret";
  /// Stores the administrator's user name and password of kLogin in the terminal's settings.
  static void SetAdministrator(Terminal& t);
  /// What one step of web_pages_check.py in a browser inside a terminal's namespace ended with.
  struct BrowserStep {
    std::optional<int> status;  // the wait status; none when it did not end in time
    std::string output;
    bool Skipped() const;       // Selenium or Chromium is missing
    bool Passed() const;
  };
  /// Runs the step `arguments` of web_pages_check.py in a browser inside `t`'s namespace.
  BrowserStep Browse(Terminal& t, const std::vector<std::string>& arguments);

  /// A terminal's button is unavailable (0) until that terminal is heard on the network, then ready (1) or,
  /// once the terminal has said it is free, idle (3).
  static bool Available(const ButtonLook& look) { return (look.state == 1 || look.state == 3) && !look.on; }
  /// Starts A, then B, and waits until each shows the other's button usable and has opened its web pages.
  void StartBoth(bool outliveMain = false);

  std::string buttonOfB = "Пульт Б";
  std::string buttonOfA = "Пульт А";
  /// False when A starts without the button for B, which its operator adds later.
  bool aStartsWithButtonOfB = true;
  std::filesystem::path dir;
  BridgeNetwork network;
  std::unique_ptr<Terminal> a, b;

private:
  int m_browserRuns = 0;
};

}  // namespace systemtest
