// Speech quality between two terminals' call layers over loopback H.323, each with a simulated headset (a
// usbsim process of its own) behind a device monitor with real sound threads. A steady tone goes into each
// headset's microphone, 1000 Hz into A's and 800 Hz into B's, and each speaker is recorded for 20 s, so that
// both directions of the call run at once as in a conversation, beside one busy process per core, as on a
// loaded machine ("--no-load" leaves them out). For each direction it prints:
//   dropouts      8 ms blocks of the recording that fell silent inside the tone (and how many runs of them)
//   click samples samples where the waveform leaves the tone's own curve by more than a quarter of its level:
//                 a gap, a repeated or a lost piece of the tone each make a few
//   level error   the tone's level at the speaker against the level sent, in dB
// The goal is no dropout, no click and the level within 0.5 dB. To tell the stage a fault comes from, the same
// measures follow each direction's tone along its way: the microphone's blocks as the sending terminal's sound
// thread takes them, the encoder's input, the receiving terminal's decoder output and the blocks its sound
// thread sends to the speaker.
#include "audio/filter_info.h"
#include "foundation/message_codes.h"
#include "platform/config_store.h"
#include "support/probe_end_point.h"
#include "support/sim_terminal.h"
#include "support/temp_directory.h"
#include "support/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double kToneLevel = 8000;
constexpr auto kListen = 20s;
constexpr std::size_t kBlock = 64;     // samples of one 8 ms block
constexpr std::size_t kSettle = 4000;  // half a second after the tone arrives
constexpr double kSampleRate = 8000;

/// The samples that pass one point of the way while armed.
class SampleTape {
public:
  void Arm() {
    std::lock_guard guard(m_mutex);
    m_samples.clear();
    // The whole listening time and a little more, so that the sound threads append without allocating.
    m_samples.reserve(static_cast<std::size_t>(kSampleRate) * 25);
    m_armed = true;
  }
  void Disarm() {
    std::lock_guard guard(m_mutex);
    m_armed = false;
  }
  void Frame(const std::int16_t* samples, unsigned count) {
    std::lock_guard guard(m_mutex);
    if (m_armed) m_samples.insert(m_samples.end(), samples, samples + count);
  }
  std::vector<std::int16_t> Samples() const {
    std::lock_guard guard(m_mutex);
    return m_samples;
  }

private:
  mutable std::mutex m_mutex;
  bool m_armed = false;
  std::vector<std::int16_t> m_samples;
};

using SimTerminal = benchsupport::SimTerminal<benchsupport::ProbeEndPoint<SampleTape>>;

/// The tapes on a terminal's sound thread: what it takes from the microphone and what it sends to the speaker.
struct SoundThreadTapes {
  SampleTape recorded, played;
  const audio::PacketNotifier recordedProbe = notifier(recorded), playedProbe = notifier(played);

  static audio::PacketNotifier notifier(SampleTape& tape) {
    return [&tape](audio::FilterInfo& info, int) { tape.Frame(info.buffer, static_cast<unsigned>(info.bufferLength / 2)); };
  }
};

struct Quality {
  bool heard = false;
  std::size_t silentBlocks = 0;
  std::size_t dropouts = 0;  // runs of silent blocks
  std::size_t clicks = 0;
  double levelErrorDb = 0;
  double seconds = 0;
};

/// Measures a recording of a steady tone of `frequency` sent at kToneLevel.
Quality Measure(const std::vector<std::int16_t>& samples, double frequency) {
  Quality q;
  const auto onset = std::find_if(samples.begin(), samples.end(),
                                  [](std::int16_t s) { return std::abs(s) >= kToneLevel / 4; });
  const auto from = static_cast<std::size_t>(onset - samples.begin()) + kSettle;
  // The last block may be cut by the end of the recording.
  if (onset == samples.end() || from + 2 * kBlock >= samples.size()) return q;
  const std::size_t to = samples.size() - kBlock;
  q.heard = true;
  q.seconds = static_cast<double>(to - from) / kSampleRate;

  const double toneRms = kToneLevel / std::numbers::sqrt2;
  double energy = 0;
  bool inDropout = false;
  for (std::size_t block = from; block + kBlock <= to; block += kBlock) {
    double blockEnergy = 0;
    for (std::size_t i = block; i < block + kBlock; ++i) blockEnergy += double(samples[i]) * samples[i];
    energy += blockEnergy;
    const bool silent = std::sqrt(blockEnergy / kBlock) < toneRms / 10;
    if (silent) {
      ++q.silentBlocks;
      if (!inDropout) ++q.dropouts;
    }
    inDropout = silent;
  }
  const std::size_t measured = (to - from) / kBlock * kBlock;
  q.levelErrorDb = 20 * std::log10(std::sqrt(energy / double(measured)) / toneRms);

  // A pure tone keeps x[n-1] + x[n+1] = 2 cos(w) x[n]; coding noise stays far below a quarter of the level.
  const double twoCos = 2 * std::cos(2 * std::numbers::pi * frequency / kSampleRate);
  for (std::size_t i = from + 1; i + 1 < to; ++i) {
    const double residual = double(samples[i - 1]) + samples[i + 1] - twoCos * samples[i];
    if (std::abs(residual) > kToneLevel / 4) ++q.clicks;
  }
  return q;
}

/// One process per core that only spins, until the load ends; the processes die with the bench.
class CpuLoad {
public:
  CpuLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const pid_t parent = ::getpid();
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        std::atomic<unsigned long> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~CpuLoad() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  std::size_t Processes() const { return m_pids.size(); }

private:
  std::vector<pid_t> m_pids;
};

bool Print(const char* direction, const Quality& q) {
  if (!q.heard) {
    std::printf("%s: the tone did not come through\n", direction);
    return false;
  }
  std::printf("%s over %.1f s: dropouts %zu (%zu silent blocks of 8 ms), click samples %zu, level error %+.2f dB\n",
              direction, q.seconds, q.dropouts, q.silentBlocks, q.clicks, q.levelErrorDb);
  return true;
}

/// One direction's measures at each point of its way, from the sending terminal to the receiving one.
void PrintStages(SoundThreadTapes& from, SimTerminal& sender, SimTerminal& receiver, SoundThreadTapes& to,
                 double frequency) {
  const struct {
    const char* name;
    SampleTape& tape;
  } stages[] = {{"microphone block", from.recorded},
                {"encoder input", sender.endpoint.encoder},
                {"decoder output", receiver.endpoint.decoder},
                {"speaker block", to.played}};
  for (const auto& stage : stages) {
    const Quality q = Measure(stage.tape.Samples(), frequency);
    if (!q.heard) {
      std::printf("  %-17s the tone did not come through\n", stage.name);
      continue;
    }
    std::printf("  %-17s dropouts %zu (%zu silent blocks), click samples %zu, level error %+.2f dB\n", stage.name,
                q.dropouts, q.silentBlocks, q.clicks, q.levelErrorDb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool loaded = !(argc > 1 && std::string(argv[1]) == "--no-load");
  const testsupport::TempDirectory directory("corvane-speech-quality");
  if (directory.path.empty()) return 1;
  const std::filesystem::path& dir = directory.path;
  platform::ConfigStore settings;
  platform::setSettingsStore(&settings);
  int status = 0;
  // The sound threads' tapes outlive the terminals, whose threads write them.
  SoundThreadTapes aTapes, bTapes;
  {
    SimTerminal a(USBSIM_PATH, dir / "a"), b(USBSIM_PATH, dir / "b");
    if (!a.Start() || !b.Start()) {
      std::fprintf(stderr, "the simulated headsets did not start\n");
      return 1;
    }
    if (!a.ProbeSoundThread(aTapes.recordedProbe, 0) || !a.ProbeSoundThread(aTapes.playedProbe, 1) ||
        !b.ProbeSoundThread(bTapes.recordedProbe, 0) || !b.ProbeSoundThread(bTapes.playedProbe, 1)) {
      std::fprintf(stderr, "the simulated headsets have no sound threads\n");
      return 1;
    }
    if (!benchsupport::PlaceHeadsetCall(a, b) ||
        a.WaitForRecord(foundation::ENDPOINT_CONNECTION_ESTABLISHED).empty()) {
      std::fprintf(stderr, "the call between the headsets was not established\n");
      return 1;
    }

    const auto toB = dir / "b-speaker.wav";
    const auto toA = dir / "a-speaker.wav";
    SampleTape* const tapes[] = {&aTapes.recorded, &aTapes.played, &bTapes.recorded, &bTapes.played,
                                 &a.endpoint.encoder, &a.endpoint.decoder, &b.endpoint.encoder, &b.endpoint.decoder};
    std::size_t busy = 0;
    {
      std::optional<CpuLoad> load;
      if (loaded) busy = load.emplace().Processes();
      a.Run("tone \"Headset #1\" 1000 " + std::to_string(int(kToneLevel)));
      b.Run("tone \"Headset #1\" 800 " + std::to_string(int(kToneLevel)));
      for (SampleTape* tape : tapes) tape->Arm();
      b.Run("record \"Headset #1\" " + toB.string());
      a.Run("record \"Headset #1\" " + toA.string());
      std::this_thread::sleep_for(kListen);
      b.Run("record \"Headset #1\" off");
      a.Run("record \"Headset #1\" off");
      for (SampleTape* tape : tapes) tape->Disarm();
    }

    std::printf("a steady tone through two terminals over loopback H.323 between simulated headsets, beside %zu busy "
                "processes\n", busy);
    const bool heardAtB = Print("A to B", Measure(testsupport::readWavSamples(toB), 1000));
    PrintStages(aTapes, a, b, bTapes, 1000);
    const bool heardAtA = Print("B to A", Measure(testsupport::readWavSamples(toA), 800));
    PrintStages(bTapes, b, a, aTapes, 800);
    if (!heardAtB || !heardAtA) status = 1;
    std::printf("goal: 0 dropouts, 0 click samples, level within 0.5 dB\n");
  }
  platform::setSettingsStore(nullptr);
  return status;
}
