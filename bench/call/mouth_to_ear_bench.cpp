// Mouth-to-ear delay between two terminals' call layers over loopback H.323, each terminal with a simulated
// headset (a usbsim process of its own) behind a device monitor with real sound threads. A tone switched on at
// A's microphone is timed until it comes out of B's speaker, and the delay is split into its stages:
//   USB in         the tone switched on to A's sound thread taking its first loud block: the simulator's 8 ms
//                  tick, the USB framing and the thread's read
//   record ring    A's sound thread to A's encoder, less the packetisation: what waits in the record ring
//   packetisation  the wait of the tone's first sample for the rest of its packet
//   jitter buffer  A's encoder to B's decoder: the loopback network and B's jitter buffer at its default
//   unpacking      the wait of the tone's first sample behind the earlier samples of its decoded frame, which
//                  enters the play ring whole
//   play ring      B's decoder to B's sound thread sending the block, less the unpacking: what waits in the
//                  play ring
//   USB out        B's sound thread to the simulated speaker
// Prints the median of each stage over the trials with what it should take at most (a block and the device's
// own framing; the record ring two of the encoder's reads, the play ring its head start of silence and a block;
// the jitter buffer its setting), and the total against the 150 ms one-way target of good conversation. The
// moments at the devices come from the simulators' 8 ms ticks, so they are good to 8 ms.
#include "foundation/globals.h"
#include "platform/config_store.h"
#include "support/probe_end_point.h"
#include "support/sim_terminal.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "support/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTrials = 8;
constexpr int kToneLevel = 8000;
constexpr int kOnsetLevel = 2000;
constexpr double kTargetMs = 150;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using testsupport::waitUntil;

/// Notes when a loud sample first passes a codec after being armed, and where in its frame it was.
class OnsetProbe {
public:
  void Arm() {
    std::lock_guard guard(m_mutex);
    m_found.reset();
    m_armed = true;
  }
  void Frame(const std::int16_t* samples, unsigned count) {
    const auto now = Clock::now();
    std::lock_guard guard(m_mutex);
    ++m_frames;
    bool loud = false;
    for (unsigned i = 0; i < count; ++i) {
      if (std::abs(samples[i]) < kOnsetLevel) continue;
      loud = true;
      if (m_armed && !m_found) m_found = Found{now, i, count};
      break;
    }
    if (loud) m_lastLoud = now;
  }
  struct Found {
    Clock::time_point at;
    unsigned index, frameSamples;
  };
  std::optional<Found> Onset() const {
    std::lock_guard guard(m_mutex);
    return m_found;
  }
  Clock::time_point LastLoud() const {
    std::lock_guard guard(m_mutex);
    return m_lastLoud;
  }
  unsigned Frames() const {
    std::lock_guard guard(m_mutex);
    return m_frames;
  }

private:
  mutable std::mutex m_mutex;
  bool m_armed = false;
  std::optional<Found> m_found;
  Clock::time_point m_lastLoud{};
  unsigned m_frames = 0;
};

using SimTerminal = benchsupport::SimTerminal<benchsupport::ProbeEndPoint<OnsetProbe>>;

/// Index of the first loud sample of a recording; none when the tone never arrived.
std::optional<std::size_t> OnsetInRecording(const std::filesystem::path& file) {
  const std::vector<std::int16_t> samples = testsupport::readWavSamples(file);
  const auto loud = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) >= kOnsetLevel; });
  if (loud == samples.end()) return std::nullopt;
  return static_cast<std::size_t>(loud - samples.begin());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Parts {
  std::vector<double> total, usbIn, recordRing, packetisation, jitter, unpacking, playRing, usbOut, read, decodedFrame;
};

audio::PacketNotifier probeNotifier(OnsetProbe& probe) {
  return [&probe](audio::FilterInfo& info, int) { probe.Frame(info.buffer, static_cast<unsigned>(info.bufferLength / 2)); };
}

void printStage(const char* name, const std::vector<double>& values, double budget, const char* why) {
  const double value = median(values);
  std::printf("  %-15s %7.1f ms   at most %5.1f ms (%s)%s\n", name, value, budget, why,
              value > budget ? "  OVER" : "");
}

}  // namespace

int main() {
  const testsupport::TempDirectory directory("corvane-mouth-to-ear");
  if (directory.path.empty()) return 1;
  const std::filesystem::path& dir = directory.path;
  platform::ConfigStore settings;
  platform::setSettingsStore(&settings);
  int status = 0;
  // The sound threads' probes outlive the terminals, whose threads call them.
  OnsetProbe aRecorded, bPlayed;
  const audio::PacketNotifier aRecordedProbe = probeNotifier(aRecorded), bPlayedProbe = probeNotifier(bPlayed);
  {
    SimTerminal a(USBSIM_PATH, dir / "a"), b(USBSIM_PATH, dir / "b");
    if (!a.Start() || !b.Start()) {
      std::fprintf(stderr, "the simulated headsets did not start\n");
      return 1;
    }
    if (!a.ProbeSoundThread(aRecordedProbe, 0) || !b.ProbeSoundThread(bPlayedProbe, 1)) {
      std::fprintf(stderr, "the simulated headsets have no sound threads\n");
      return 1;
    }
    if (!benchsupport::PlaceHeadsetCall(a, b) ||
        !waitUntil([&] { return b.endpoint.decoder.Frames() > 50 && a.endpoint.encoder.Frames() > 50; })) {
      std::fprintf(stderr, "the call between the headsets did not carry audio\n");
      return 1;
    }

    Parts parts;
    for (int trial = 0; trial < kTrials; ++trial) {
      a.Run("tone \"Headset #1\" off");
      waitUntil([&] { return Clock::now() - b.endpoint.decoder.LastLoud() > 300ms; });
      const auto recording = dir / ("trial" + std::to_string(trial) + ".wav");
      b.Run("record \"Headset #1\" " + recording.string());
      const auto recordStart = Clock::now();
      a.endpoint.encoder.Arm();
      b.endpoint.decoder.Arm();
      aRecorded.Arm();
      bPlayed.Arm();
      const auto toneOn = Clock::now();
      a.Run("tone \"Headset #1\" 1000 " + std::to_string(kToneLevel));
      const bool arrived = waitUntil([&] { return b.endpoint.decoder.Onset().has_value(); }, 5s);
      // Half a second more of the tone reaches the speaker before the recording stops.
      if (arrived) waitUntil([&] { return Clock::now() - b.endpoint.decoder.Onset()->at > 500ms; });
      b.Run("record \"Headset #1\" off");
      const auto encoded = a.endpoint.encoder.Onset();
      const auto decoded = b.endpoint.decoder.Onset();
      const auto heard = OnsetInRecording(recording);
      const auto taken = aRecorded.Onset();
      const auto sent = bPlayed.Onset();
      if (!arrived || !encoded || !decoded || !heard || !taken || !sent) {
        std::fprintf(stderr, "trial %d: the tone did not come through\n", trial);
        status = 1;
        continue;
      }
      const auto out = recordStart + std::chrono::microseconds(*heard * 125);
      const double packetisation = (encoded->frameSamples - encoded->index) / 8.0;
      parts.total.push_back(ms(out - toneOn));
      parts.packetisation.push_back(packetisation);
      parts.read.push_back(encoded->frameSamples / 8.0);
      parts.decodedFrame.push_back(decoded->frameSamples / 8.0);
      parts.usbIn.push_back(ms(taken->at - toneOn));
      parts.recordRing.push_back(ms(encoded->at - taken->at) - packetisation);
      parts.jitter.push_back(ms(decoded->at - encoded->at));
      const double unpacking = decoded->index / 8.0;
      parts.unpacking.push_back(unpacking);
      parts.playRing.push_back(ms(sent->at - decoded->at) - unpacking);
      parts.usbOut.push_back(ms(out - sent->at));
    }

    const double total = median(parts.total);
    std::printf("mouth-to-ear over loopback H.323 between simulated headsets, median of %zu trials\n",
                parts.total.size());
    // A block, and the simulated device's own framing: one tick of 8 ms.
    const double block = foundation::g_PcmPacketBytes.load() / 16.0;
    const double framing = 8;
    const double headStart = std::min(2 * block, foundation::g_PcmBufferBytes.load() / 2 / 16.0);
    const double decodedFrame = median(parts.decodedFrame);
    printStage("USB in", parts.usbIn, block + framing, "a block and the device's framing");
    // The first read of a record channel drops what waited beyond one read, and a quiet stretch what a stall left.
    printStage("record ring", parts.recordRing, 2 * median(parts.read), "two reads");
    printStage("packetisation", parts.packetisation, median(parts.packetisation), "the packet's own length");
    std::printf("  %-15s %7.1f ms   at least %4u ms (the jitter buffer's default minimum)\n", "jitter buffer",
                median(parts.jitter), b.endpoint.GetMinAudioJitterDelay());
    printStage("unpacking", parts.unpacking, decodedFrame, "the decoded frame's own length");
    printStage("play ring", parts.playRing, headStart + block, "the head start of silence and a block");
    printStage("USB out", parts.usbOut, block + framing, "a block and the device's framing");
    std::printf("  %-15s %7.1f ms\n", "total", total);
    std::printf("ratio_of_150ms_target %.3f\n", total / kTargetMs);
    std::printf("jitter_share_of_total %.3f\n", total > 0 ? median(parts.jitter) / total : 0.0);
  }
  platform::setSettingsStore(nullptr);
  return status;
}
