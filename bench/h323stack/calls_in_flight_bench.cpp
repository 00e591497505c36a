// Calls kept in flight between two processes on 127.0.0.1: N calls at a time (1, 10 and 50 unless other
// counts are given on the command line), each held for a second of G.711 sound both ways once its channels
// run, then cleared while the next one is placed. Prints for each N the caller's and the callee's CPU per
// call, the caller's UDP sends (RTP and RTCP) and context switches per call, and from the caller's
// ClearCall the time to the end of the call's media (the last frame either of its codecs handled) and to the
// end of its clean-up.
#include "h323stack/h323_endpoint.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<long> udpSends{0};

}  // namespace

/// Counts every datagram the process sends.
extern "C" ssize_t sendto(int fd, const void* data, size_t length, int flags, const sockaddr* to, socklen_t toLength) {
  using Send = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  static const auto send = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "sendto"));
  ++udpSends;
  return send(fd, data, length, flags, to, toLength);
}

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHold = 1s;

/// What a process has spent so far.
struct Cost {
  double cpuSeconds = 0;
  double userSeconds = 0;
  double switches = 0;
  double sends = 0;

  static Cost now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_utime),
            static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw), static_cast<double>(udpSends.load())};
  }
  Cost operator-(const Cost& before) const {
    return {cpuSeconds - before.cpuSeconds, userSeconds - before.userSeconds, switches - before.switches,
            sends - before.sends};
  }
};

/// One call as the caller's driver and hooks see it.
struct CallState {
  int channels = 0;
  Steady::time_point channelsUp{};
  Steady::time_point clearing{};
  bool cleared = false;
  Steady::time_point cleanedUp{};
  Steady::time_point mediaEnd{};
};

class BenchEndPoint;

/// A tone to the far end and a recorder for what comes back; every frame either codec handles marks the
/// time, so that the last mark is the end of the call's media.
class BenchConnection : public h323::H323Connection {
public:
  BenchConnection(BenchEndPoint& endpoint, unsigned callReference);
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override {
    codec.AddFilter(m_marker);
    return isEncoding ? codec.AttachChannel(&m_tone, false) : codec.AttachChannel(&m_heard, false);
  }
  bool OnStartLogicalChannel(h323::H323Channel& channel) override;
  void CleanUpOnCallEnd() override {
    m_tone.Close();
    m_heard.Close();
    H323Connection::CleanUpOnCallEnd();
  }
  Steady::time_point lastFrame() const { return Steady::time_point(Steady::duration(m_lastFrame.load())); }

private:
  BenchEndPoint& m_bench;
  std::atomic<Steady::rep> m_lastFrame{0};
  const h323::H323Codec::FilterNotifier m_marker{
      [this](h323::H323Codec::FilterInfo&, std::intptr_t) { m_lastFrame = Steady::now().time_since_epoch().count(); }};
  h323::ToneSoundChannel m_tone{1000, 8000};
  h323::RecordingSoundChannel m_heard;
};

class BenchEndPoint : public h323::H323EndPoint {
public:
  BenchEndPoint() {
    SetAudioCapabilities({{h323::AudioCodec::G711Alaw64k, 20}});
    SetMaxCalls(1000, 1000);
  }
  ~BenchEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<BenchConnection>(*this, callReference);
  }
  void OnConnectionCleared(h323::H323Connection& connection, const std::string& token) override {
    const auto mediaEnd = static_cast<BenchConnection&>(connection).lastFrame();
    {
      std::lock_guard guard(mutex);
      CallState& call = calls[token];
      call.cleared = true;
      call.cleanedUp = Steady::now();
      call.mediaEnd = mediaEnd;
    }
    changed.notify_all();
  }
  void channelStarted(const std::string& token) {
    {
      std::lock_guard guard(mutex);
      CallState& call = calls[token];
      if (++call.channels == 2) call.channelsUp = Steady::now();
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, CallState> calls;
};

BenchConnection::BenchConnection(BenchEndPoint& endpoint, unsigned callReference)
    : H323Connection(endpoint, callReference), m_bench(endpoint) {}

bool BenchConnection::OnStartLogicalChannel(h323::H323Channel& channel) {
  m_bench.channelStarted(GetCallToken());
  return H323Connection::OnStartLogicalChannel(channel);
}

/// The callee process: answers every call at once; a byte on `requests` asks for its cost so far, written
/// to `replies`; the end of `requests` ends it.
[[noreturn]] void runCallee(int portPipe, int requests, int replies) {
  {
    BenchEndPoint callee;
    if (!callee.StartListener("ip$127.0.0.1:0")) std::_Exit(1);
    const std::string address = callee.GetListenerAddresses().front();
    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    if (::write(portPipe, &port, sizeof port) != sizeof port) std::_Exit(1);
    char byte;
    while (::read(requests, &byte, 1) > 0) {
      const Cost cost = Cost::now();
      if (::write(replies, &cost, sizeof cost) != sizeof cost) std::_Exit(1);
    }
  }
  std::_Exit(0);
}

double milliseconds(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

struct Callee {
  int requests;
  int replies;
  Cost cost() const {
    Cost cost;
    if (::write(requests, "c", 1) != 1 || ::read(replies, &cost, sizeof cost) != sizeof cost) std::exit(1);
    return cost;
  }
};

/// Runs `total` calls, `inFlight` at a time, and prints what they cost.
double runCalls(BenchEndPoint& caller, const std::string& party, const Callee& callee, size_t inFlight, size_t total) {
  {
    std::lock_guard guard(caller.mutex);
    caller.calls.clear();
  }
  const Cost callerBefore = Cost::now();
  const Cost calleeBefore = callee.cost();
  size_t placed = 0;
  size_t failed = 0;
  std::vector<std::string> live;
  std::vector<double> toMediaEnd, toCleanUp;
  while (placed < total || !live.empty()) {
    while (live.size() < inFlight && placed < total) {
      std::string token;
      ++placed;
      if (caller.MakeCall(party, token))
        live.push_back(token);
      else
        ++failed;
    }
    std::vector<std::string> due;
    {
      std::unique_lock guard(caller.mutex);
      caller.changed.wait_for(guard, 5ms);
      const auto now = Steady::now();
      std::erase_if(live, [&](const std::string& token) {
        CallState& call = caller.calls[token];
        if (!call.cleared) {
          if (call.channelsUp != Steady::time_point{} && call.clearing == Steady::time_point{} && now - call.channelsUp >= kHold) {
            call.clearing = now;
            due.push_back(token);
          }
          return false;
        }
        if (call.clearing == Steady::time_point{}) {
          ++failed;  // ended before it was cleared here
        } else {
          toMediaEnd.push_back(std::max(0.0, milliseconds(call.mediaEnd - call.clearing)));
          toCleanUp.push_back(milliseconds(call.cleanedUp - call.clearing));
        }
        return true;
      });
    }
    for (const std::string& token : due) caller.ClearCall(token);
  }
  const Cost callerCost = Cost::now() - callerBefore;
  const Cost calleeCost = callee.cost() - calleeBefore;
  const auto calls = static_cast<double>(total);
  std::printf("in flight %3zu: %zu calls (%zu failed)\n", inFlight, total, failed);
  std::printf("  caller  cpu_ms/call %7.2f (user %6.2f)  udp_sends/call %7.1f  switches/call %7.1f\n",
              callerCost.cpuSeconds * 1e3 / calls, callerCost.userSeconds * 1e3 / calls, callerCost.sends / calls,
              callerCost.switches / calls);
  std::printf("  callee  cpu_ms/call %7.2f (user %6.2f)  udp_sends/call %7.1f  switches/call %7.1f\n",
              calleeCost.cpuSeconds * 1e3 / calls, calleeCost.userSeconds * 1e3 / calls, calleeCost.sends / calls,
              calleeCost.switches / calls);
  std::printf("  ClearCall to end of media  ms: median %8.1f  p90 %8.1f  max %8.1f\n", percentile(toMediaEnd, 0.5),
              percentile(toMediaEnd, 0.9), percentile(toMediaEnd, 1.0));
  std::printf("  ClearCall to clean-up done ms: median %8.1f  p90 %8.1f  max %8.1f\n", percentile(toCleanUp, 0.5),
              percentile(toCleanUp, 0.9), percentile(toCleanUp, 1.0));
  std::fflush(stdout);
  return callerCost.cpuSeconds * 1e3 / calls;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
  if (counts.empty()) counts = {1, 10, 50};

  int portPipe[2], requestPipe[2], replyPipe[2];
  if (::pipe(portPipe) != 0 || ::pipe(requestPipe) != 0 || ::pipe(replyPipe) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(requestPipe[1]);
    runCallee(portPipe[1], requestPipe[0], replyPipe[1]);
  }
  ::close(requestPipe[0]);
  uint16_t port = 0;
  if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
  const Callee callee{requestPipe[1], replyPipe[0]};

  std::printf("calls held %lld ms each once both channels run, G.711 A-law 20 ms packets both ways\n",
              static_cast<long long>(std::chrono::milliseconds(kHold).count()));
  std::vector<double> perCall;
  {
    BenchEndPoint caller;
    const std::string party = "1234@127.0.0.1:" + std::to_string(port);
    for (size_t n : counts) perCall.push_back(runCalls(caller, party, callee, n, std::max<size_t>(10, 4 * n)));
  }
  if (perCall.size() > 1 && perCall.front() > 0)
    std::printf("caller cpu per call, %zu in flight against %zu: %.2fx\n", counts.back(), counts.front(),
                perCall.back() / perCall.front());
  ::close(requestPipe[1]);
  ::waitpid(child, nullptr, 0);
  return 0;
}
