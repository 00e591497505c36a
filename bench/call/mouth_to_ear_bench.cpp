// Mouth-to-ear delay between two terminals' call layers over loopback H.323, each terminal with a simulated
// headset (a usbsim process of its own) behind a device monitor with real sound threads. A tone switched on at
// A's microphone is timed until it comes out of B's speaker, and the delay is split into its parts:
//   device in      the simulator's frame to A's encoder: USB framing, A's sound thread, the record channel's pacing
//   packetisation  the wait of the tone's first sample for the rest of its packet
//   jitter buffer  A's encoder to B's decoder: the loopback network and B's jitter buffer at its default
//   device out     B's decoder to the frame that reaches the simulated speaker
// Prints the median of each part over the trials and the total against the 150 ms one-way target of good
// conversation. The moments at the devices come from the simulators' 8 ms ticks, so they are good to 8 ms.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "call/usbsim_headset.h"
#include "engine/ports/connection_port.h"
#include "foundation/call_records.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "support/wav_samples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

class ProbeEndPoint;

/// The terminal's connection with an onset probe behind each codec; answered calls use "headset #1".
class ProbeConnection : public call::CMyConnection {
public:
  ProbeConnection(call::CMyEndPoint& endpoint, unsigned callReference, OnsetProbe& encoder, OnsetProbe& decoder)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()),
        m_encoderProbe(probeFilter(encoder)),
        m_decoderProbe(probeFilter(decoder)) {
    SetSoundPlayDevice("headset #1");
    SetSoundRecordDevice("headset #1");
  }
  bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) override {
    const bool opened = CMyConnection::OpenAudioChannel(isEncoding, bufferSize, codec);
    codec.AddFilter(isEncoding ? m_encoderProbe : m_decoderProbe);
    return opened;
  }

private:
  static h323::H323Codec::FilterNotifier probeFilter(OnsetProbe& probe) {
    return h323::H323Codec::FilterNotifier([&probe](h323::H323Codec::FilterInfo& info, std::intptr_t) {
      probe.Frame(static_cast<const std::int16_t*>(info.buffer), info.bufferLength / 2);
    });
  }
  const h323::H323Codec::FilterNotifier m_encoderProbe, m_decoderProbe;
};

class ProbeEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~ProbeEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<ProbeConnection>(*this, callReference, encoder, decoder);
  }
  OnsetProbe encoder, decoder;
};

/// One terminal: its simulator, device monitor with real sound threads, and call layer on 127.0.0.1.
class SimTerminal {
public:
  explicit SimTerminal(const std::filesystem::path& dir)
      : m_headset(USBSIM_PATH, dir),
        endpoint(call::EndPointContext{linkQueue, config, timers, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &m_headset.devices}) {}

  bool Start() {
    if (!m_headset.Start()) return false;
    if (!endpoint.StartListener("ip$127.0.0.1:0")) return false;
    const std::string address = endpoint.GetListenerAddresses().back();
    port = address.substr(address.rfind(':') + 1);
    return true;
  }
  /// Waits for a record of `code` on the link queue and returns its data.
  std::vector<std::byte> WaitForRecord(std::uint32_t code) {
    std::vector<std::byte> data;
    waitUntil([&] {
      foundation::LINK_MSG msg;
      while (linkQueue.Get(msg))
        if (msg.code == code && data.empty()) {
          data.assign(msg.data.get(), msg.data.get() + msg.size);
          return true;
        }
      return false;
    });
    return data;
  }
  /// Sends a command and waits until the simulator has run it.
  void Run(const std::string& command) {
    m_headset.sim.Send(command);
    const std::string mark = "done-" + std::to_string(++m_marks);
    m_headset.sim.Send("echo " + mark);
    m_headset.sim.WaitForLine(mark);
  }

private:
  calltest::UsbSimHeadset m_headset;
  int m_marks = 0;

public:
  platform::ConfigStore config;
  foundation::Queue linkQueue;
  platform::TimerService timers{platform::steadyClock(), "BenchCallTimers"};
  ProbeEndPoint endpoint;
  std::string port;
};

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
  std::vector<double> total, deviceIn, packetisation, jitter, deviceOut;
};

}  // namespace

int main() {
  const testsupport::TempDirectory directory("corvane-mouth-to-ear");
  if (directory.path.empty()) return 1;
  const std::filesystem::path& dir = directory.path;
  platform::ConfigStore settings;
  platform::setSettingsStore(&settings);
  int status = 0;
  {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    SimTerminal a(dir / "a"), b(dir / "b");
    if (!a.Start() || !b.Start()) {
      std::fprintf(stderr, "the simulated headsets did not start\n");
      return 1;
    }
    foundation::USER_REQUEST_MSG request{};
    request.property.buttonId = 7;
    foundation::copyText(request.property.address, "127.0.0.1:" + b.port);
    foundation::copyText(request.property.speaker, "headset #1");
    foundation::copyText(request.property.microphone, "headset #1");
    std::string token;
    engine::ConnectionLock placed(a.endpoint.MakeCallLocked(request, token));
    placed = engine::ConnectionLock(nullptr);
    const auto incoming = b.WaitForRecord(foundation::ENDPOINT_INCOMING_CALL);
    foundation::INCOMING_CALL_PROPERTY_MSG record{};
    if (incoming.size() == sizeof record) std::memcpy(&record, incoming.data(), sizeof record);
    if (!b.endpoint.AnswerCall(std::string(foundation::fieldText(record.szToken)), nullptr) ||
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
      const auto toneOn = Clock::now();
      a.Run("tone \"Headset #1\" 1000 " + std::to_string(kToneLevel));
      const bool arrived = waitUntil([&] { return b.endpoint.decoder.Onset().has_value(); }, 5s);
      // Half a second more of the tone reaches the speaker before the recording stops.
      if (arrived) waitUntil([&] { return Clock::now() - b.endpoint.decoder.Onset()->at > 500ms; });
      b.Run("record \"Headset #1\" off");
      const auto encoded = a.endpoint.encoder.Onset();
      const auto decoded = b.endpoint.decoder.Onset();
      const auto heard = OnsetInRecording(recording);
      if (!arrived || !encoded || !decoded || !heard) {
        std::fprintf(stderr, "trial %d: the tone did not come through\n", trial);
        status = 1;
        continue;
      }
      const auto out = recordStart + std::chrono::microseconds(*heard * 125);
      const double packetisation = (encoded->frameSamples - encoded->index) / 8.0;
      parts.total.push_back(ms(out - toneOn));
      parts.packetisation.push_back(packetisation);
      parts.deviceIn.push_back(ms(encoded->at - toneOn) - packetisation);
      parts.jitter.push_back(ms(decoded->at - encoded->at));
      parts.deviceOut.push_back(ms(out - decoded->at));
    }

    const double total = median(parts.total);
    std::printf("mouth-to-ear over loopback H.323 between simulated headsets, median of %zu trials\n",
                parts.total.size());
    std::printf("  device in       %7.1f ms\n", median(parts.deviceIn));
    std::printf("  packetisation   %7.1f ms\n", median(parts.packetisation));
    std::printf("  jitter buffer   %7.1f ms   (default minimum %u ms)\n", median(parts.jitter),
                b.endpoint.GetMinAudioJitterDelay());
    std::printf("  device out      %7.1f ms\n", median(parts.deviceOut));
    std::printf("  total           %7.1f ms\n", total);
    std::printf("ratio_of_150ms_target %.3f\n", total / kTargetMs);
    std::printf("jitter_share_of_total %.3f\n", total > 0 ? median(parts.jitter) / total : 0.0);
  }
  platform::setSettingsStore(nullptr);
  return status;
}
