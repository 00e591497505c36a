// Cost of call audio: the CPU share of one G.711 call on loopback (both directions, 20 ms packets), and the
// delay from one side's sound-channel Read to the other side's Write at the smallest jitter delay.
#include "h323stack/media/h323_rtp_channel.h"
#include "h323stack/media/paced_sound_channels.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace h323;

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::uint32_t kLoopback = 0x7F000001;

// Adds user and system time over all threads of the process, so the difference of two readings
// covers both legs and their sound channels.
double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Silence with one loud block at a chosen moment, and the moment the block was handed over.
class ClickChannel final : public PacedSoundChannel {
public:
  std::atomic<bool> arm{false};
  std::atomic<std::int64_t> clickedAtUs{0};
  bool Read(void* buffer, std::size_t length) override {
    auto* s = static_cast<std::int16_t*>(buffer);
    // The exchange takes the request and clears it in one step, so one arming makes one loud
    // block. Its 20000 is far enough above the detector's threshold of 10000 to survive the
    // rounding of A-law coding.
    const bool click = arm.exchange(false);
    for (std::size_t i = 0; i < length / 2; ++i) s[i] = click ? 20000 : 0;
    m_lastReadCount = length;
    pace(length);
    // Stamped once pace has returned, so the time spent pacing this block stays out of the
    // measured delay.
    if (click) clickedAtUs = nowUs();
    return true;
  }
  bool Write(const void*, std::size_t length) override {
    m_lastWriteCount = length;
    pace(length);
    return true;
  }
  static std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

// Notes when loud audio first reaches it; the moment is taken before the write is paced.
class ClickDetector final : public PacedSoundChannel {
public:
  std::atomic<std::int64_t> heardAtUs{0};
  bool Read(void* buffer, std::size_t length) override {
    std::memset(buffer, 0, length);
    m_lastReadCount = length;
    pace(length);
    return true;
  }
  bool Write(const void* buffer, std::size_t length) override {
    const auto* s = static_cast<const std::int16_t*>(buffer);
    // Zero in heardAtUs means nothing heard yet, so later loud samples don't move the stamp. A
    // click that begins at sample 40 of a block is stamped 40 * 125 = 5000 us after the block's
    // arrival.
    for (std::size_t i = 0; i < length / 2; ++i)
      if (s[i] > 10000 && heardAtUs == 0) {
        heardAtUs = ClickChannel::nowUs() + static_cast<std::int64_t>(i) * 125;  // 125 us a sample into the block
        break;
      }
    m_lastWriteCount = length;
    pace(length);
    return true;
  }
};

struct Leg {
  RTP_Session session;
  std::unique_ptr<H323_RTPChannel> tx, rx;
  // The upper jitter limit is 250 unless the minimum is larger, which keeps the pair in order: 50
  // gives 50 and 250, 300 would give 300 and 300.
  explicit Leg(unsigned minJitter) : session(1, RTP_Session::Options{minJitter, std::max(minJitter, 250u)}) {
    std::string error;
    session.Open(kLoopback, error);
  }
  // Both legs must exist first, because the peer's constructor opens the session whose local
  // endpoints are read here. The codecs get bare pointers to source and sink, which must outlive
  // the leg; the benchmarks declare them before the legs, so reverse destruction ends the legs
  // first.
  void connect(Leg& peer, const H323Capability& cap, PSoundChannel& source, PSoundChannel& sink) {
    session.SetRemoteSocketInfo(peer.session.GetLocalDataEndpoint(), peer.session.GetLocalControlEndpoint());
    tx = std::make_unique<H323_RTPChannel>(H323_RTPChannel::IsTransmitter, cap, session);
    rx = std::make_unique<H323_RTPChannel>(H323_RTPChannel::IsReceiver, cap, session);
    tx->Open([&](bool, unsigned, H323Codec& c) { return c.AttachChannel(&source, false); });
    rx->Open([&](bool, unsigned, H323Codec& c) { return c.AttachChannel(&sink, false); });
    tx->Start();
    rx->Start();
  }
  ~Leg() {
    // The channels were built on session, so both go before it is closed.
    tx.reset();
    rx.reset();
    session.Close();
  }
};

void BM_G711CallCpuShare(benchmark::State& state) {
  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, "G.711-ALaw*");
  caps[0].SetTxFramesInPacket(20);
  caps[0].SetRxFramesInPacket(20);
  for (auto _ : state) {
    ToneSoundChannel toneA(1000, 8000), toneB(700, 8000);
    RecordingSoundChannel sinkA, sinkB;
    Leg a(50), b(50);
    // Read after both sessions have been opened, so that set-up is left out, while creating and
    // starting the channels is counted.
    const double cpu0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    a.connect(b, caps[0], toneA, sinkA);
    b.connect(a, caps[0], toneB, sinkB);
    std::this_thread::sleep_for(3s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = processCpuSeconds() - cpu0;
    state.SetIterationTime(wall);
    // CPU time of 0.03 s over 3 s gives 1 percent; threads running in parallel add up, so the
    // figure can pass 100.
    state.counters["cpu_share_of_one_core_pct"] = 100.0 * cpu / wall;
    // Counts leg a's packets alone: 150 sent in 3 s give 50.
    state.counters["packets_per_s"] = static_cast<double>(a.session.GetStatistics().packetsSent) / wall;
  }
}
BENCHMARK(BM_G711CallCpuShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReadToWriteDelay(benchmark::State& state) {
  H323Capabilities caps;
  caps.AddAllCapabilities(0, 0, "G.711-ALaw*");
  const unsigned minJitter = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    ClickChannel source;
    ClickDetector detector;
    RecordingSoundChannel unusedSink;
    ToneSoundChannel unusedSource(400, 0);
    Leg a(minJitter), b(minJitter);
    a.connect(b, caps[0], source, unusedSink);
    b.connect(a, caps[0], unusedSource, detector);
    std::this_thread::sleep_for(500ms);  // let both sides settle into playout
    source.arm = true;
    const auto limit = std::chrono::steady_clock::now() + 3s;
    while (detector.heardAtUs == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    const double delayMs = (detector.heardAtUs - source.clickedAtUs) / 1000.0;
    // SetIterationTime takes seconds, so a delay of 60 ms is passed as 0.06.
    state.SetIterationTime(delayMs / 1000.0);
    state.counters["read_to_write_delay_ms"] = delayMs;
    state.counters["min_jitter_ms"] = minJitter;
  }
}
BENCHMARK(BM_ReadToWriteDelay)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
