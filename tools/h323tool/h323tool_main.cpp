// h323tool - Places or answers H.323 calls with the stack and prints every event: test equipment for
// loopback checks and for interoperability with other H.323 endpoints.
//
//   h323tool [options] answer
//   h323tool [options] call HOST:PORT NUMBER
#include "wav_sound_channel.h"

#include "h323stack/h323_endpoint.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "platform/trace.h"

#include <signal.h>

#include <charconv>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Drives the H.323 stack from the command line: parse() fills the Options, and main() sets up one
// ToolEndPoint that listens, places a call or does both. The stack reports through the overrides
// of the endpoint and its connections, which print the events; the endpoint also notes when a call
// is due to be answered or cleared. The main loop acts on those notes about ten times a second
// until a signal, the end of the placed call or the wanted number of ended calls stops it. The
// notes and the counts of established and cleared calls are shared between threads under m_mutex.
constexpr const char* kUsage =
    "usage: h323tool [options] answer\n"
    "       h323tool [options] call HOST:PORT NUMBER\n"
    "options:\n"
    "  --listen ADDRESS       listener, e.g. ip$127.0.0.1:1720 (answer: default *)\n"
    "  --name NAME            local party name\n"
    "  --no-fast-start        do not offer or accept fast start\n"
    "  --no-tunnelling        run H.245 on its own TCP connection\n"
    "  --no-h245-in-setup     do not start H.245 in the Setup\n"
    "  --user-input-mode N    0 Q.931 keypad, 1 H.245 string, 2 H.245 signal, 3 RFC 2833\n"
    "  --send TEXT            user input to send once a call is established\n"
    "  --hold SECONDS         clear an established call after this time\n"
    "  --ring SECONDS         answer: let a call ring this long before answering\n"
    "  --tone HZ              send a sine tone of HZ (1-3999) as the call's speech\n"
    "  --record FILE.wav      write what the far end sends to FILE.wav (later calls: FILE-2.wav ...)\n"
    "  --refuse               answer: refuse every call\n"
    "  --calls N              answer: stop after N calls have ended\n"
    "  --trace LEVEL          stack trace level 0-5 on standard error\n";

// Filled by parse() and only read afterwards. The endpoint keeps a reference to it, so it must
// outlive the endpoint.
struct Options {
  std::string command;
  std::string remote;
  std::string number;
  std::string listen;
  std::string name;
  bool noFastStart = false;
  bool noTunnelling = false;
  bool noH245InSetup = false;
  // -1 means not given, and main() then leaves the stack's own mode alone; 0 cannot say this,
  // being a valid mode.
  int userInputMode = -1;
  std::string send;
  // Optional because 0 has a meaning of its own: --hold 0 clears a call at the next pass of the
  // main loop, while without the option no clearing is scheduled.
  std::optional<unsigned> holdSeconds;
  unsigned ringSeconds = 0;
  bool refuse = false;
  // 0 sets no limit.
  unsigned calls = 0;
  unsigned toneHz = 0;
  std::string record;
};

// Keeps lines from different threads from mixing on standard output.
std::mutex g_printMutex;

void print(const std::string& line) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The remainder of a day's milliseconds gives the time of day in UTC: 3,723,004 prints as
  // 01:02:03.004.
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86'400'000;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, (ms / 60'000) % 60, (ms / 1000) % 60,
                ms % 1000);
  std::lock_guard guard(g_printMutex);
  std::cout << stamp << ' ' << line << std::endl;
}

// Takes the whole text or fails: "12x", an empty text, a minus sign and a number too large for
// unsigned all give false. The value may already have been changed on failure, so it counts only
// after true.
bool parseUnsigned(const char* text, unsigned& value) {
  const char* end = text + std::char_traits<char>::length(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && ptr != text;
}

// Gives nothing on the first error. Positional words are collected and judged at the end, so
// options may stand before or after them; a repeated option keeps its last value. --trace takes
// effect during parsing, the others only fill the result.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesText = arg == "--listen" || arg == "--name" || arg == "--send" || arg == "--record";
    const bool takesNumber = arg == "--user-input-mode" || arg == "--hold" || arg == "--ring" || arg == "--calls" ||
                             arg == "--trace" || arg == "--tone";
    if (takesText || takesNumber) {
      // The next argument is taken as the value whatever it looks like: "--name --refuse" sets the
      // name to "--refuse".
      if (i + 1 >= argc) return std::nullopt;
      const char* value = argv[++i];
      unsigned number = 0;
      if (takesNumber && !parseUnsigned(value, number)) return std::nullopt;
      if (arg == "--listen") o.listen = value;
      else if (arg == "--name") o.name = value;
      else if (arg == "--send") o.send = value;
      else if (arg == "--record") o.record = value;
      else if (arg == "--tone") {
        // Keeps the tone below half of the 8000 Hz rate that ToolConnection gives the tone
        // channel.
        if (number == 0 || number >= 4000) return std::nullopt;
        o.toneHz = number;
      }
      else if (arg == "--user-input-mode") {
        // Bounds the number so that the later cast to the stack's mode type stays within the four
        // listed modes.
        if (number > 3) return std::nullopt;
        o.userInputMode = static_cast<int>(number);
      } else if (arg == "--hold") o.holdSeconds = number;
      else if (arg == "--ring") o.ringSeconds = number;
      else if (arg == "--calls") o.calls = number;
      else {
        // Only --trace is left for this branch. A new option with a number needs its own test
        // above, or it would set the trace level.
        platform::trace::setLevel(static_cast<int>(number));
        platform::trace::setConsoleEcho(true);
      }
    } else if (arg == "--no-fast-start") {
      o.noFastStart = true;
    } else if (arg == "--no-tunnelling") {
      o.noTunnelling = true;
    } else if (arg == "--no-h245-in-setup") {
      o.noH245InSetup = true;
    } else if (arg == "--refuse") {
      o.refuse = true;
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() == 1 && positional[0] == "answer") {
    o.command = "answer";
    // Only answering needs a listener by default; a placed call starts one just when --listen is
    // given.
    if (o.listen.empty()) o.listen = "*";
    return o;
  }
  if (positional.size() == 3 && positional[0] == "call") {
    o.command = "call";
    o.remote = positional[1];
    o.number = positional[2];
    return o;
  }
  return std::nullopt;
}

/// The file that call number `n` (from 1) records to: the given one, then FILE-2.wav, FILE-3.wav ...
std::filesystem::path recordingPath(const std::string& given, unsigned n) {
  if (n <= 1) return given;
  std::filesystem::path path(given);
  // The number goes between stem and extension and the directory is kept: "out/a.wav" becomes
  // "out/a-3.wav" for the third call.
  return path.parent_path() / (path.stem().string() + '-' + std::to_string(n) + path.extension().string());
}

/// A connection with the tool's sound: the tone it sends and the file it records to, owned by the call and
/// closed first when the call ends.
class ToolConnection : public h323::H323Connection {
public:
  ToolConnection(h323::H323EndPoint& endpoint, unsigned callReference, const Options& options, unsigned callNumber)
      : H323Connection(endpoint, callReference) {
    // Without --tone this stays null, and OpenAudioChannel() then returns false for the sending
    // direction; the recorder does the same for receiving.
    if (options.toneHz) m_tone = std::make_unique<h323::ToneSoundChannel>(options.toneHz, 8000);
    if (!options.record.empty()) {
      m_recorder = std::make_unique<WavSoundChannel>(recordingPath(options.record, callNumber));
      // A file that cannot be written is reported but does not stop the call.
      if (!m_recorder->IsRecording()) print("cannot write " + recordingPath(options.record, callNumber).string());
    }
  }
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override {
    // The cast gives both arms the common base type. The codec receives a plain pointer, while the
    // connection's members go on owning the channels.
    PSoundChannel* channel = isEncoding ? static_cast<PSoundChannel*>(m_tone.get()) : m_recorder.get();
    return channel && codec.AttachChannel(channel, false);
  }
  // Closes the channels without destroying them, because a codec may still hold the pointers it
  // got in OpenAudioChannel(); they are freed with the connection.
  void CleanUpOnCallEnd() override {
    if (m_tone) m_tone->Close();
    if (m_recorder) m_recorder->Close();
    H323Connection::CleanUpOnCallEnd();
  }
  void OnUserInputString(const std::string& value) override { print("user input " + GetCallToken() + " \"" + value + '"'); }
  void OnUserInputTone(char tone, unsigned duration) override {
    print("user input tone " + GetCallToken() + " '" + std::string(1, tone) + "' " + std::to_string(duration) + " ms");
  }

private:
  std::unique_ptr<h323::ToneSoundChannel> m_tone;
  std::unique_ptr<WavSoundChannel> m_recorder;
};

/// Prints the events and keeps the work the main loop does later: answering after the ring time and
/// clearing after the hold time.
class ToolEndPoint : public h323::H323EndPoint {
public:
  explicit ToolEndPoint(const Options& options) : m_options(options) {}
  // Shuts down here and not in the base destructor, because callbacks may still need the mutex,
  // the schedules and the overrides, which are gone by the time the base is destroyed.
  ~ToolEndPoint() override { ShutDown(); }

  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    // The atomic increment gives each connection its own number, starting at 1, even when two are
    // created at the same time. Recording names depend on it.
    return std::make_shared<ToolConnection>(*this, callReference, m_options, ++m_calls);
  }
  bool OnIncomingCall(h323::H323Connection& connection, const h323::H323SignalPDU&, h323::H323SignalPDU&) override {
    print("incoming " + connection.GetCallToken() + " from " + connection.GetRemotePartyAddress() + " (" +
          connection.GetRemotePartyName() + ") to \"" + connection.GetDestinationAlias() + '"');
    return !m_options.refuse;
  }
  h323::H323Connection::AnswerCallResponse OnAnswerCall(h323::H323Connection& connection, const std::string&,
                                                        const h323::H323SignalPDU&, h323::H323SignalPDU&) override {
    // Without a ring time the call is answered on the spot. Otherwise its token is scheduled, and
    // the pending reply leaves the answer to runDue().
    if (m_options.ringSeconds == 0) return h323::H323Connection::AnswerCallNow;
    std::lock_guard guard(m_mutex);
    m_answerAt[connection.GetCallToken()] = Clock::now() + std::chrono::seconds(m_options.ringSeconds);
    return h323::H323Connection::AnswerCallPending;
  }
  bool OnAlerting(h323::H323Connection& connection, const h323::H323SignalPDU&, const std::string& alias) override {
    print("alerting " + connection.GetCallToken() + (alias.empty() ? "" : " " + alias));
    return true;
  }
  void OnConnectionEstablished(h323::H323Connection& connection, const std::string& token) override {
    print("established " + token + ", fast start " + (connection.IsFastStartActive() ? "on" : "off") + ", H.245 " +
          (connection.IsH245Tunnelling() ? "tunnelled" : connection.IsH245Connected() ? "separate" : "none"));
    // Sent before the lock is taken, so that m_mutex is not held during a call into the stack.
    if (!m_options.send.empty()) connection.SendUserInput(m_options.send);
    std::lock_guard guard(m_mutex);
    ++m_established;
    // The hold time runs from the establishment of the call, not from its first ring.
    if (m_options.holdSeconds) m_clearAt[token] = Clock::now() + std::chrono::seconds(*m_options.holdSeconds);
  }
  void OnConnectionCleared(h323::H323Connection& connection, const std::string& token) override {
    const h323::CallEndReason reason = connection.GetCallEndReason();
    print("cleared " + token + ' ' + std::string(h323::callEndReasonName(reason)) + " (" + std::to_string(reason) + ')');
    std::lock_guard guard(m_mutex);
    // Counts ended calls whether or not they were established, so --calls includes those that
    // ended while ringing.
    ++m_cleared;
    // A call can end before its answer or hold time comes; dropping both entries keeps runDue()
    // from acting on a finished call. Erasing an absent token does nothing.
    m_answerAt.erase(token);
    m_clearAt.erase(token);
  }
  bool OnConnectionForwarded(h323::H323Connection& connection, const std::string& party, const h323::H323SignalPDU&) override {
    print("forwarded " + connection.GetCallToken() + " to " + party);
    return true;
  }

  /// Answers and clears what is due; called by the main loop.
  void runDue() {
    // The due tokens are taken out under the lock and acted on after its release. Answering or
    // clearing can lead to callbacks that lock m_mutex, which is not recursive.
    std::vector<std::string> answer = takeDue(m_answerAt);
    std::vector<std::string> clear = takeDue(m_clearAt);
    // A call may end after its token was taken out, so the look-up can find nothing and the token
    // is skipped.
    for (const auto& token : answer)
      if (auto connection = FindConnectionWithLock(token)) connection->AnsweringCall(h323::H323Connection::AnswerCallNow);
    for (const auto& token : clear) ClearCall(token);
  }
  unsigned established() {
    std::lock_guard guard(m_mutex);
    return m_established;
  }
  unsigned cleared() {
    std::lock_guard guard(m_mutex);
    return m_cleared;
  }

private:
  // Removes the entries it returns, so a scheduled action is handed out once. It takes m_mutex
  // itself, so the caller must not hold it.
  std::vector<std::string> takeDue(std::map<std::string, Clock::time_point>& schedule) {
    std::vector<std::string> due;
    std::lock_guard guard(m_mutex);
    // Read once, so that all entries are measured against the same moment; one due exactly now is
    // included.
    const auto now = Clock::now();
    std::erase_if(schedule, [&](const auto& entry) {
      if (entry.second > now) return false;
      due.push_back(entry.first);
      return true;
    });
    return due;
  }

  const Options& m_options;
  std::mutex m_mutex;
  std::map<std::string, Clock::time_point> m_answerAt;
  std::map<std::string, Clock::time_point> m_clearAt;
  unsigned m_established = 0;
  unsigned m_cleared = 0;
  std::atomic<unsigned> m_calls{0};
};

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  // The stack's threads inherit the blocked signals; the main thread takes them with sigtimedwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Has to come before the endpoint is made: a thread started earlier would keep the signals
  // unblocked, and their default action would end the process without clearing the calls.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ToolEndPoint endpoint(*options);
  // The settings are applied before the listener starts or a call is placed, so that even the
  // first call uses them.
  if (!options->name.empty()) endpoint.SetLocalUserName(options->name);
  endpoint.DisableFastStart(options->noFastStart);
  endpoint.DisableH245Tunneling(options->noTunnelling);
  endpoint.DisableH245inSetup(options->noH245InSetup);
  if (options->userInputMode >= 0)
    endpoint.SetSendUserInputMode(static_cast<h323::H323Connection::SendUserInputModes>(options->userInputMode));
  if (!options->listen.empty()) {
    if (!endpoint.StartListener(options->listen)) {
      std::cerr << "h323tool: cannot listen on " << options->listen << '\n';
      return 1;
    }
    for (const auto& address : endpoint.GetListenerAddresses()) print("listening on " + address);
  }
  if (options->command == "call") {
    std::string token;
    const std::string party = options->number + '@' + options->remote;
    if (!endpoint.MakeCall(party, token)) {
      std::cerr << "h323tool: cannot call " << party << '\n';
      return 1;
    }
    print("calling " + token + ' ' + party);
  }

  // A tenth of a second, which is roughly how late a due answer or clearing may come.
  const timespec tick{0, 100'000'000};
  for (;;) {
    // Also serves as the pause of the loop: it returns the signal's number, or -1 when the tick
    // runs out, so a value above 0 means SIGINT or SIGTERM.
    if (sigtimedwait(&signals, nullptr, &tick) > 0) {
      print("interrupted");
      break;
    }
    endpoint.runDue();
    if (options->command == "call" && endpoint.cleared() > 0) break;
    if (options->command == "answer" && options->calls > 0 && endpoint.cleared() >= options->calls) break;
  }
  // A placed call succeeds if it was ever established, even when a signal ended the wait;
  // answering reports success after either way out of the loop.
  const bool ok = options->command != "call" || endpoint.established() > 0;
  // After a signal, calls may still be open and are ended here, while the options and the endpoint
  // still exist.
  endpoint.ClearAllCalls(h323::EndedByLocalUser, true);
  return ok ? 0 : 1;
}
