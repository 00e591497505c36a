/*
 * Drives two terminal processes on one bridge through a call, judging it from outside: by the
 * answers to text commands, by tones found in the recorded headset sound, by captured packets and
 * by log files. SetUp builds the network and the terminals but starts neither, so a test can still
 * change settings before StartBoth; Call and its relatives need both running. Since everything
 * happens in other processes, almost every check polls with waitUntil up to a time-out rather than
 * looking once. Void helpers stop at a fatal failure without ending the test, so callers look at
 * HasFatalFailure afterwards.
 */
#include "two_terminals_fixture.h"

#include "platform/config_store.h"
#include "support/goertzel.h"
#include "support/recording_so_far.h"
#include "support/wait_until.h"

#include <QPainter>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace systemtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// 1600 samples in 200 ms means 8000 samples a second. The tones in use fit whole periods into
// that: 425 Hz makes 85, 600 Hz makes 120 and 1000 Hz makes 200, so one hardly leaks into the
// measured power of another.
constexpr std::size_t kToneWindow = 1600;  // 200 ms

/// Whether the 200 ms of `samples` from `from` hold the tone `frequency` well above the tone `other`.
bool HoldsTone(const std::vector<std::int16_t>& samples, std::size_t from, double frequency, double other) {
  const double wanted = testsupport::goertzelPower(samples, from, kToneWindow, frequency);
  // The fixed floor rejects silence, where two powers near zero could still stand in a ratio above
  // 20. With a wanted power of 4e9, the other tone must stay below 2e8.
  return wanted > 1e9 && wanted > 20 * testsupport::goertzelPower(samples, from, kToneWindow, other);
}

/// The count of an answer to "info": -1 when it holds none.
int LineCount(const std::string& answer) {
  // sscanf leaves the -1 alone when the answer does not match, so "info 0" gives 0, a real count,
  // while an error text gives -1.
  int lines = -1;
  std::sscanf(answer.c_str(), "info %d", &lines);
  return lines;
}

}  // namespace

bool Hears(const fs::path& wav, double frequency, double other) {
  const std::vector<std::int16_t> samples = testsupport::readRecordingSoFar(wav);
  // Two windows (3200 samples, 400 ms) must be there before the last one is judged. The size test
  // also comes first because the unsigned subtraction would wrap round on a shorter recording.
  return samples.size() >= 2 * kToneWindow && HoldsTone(samples, samples.size() - kToneWindow, frequency, other);
}

// Finds a tone that may have stopped by now, where Hears wants it still sounding at the end. The
// rival tone is fixed at 1000 Hz, so asking for 1000 itself can never succeed.
bool HeardAnywhere(const fs::path& wav, double frequency) {
  const std::vector<std::int16_t> samples = testsupport::readRecordingSoFar(wav);
  // Windows start at 0, 400, 800 and so on, overlapping by three quarters, so a burst of 2000
  // samples (250 ms) wholly contains at least one. A recording shorter than one window runs no
  // pass and counts as not heard.
  for (std::size_t from = 0; from + kToneWindow <= samples.size(); from += kToneWindow / 4)
    if (HoldsTone(samples, from, frequency, 1000)) return true;
  return false;
}

double LoudestTone(const fs::path& wav, double frequency) {
  const std::vector<std::int16_t> samples = testsupport::readRecordingSoFar(wav);
  // Stays 0 for a recording shorter than one window, which a caller comparing loudness sees as
  // silence.
  double loudest = 0;
  for (std::size_t from = 0; from + kToneWindow <= samples.size(); from += kToneWindow / 4)
    loudest = std::max(loudest, testsupport::goertzelPower(samples, from, kToneWindow, frequency));
  return loudest;
}

// Relies on `flags` being in the order of sending. For one source, free, busy, free gives true;
// busy alone, or free followed by busy, gives false, because a free flag counts only once a busy
// one has gone before.
bool BusyThenFree(const std::vector<std::pair<std::string, bool>>& flags, const std::string& source) {
  bool busy = false;
  for (const auto& [sender, flag] : flags) {
    if (sender != source) continue;
    if (flag) busy = true;
    if (busy && !flag) return true;
  }
  return false;
}

QRect Where(Terminal& t, const std::string& caption) {
  // An answer that does not parse leaves the zeros, so the caller gets an empty rectangle and can
  // test it with isEmpty().
  int x = 0, y = 0, w = 0, h = 0;
  std::sscanf(t.Command("where " + caption).c_str(), "where %d %d %d %d", &x, &y, &w, &h);
  return QRect(x, y, w, h);
}

void KeepShot(const QImage& shot, const std::string& name) {
  shot.save(QString::fromStdString(std::string(SCREENSHOT_DIR) + "/" + name + ".png"));
}

QImage SideBySide(const QImage& a, const QImage& b) {
  constexpr int kGap = 8;
  // Wide enough for both pictures and the gap, as high as the taller: two of 1024x768 give
  // 2056x768.
  QImage both(a.width() + kGap + b.width(), std::max(a.height(), b.height()), QImage::Format_RGB32);
  // A new QImage holds undefined pixels; the fill gives the gap and the space under a shorter
  // picture a definite colour.
  both.fill(Qt::darkGray);
  QPainter painter(&both);
  painter.drawImage(0, 0, a);
  painter.drawImage(a.width() + kGap, 0, b);
  return both;
}

std::string LookText(const ButtonLook& look) {
  return fmt::format("state {} blink {} on {}", look.state, look.blink, look.on ? 1 : 0);
}

std::size_t DailyLogLines(const Terminal& t, const std::string& text) {
  std::size_t lines = 0;
  for (const auto& entry : fs::directory_iterator(t.Directory())) {
    if (!entry.path().filename().string().starts_with(t.Address() + "-")) continue;
    std::ifstream log(entry.path());
    for (std::string line; std::getline(log, line);) lines += line.find(text) != std::string::npos ? 1 : 0;
  }
  return lines;
}

void TwoTerminalsTest::SetUp() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/corvane-system-XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  ASSERT_NE(made, nullptr) << "no directory for the terminals' files: " << std::strerror(errno);
  dir = made;
  std::string failure;
  // After a skip or a fatal failure here GoogleTest leaves out the test body but still runs
  // TearDown, with `a` and `b` still null.
  if (!network.build(failure)) GTEST_SKIP() << "network namespaces unavailable: " << failure;
  // The last part of each directory, "a" or "b", also serves as the speaker's name in the
  // recordings Speak makes.
  a = std::make_unique<Terminal>("А", network.node(0), network.address(0), network.broadcastAddress(), dir / "a");
  b = std::make_unique<Terminal>("Б", network.node(1), network.address(1), network.broadcastAddress(), dir / "b");
  // Called from SetUp and not from the constructor, so that a derived fixture's override is the
  // one that runs.
  ConfigureTerminals();
}

void TwoTerminalsTest::ConfigureTerminals() {
  a->Configure(buttonOfB, b->Address());
  b->Configure(buttonOfA, a->Address());
}

void TwoTerminalsTest::TearDown() {
  // The terminals go before the directory that holds their files; reset() does nothing on a
  // pointer SetUp never filled.
  a.reset();
  b.reset();
  // Non-fatal failures count too, so the logs and recordings of any failed test stay for
  // inspection.
  if (!HasFailure()) fs::remove_all(dir);
  else std::printf("the terminals' files are kept in %s\n", dir.c_str());
}

::testing::AssertionResult TwoTerminalsTest::ShowsSoon(Terminal& t, const std::string& caption,
                                                       const ButtonLook& wanted) {
  return ShowsSoon(t, caption, [&](const ButtonLook& look) { return look == wanted; }, LookText(wanted));
}

::testing::AssertionResult TwoTerminalsTest::ShowsSoon(Terminal& t, const std::string& caption,
                                                       const std::function<bool(const ButtonLook&)>& wanted,
                                                       const std::string& what) {
  ButtonLook look;
  // Each poll overwrites `look`, so after a time-out the message shows the last look seen, not the
  // first.
  if (waitUntil([&] { return wanted(look = t.Look(caption)); }, 10s)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << t.Name() << ": button " << caption << " shows " << LookText(look)
                                       << ", not " << what << "\n" << t.OutputTail();
}

// Take this count before an action and hand it to WritesSoon as `before` to wait for a new line
// among equal older ones.
int TwoTerminalsTest::Written(Terminal& t, const std::string& line) { return LineCount(t.Command("info " + line)); }

::testing::AssertionResult TwoTerminalsTest::WritesSoon(Terminal& t, const std::string& line, int before) {
  std::string answer;
  int lines = -1;
  // An answer that is no count ends the wait at once: the terminal did not take the question.
  const auto settled = [&] {
    lines = LineCount(answer = t.Command("info " + line));
    return lines < 0 || lines > before;
  };
  // The wait also ends well on -1, so the count is compared again: with `before` 2, an answer of 3
  // succeeds and -1 fails without using up the 10 s.
  if (waitUntil(settled, 10s) && lines > before) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << t.Name() << ": no information line \"" << line << "\" beyond the first "
                                       << before << " (" << answer << ")\n" << t.OutputTail();
}

::testing::AssertionResult TwoTerminalsTest::Click(Terminal& t, const std::string& command,
                                                   const std::string& caption) {
  std::string answer;
  // Only the debounce answer is worth another try. Any other answer ends the wait, and only "ok"
  // is a success, so a different error is reported at once in the terminal's own words.
  if (waitUntil([&] { return (answer = t.Command(command + " " + caption)) != "error pressed again too soon"; }, 5s) &&
      answer == "ok")
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << t.Name() << ": " << command << " " << caption << ": " << answer;
}

TwoTerminalsTest::Heard TwoTerminalsTest::Speak(Terminal& first, Terminal& second) {
  // Each recording lies in the hearer's directory, named after the speaker: dir/b/heard-from-c.wav.
  const auto recording = [](const Terminal& hearer, const Terminal& speaker) {
    return hearer.Directory() / fmt::format("heard-from-{}.wav", speaker.Directory().filename().string());
  };
  const fs::path heardByFirst = recording(first, second);
  const fs::path heardBySecond = recording(second, first);
  const std::string headset = fmt::format("\"{}\"", Terminal::kHeadset);
  first.UsbSim().Send(fmt::format("tone {} 1000", headset));
  second.UsbSim().Send(fmt::format("tone {} 600", headset));
  first.UsbSim().Send(fmt::format("record {} {}", headset, heardByFirst.string()));
  second.UsbSim().Send(fmt::format("record {} {}", headset, heardBySecond.string()));
  // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value,
  // and this way both directions are reported even if the first is silent.
  EXPECT_TRUE(waitUntil([&] { return Hears(heardBySecond, 1000, 600); }, 10s))
      << second.Name() << " hears " << first.Name() << "'s 1000 Hz";
  EXPECT_TRUE(waitUntil([&] { return Hears(heardByFirst, 600, 1000); }, 10s))
      << first.Name() << " hears " << second.Name() << "'s 600 Hz";
  // A further 400 ms of steady tone in both recordings, so that their loudest windows lie wholly inside it.
  const std::size_t soFarByFirst = testsupport::readRecordingSoFar(heardByFirst).size();
  const std::size_t soFarBySecond = testsupport::readRecordingSoFar(heardBySecond).size();
  waitUntil([&] {
    return testsupport::readRecordingSoFar(heardByFirst).size() >= soFarByFirst + 2 * kToneWindow &&
           testsupport::readRecordingSoFar(heardBySecond).size() >= soFarBySecond + 2 * kToneWindow;
  }, 5s);
  // Recording stops before the tones do, so the files do not gain a silent tail from the tones
  // being switched off.
  for (Terminal* t : {&first, &second}) t->UsbSim().Send(fmt::format("record {} off", headset));
  for (Terminal* t : {&first, &second}) t->UsbSim().Send(fmt::format("tone {} off", headset));
  // Measured crosswise: `first` spoke 1000 Hz and so hears 600 Hz.
  return {LoudestTone(heardByFirst, 600), LoudestTone(heardBySecond, 1000)};
}

// Looks read as state, blink, on. A's button goes from {3, 1, true} while calling to {2, 1, true}
// when connected and ends at {3, 1, false}; B's starts ringing with {4, 4, false}. Steps that
// later ones build on are ASSERTs, the rest only EXPECTs. Ending with both buttons idle is what
// lets the call be repeated on the same terminals.
void TwoTerminalsTest::Call() {
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the call going out";
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true})) << "B's button shows the call connected";
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A's button shows the call connected";
  Speak();
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));
}

void TwoTerminalsTest::RingBackReachesA(const fs::path& recording, std::chrono::milliseconds* pressToRing) {
  const std::string headset = fmt::format("\"{}\"", Terminal::kHeadset);
  // Started before the press, so that the ring-back cannot begin unrecorded.
  a->UsbSim().Send(fmt::format("record {} {}", headset, recording.string()));
  // Taken before Click, so the measured time includes any retries for debounce and the polling
  // until B is seen ringing. If a step before the measurement fails, `*pressToRing` keeps its old
  // value.
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  if (pressToRing != nullptr)
    *pressToRing = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
  EXPECT_TRUE(waitUntil([&] { return HeardAnywhere(recording, 425); }, 10s)) << "A hears the 425 Hz ring-back";
  a->UsbSim().Send(fmt::format("record {} off", headset));
}

void TwoTerminalsTest::BAnswersFromTheQueue(std::chrono::steady_clock::time_point* answered) {
  std::string queue;
  // Needs A's call to be waiting already. The space after the 1 makes this exactly one call:
  // "queue 10 | " would not match, and entry 0 below is then the only one.
  ASSERT_TRUE(waitUntil([&] { return (queue = b->Command("queue")).starts_with("queue 1 | "); }, 10s)) << queue;
  // Noted before the command is sent, so a delay measured from here includes the terminal's
  // handling of it.
  if (answered != nullptr) *answered = std::chrono::steady_clock::now();
  ASSERT_EQ(b->Command("queue-answer 0"), "ok");
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true})) << "the call answered from the queue is connected on B";
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "and on A";
  EXPECT_TRUE(waitUntil([&] { return (queue = b->Command("queue")) == "queue 0"; }, 10s)) << queue;
}

::testing::AssertionResult TwoTerminalsTest::KeysReachB(const BridgeCapture& capture, const std::string& keys,
                                                        const std::string& digits) {
  const std::string answer = a->Command("keypad " + keys);
  if (answer != "ok") return ::testing::AssertionFailure() << "keypad " << keys << ": " << answer;
  const std::string toB = "-Y 'h245.alphanumeric && ip.dst == " + b->Address() + "' -T fields -e h245.alphanumeric";
  std::string received;
  // Each poll reads the capture from its beginning. Frames printed as "1", "2" and "3" on separate
  // lines join to "123"; the comparison is for equality, so a repeated or extra digit fails as
  // surely as a missing one.
  const bool arrived = waitUntil(
      [&] {
        // tshark lists the values of one frame separated by commas.
        received = Tshark(capture.File(), toB);
        std::erase_if(received, [](char c) { return c == ',' || c == '\n'; });
        return received == digits;
      },
      10s);
  if (arrived) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "B is sent \"" << received << "\" as user input, not \"" << digits << "\"";
}

void TwoTerminalsTest::ExpectCleanCapture(BridgeCapture& capture) {
  // The free announcement follows the release at once; the capture waits for it before it stops.
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto flags = StateBusyFlags(capture.File());
        return BusyThenFree(flags, a->Address()) && BusyThenFree(flags, b->Address());
      },
      10s))
      << "both terminals announce themselves busy and then free";
  // The checks below need the finished file; the wait above reads it while it still grows.
  capture.Stop();
  // Lets tshark recognise RTP by the look of the packets, without first having tied the ports to a
  // call.
  const std::string rtpHeuristics = "-o rtp.heuristic_rtp:TRUE";
  // No output means no malformed packet and none with a warning or worse, UDP port 25000 left
  // aside. An empty capture would pass this as well, which is why the following checks demand the
  // set-up and speech from each address.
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
}

// Every WritesSoon here uses the default `before` of 0, so a line left by an earlier call
// satisfies it too.
void TwoTerminalsTest::ExpectCallWrittenByBoth() {
  for (Terminal* t : {a.get(), b.get()}) {
    EXPECT_TRUE(WritesSoon(*t, "Соединение установлено"));
    EXPECT_TRUE(WritesSoon(*t, "Разъединение соединения"));
  }
  EXPECT_TRUE(WritesSoon(*a, "Абонент: " + b->Address()));
  EXPECT_TRUE(WritesSoon(*a, "Причина: исходящее разъединение"));
  EXPECT_TRUE(WritesSoon(*b, "Абонент: " + a->Address()));
  EXPECT_TRUE(WritesSoon(*b, "Причина: входящее разъединение"));
}

void TwoTerminalsTest::StopBoth() {
  for (Terminal* t : {a.get(), b.get()}) {
    const auto status = t->Stop();
    ASSERT_TRUE(status.has_value()) << t->Name() << " did not stop on SIGTERM";
    // WIFEXITED comes first because an exit code means something only for a process that ended by
    // itself, not for one killed by a signal.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << t->Name() << ":\n" << t->OutputTail();
  }
}

// Splits at the first colon, so "user:a:b" would give the name "user" and the password "a:b". Call
// it before the terminal starts; the flush puts the values on disk for that other process to read.
void TwoTerminalsTest::SetAdministrator(Terminal& t) {
  const std::string login = kLogin;
  platform::ConfigStore store(t.SettingsFile());
  store.setString("Parameters", "Username", login.substr(0, login.find(':')));
  store.setString("Parameters", "Password", login.substr(login.find(':') + 1));
  store.flush();
}

bool TwoTerminalsTest::BrowserStep::Skipped() const {
  // An empty status, from a step that ran out of time, is neither skipped nor passed; testing it
  // first also keeps the optional from being read while empty.
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 77;
}

bool TwoTerminalsTest::BrowserStep::Passed() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

TwoTerminalsTest::BrowserStep TwoTerminalsTest::Browse(Terminal& t, const std::vector<std::string>& arguments) {
  // Numbered from browser-1 within a test, so each step gets its own log and a fresh profile, and
  // no login remembered by an earlier browser carries over.
  const std::string run = fmt::format("browser-{}", ++m_browserRuns);
  const fs::path profile = dir / run;
  fs::create_directories(profile);
  std::vector<std::string> argv = {"/usr/bin/python3", WEB_PAGES_CHECK, profile.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  NamespacedProcess check(t.Namespace(), argv, {"HOME=" + profile.string(), "PATH=/usr/bin:/bin"},
                          dir / (run + ".log"));
  BrowserStep step;
  // The step gets up to two minutes to finish. Its log is read only after this wait, when the
  // output is complete.
  step.status = check.Stop(0, 120s);
  std::ifstream log(dir / (run + ".log"));
  step.output.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return step;
}

void TwoTerminalsTest::StartBoth(bool outliveMain) {
  std::string failure;
  // Only A is given `outliveMain`; B starts with the default.
  ASSERT_TRUE(a->Start(failure, outliveMain)) << failure;
  ASSERT_TRUE(b->Start(failure)) << failure;
  // A button missing from A could never look available, so waiting for it would only run into the
  // time-out.
  if (aStartsWithButtonOfB) {
    ASSERT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
  }
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, Available, "ready or idle"));
  // The web pages' listener opens five seconds after the start-up with threads of its own: counts of
  // threads taken later find it running.
  for (Terminal* t : {a.get(), b.get()}) ASSERT_TRUE(WritesSoon(*t, "Opened master socket for HTTP (port:9000)"));
}

}  // namespace systemtest
