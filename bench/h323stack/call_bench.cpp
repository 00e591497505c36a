// Sequential calls between two processes on 127.0.0.1, each call set up with G.711 channels open in both
// directions (a tone sent, what arrives kept), then cleared. Prints the calls per second against the
// target of 60, the CPU (user and system), the threads and the sockets each call costs each side, and where a call's wall time goes: from MakeCall to the
// Setup on the wire, Setup to Alerting, Alerting to Connect, Connect to established, established to both
// channels started, and the clearing until the clean-up has run. The callee rings (Alerting) and answers
// at once, as a terminal that picks up immediately would.
#include "h323stack/h323_endpoint.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<long> threadsStarted{0};
std::atomic<long> socketsOpened{0};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

/// Counts every thread the process starts (std::thread and std::jthread come here) and starts it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  static const auto create = next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  ++threadsStarted;
  return create(thread, attributes, start, argument);
}

/// Counts the sockets the process opens, accepted ones included.
extern "C" int socket(int domain, int type, int protocol) {
  static const auto open = next<int (*)(int, int, int)>("socket");
  ++socketsOpened;
  return open(domain, type, protocol);
}
extern "C" int accept4(int listener, sockaddr* address, socklen_t* length, int flags) {
  static const auto accept = next<int (*)(int, sockaddr*, socklen_t*, int)>("accept4");
  const int fd = accept(listener, address, length, flags);
  if (fd >= 0) ++socketsOpened;
  return fd;
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCalls = 300;
constexpr double kTargetCallsPerSecond = 60;

/// What one side has spent so far: user and system CPU seconds and threads started.
struct Cost {
  double user = 0;
  double system = 0;
  double threads = 0;
  double sockets = 0;

  static Cost now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), static_cast<double>(threadsStarted.load()),
            static_cast<double>(socketsOpened.load())};
  }
  Cost operator-(const Cost& before) const {
    return {user - before.user, system - before.system, threads - before.threads, sockets - before.sockets};
  }
};

void printPerCall(const char* side, const Cost& cost) {
  std::printf("  %-7s cpu_us %6.0f (user %5.0f, system %5.0f), threads %.2f, sockets %.2f\n", side,
              (cost.user + cost.system) * 1e6 / kCalls, cost.user * 1e6 / kCalls, cost.system * 1e6 / kCalls,
              cost.threads / kCalls, cost.sockets / kCalls);
}

/// The moments of one call, as the caller's hooks see them.
struct Moments {
  Clock::time_point placed, setupSent, alerting, connect, established, channels, clearing, cleared;
};

class BenchEndPoint;

class BenchConnection : public h323::H323Connection {
public:
  BenchConnection(BenchEndPoint& endpoint, unsigned callReference);
  bool OnSendSignalSetup(h323::H323SignalPDU& pdu) override;
  bool OnAlerting(const h323::H323SignalPDU& pdu, const std::string& alias) override;
  bool OnReceivedSignalConnect(const h323::H323SignalPDU& pdu) override;
  AnswerCallResponse OnAnswerCall(const std::string&, const h323::H323SignalPDU&, h323::H323SignalPDU&) override;
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override;
  bool OnStartLogicalChannel(h323::H323Channel& channel) override;
  void CleanUpOnCallEnd() override;

private:
  BenchEndPoint& m_bench;
  int m_started = 0;
  // The call's sound, owned here as a terminal owns its devices, and stopped first when the call ends.
  h323::ToneSoundChannel m_tone{1000, 8000};
  h323::RecordingSoundChannel m_heard;
};

class BenchEndPoint : public h323::H323EndPoint {
public:
  BenchEndPoint() { SetAudioCapabilities({{h323::AudioCodec::G711Alaw64k, 20}}); }
  ~BenchEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<BenchConnection>(*this, callReference);
  }
  void OnConnectionEstablished(h323::H323Connection&, const std::string&) override { mark(&Moments::established); }

  void mark(Clock::time_point Moments::*moment) {
    {
      std::lock_guard guard(m_mutex);
      current.*moment = Clock::now();
    }
    m_changed.notify_all();
  }
  bool waitFor(Clock::time_point Moments::*moment) {
    std::unique_lock guard(m_mutex);
    return m_changed.wait_for(guard, 10s, [&] { return current.*moment != Clock::time_point{}; });
  }
  Moments take() {
    std::lock_guard guard(m_mutex);
    return std::exchange(current, Moments{});
  }

  Moments current;

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

BenchConnection::BenchConnection(BenchEndPoint& endpoint, unsigned callReference)
    : H323Connection(endpoint, callReference), m_bench(endpoint) {}

bool BenchConnection::OnSendSignalSetup(h323::H323SignalPDU&) {
  m_bench.mark(&Moments::setupSent);
  return true;
}
bool BenchConnection::OnAlerting(const h323::H323SignalPDU&, const std::string&) {
  m_bench.mark(&Moments::alerting);
  return true;
}
bool BenchConnection::OnReceivedSignalConnect(const h323::H323SignalPDU&) {
  m_bench.mark(&Moments::connect);
  return true;
}
h323::H323Connection::AnswerCallResponse BenchConnection::OnAnswerCall(const std::string&, const h323::H323SignalPDU&,
                                                                      h323::H323SignalPDU&) {
  AnsweringCall(AnswerCallNow);  // runs after the Alerting that the pending answer sends
  return AnswerCallPending;
}
bool BenchConnection::OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) {
  return isEncoding ? codec.AttachChannel(&m_tone, false) : codec.AttachChannel(&m_heard, false);
}
void BenchConnection::CleanUpOnCallEnd() {
  m_tone.Close();
  m_heard.Close();
  H323Connection::CleanUpOnCallEnd();
}
bool BenchConnection::OnStartLogicalChannel(h323::H323Channel& channel) {
  if (++m_started == 2) m_bench.mark(&Moments::channels);
  return H323Connection::OnStartLogicalChannel(channel);
}

/// The callee process: answers calls until its parent closes the pipe, then writes what they cost it.
[[noreturn]] void runCallee(int portPipe, int stopPipe, int costPipe) {
  Cost atStart;
  {
    BenchEndPoint callee;
    if (!callee.StartListener("ip$127.0.0.1:0")) std::_Exit(1);
    const std::string address = callee.GetListenerAddresses().front();
    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    atStart = Cost::now();
    if (::write(portPipe, &port, sizeof port) != sizeof port) std::_Exit(1);
    char byte;
    while (::read(stopPipe, &byte, 1) > 0) {
    }
  }
  const Cost cost = Cost::now() - atStart;
  if (::write(costPipe, &cost, sizeof cost) != sizeof cost) std::_Exit(1);
  std::_Exit(0);
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main() {
  int portPipe[2], stopPipe[2], costPipe[2];
  if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0 || ::pipe(costPipe) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(stopPipe[1]);
    runCallee(portPipe[1], stopPipe[0], costPipe[1]);
  }
  ::close(stopPipe[0]);
  uint16_t port = 0;
  if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 1;

  std::vector<Moments> calls;
  Cost callerCost;
  Clock::duration wall{};
  {
    BenchEndPoint caller;
    caller.DisableFastStart(true);  // channels through H.245, the longer path
    const std::string party = "1234@127.0.0.1:" + std::to_string(port);
    const Cost before = Cost::now();
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      caller.mark(&Moments::placed);
      std::string token;
      if (!caller.MakeCall(party, token) || !caller.waitFor(&Moments::channels) || !caller.waitFor(&Moments::established)) {
        std::fprintf(stderr, "call %d did not come up\n", i);
        return 1;
      }
      caller.mark(&Moments::clearing);
      caller.ClearCallSynchronous(token);
      caller.mark(&Moments::cleared);
      calls.push_back(caller.take());
    }
    wall = Clock::now() - start;
    callerCost = Cost::now() - before;
  }
  ::close(stopPipe[1]);
  Cost calleeCost;
  if (::read(costPipe[0], &calleeCost, sizeof calleeCost) != sizeof calleeCost) return 1;
  ::waitpid(child, nullptr, 0);

  const double callsPerSecond = kCalls / std::chrono::duration<double>(wall).count();
  std::printf("calls: %d sequential, G.711 A-law channels both ways through H.245\n", kCalls);
  std::printf("calls_per_s: %.1f (target %.0f, ratio %.2f)\n", callsPerSecond, kTargetCallsPerSecond,
              callsPerSecond / kTargetCallsPerSecond);
  std::printf("per call:\n");
  printPerCall("caller", callerCost);
  printPerCall("callee", calleeCost);
  std::printf("wall_ms_per_call: %.2f\n", milliseconds(wall) / kCalls);

  struct Step {
    const char* name;
    Clock::time_point Moments::*from;
    Clock::time_point Moments::*to;
  };
  const Step steps[] = {
      {"MakeCall to Setup sent", &Moments::placed, &Moments::setupSent},
      {"Setup sent to Alerting", &Moments::setupSent, &Moments::alerting},
      {"Setup sent to Connect", &Moments::setupSent, &Moments::connect},
      {"Connect to established", &Moments::connect, &Moments::established},
      {"Connect to channels started", &Moments::connect, &Moments::channels},
      {"clearing to clean-up done", &Moments::clearing, &Moments::cleared},
  };
  std::printf("median ms:\n");
  for (const Step& step : steps) {
    std::vector<double> values;
    for (const Moments& m : calls) values.push_back(milliseconds(m.*(step.to) - m.*(step.from)));
    std::printf("  %-30s %7.3f\n", step.name, median(values));
  }
  return 0;
}
