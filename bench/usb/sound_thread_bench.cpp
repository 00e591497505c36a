// The reception path of a USB sound thread, block by block, on a running thread with a headset's full filter
// set (mix, enhancement, self-listening), a record channel and a play channel: the device sends one AUDIO_DATA
// frame of 64 A-law samples and the thread decodes, gains, filters and distributes it, then mixes, filters,
// gains and codes one block back in a frame.
//
//   DeviceToChannelLatency  time from the device's frame to the block in the record channel (the bench spins
//                           on the channel's ring), also as ppm_of_8ms (1250 is 10 microseconds a block).
//   ReceptionCpuPerBlock    process CPU time per block, the frame and its reply (the bench waits blocked for
//                           the reply), as cpu_ppm_of_8ms; the iteration time is the device-to-reply round trip.
#include "usb/usb_sound_device_thread.h"

#include "audio/g711_codec.h"
#include "usb/scripted_usb_driver.h"
#include "usb/sound_channel_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr int kSamples = 64;
constexpr int kBytes = 2 * kSamples;
constexpr std::size_t kFrameBytes = kSamples + usb::kUsbFrameOverhead;

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A headset on a scripted device with its sound thread running, one record and one play channel.
class Headset {
public:
  Headset() {
    m_device = std::make_shared<usbtest::ScriptedDevice>(
        usb::UsbDeviceInfo{(usb::kOperatorVendorId << 16) | 0x8009, "B1", "headset #1"});
    m_driver.Add(m_device);
    auto device = std::make_shared<usb::CUsbDevice>(m_driver);
    device->OpenByDescription("headset #1");
    usb::SoundThreadLinks links;
    links.host = &m_host;
    links.clocks.time = &m_time;
    m_thread = std::make_shared<usb::UsbSoundDeviceThread>(device, "headset #1", links);
    m_host.Add(m_thread, "headset #1");
    m_thread->Resume();
    m_thread->WaitInitialised(10s);
    // The thread drops what waits once after its start: the key is pressed until that is past, or the bench
    // ends with an error when the thread never takes a press.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!m_thread->IsPttPressed()) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the headset's sound thread took no key press");
      usb::CUsbMessage press;
      press.MakePttState(true, m_counters);
      m_device->Send(press.data(), press.size());
      std::this_thread::sleep_for(20ms);
    }
    m_recorder.Open("headset #1", "", PSoundChannel::Recorder);
    m_player.Open("headset #1", "", PSoundChannel::Player);
    for (int i = 0; i < kSamples; ++i) {
      const double phase = 2 * std::numbers::pi * 440 * i / 8000.0;
      m_speech[static_cast<std::size_t>(i)] =
          audio::CMyALawCodec::EncodeSample(static_cast<std::int16_t>(9000 * std::sin(phase)));
      m_played[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(6000 * std::cos(phase));
    }
  }
  ~Headset() {
    m_recorder.Close();
    m_player.Close();
    m_thread->Stop();
  }

  // The device sends one block; a block waits in the play channel for the reply.
  void Send() {
    m_player.WritePlayData(m_played.data(), kBytes);
    usb::CUsbMessage frame;
    frame.MakeAudioData(m_speech.data(), m_speech.size(), m_counters);
    m_device->Send(frame.data(), frame.size());
    m_expectedWritten += kFrameBytes;
  }
  bool ChannelHasBlock() const { return m_recorder.GetRecordBuffer()->GetSize() >= kBytes; }
  void TakeBlock() { m_recorder.ReadRecordData(m_heard.data(), kBytes); }
  bool WaitForReply() { return m_device->waitForWritten(m_expectedWritten, 5s); }
  void Sync() { m_expectedWritten = m_device->written().size(); }

private:
  usbtest::ScriptedUsbDriver m_driver;
  std::shared_ptr<usbtest::ScriptedDevice> m_device;
  usbtest::ThreadHost m_host;
  usbtest::CountingTime m_time;
  std::shared_ptr<usb::UsbSoundDeviceThread> m_thread;
  usb::CUsbSoundChannel m_recorder{m_host};
  usb::CUsbSoundChannel m_player{m_host};
  usb::USB_SEQUENCE_COUNTERS m_counters;
  std::array<std::uint8_t, kSamples> m_speech{};
  std::array<std::int16_t, kSamples> m_played{};
  std::array<std::int16_t, kSamples> m_heard{};
  std::size_t m_expectedWritten = 0;
};

void DeviceToChannelLatency(benchmark::State& state) {
  Headset headset;
  headset.Sync();
  double total = 0;
  for (auto _ : state) {
    const auto sent = std::chrono::steady_clock::now();
    headset.Send();
    while (!headset.ChannelHasBlock()) {
    }
    const std::chrono::duration<double> latency = std::chrono::steady_clock::now() - sent;
    state.SetIterationTime(latency.count());
    total += latency.count();
    headset.TakeBlock();
    if (!headset.WaitForReply()) state.SkipWithError("no reply from the sound thread");
  }
  const double mean = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ppm_of_8ms"] = mean / 0.008 * 1e6;
}
BENCHMARK(DeviceToChannelLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ReceptionCpuPerBlock(benchmark::State& state) {
  Headset headset;
  headset.Sync();
  const double cpuStart = processCpuSeconds();
  for (auto _ : state) {
    headset.Send();
    if (!headset.WaitForReply()) state.SkipWithError("no reply from the sound thread");
    headset.TakeBlock();
  }
  const auto blocks = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double cpuPerBlock = (processCpuSeconds() - cpuStart) / blocks;
  state.counters["cpu_us"] = cpuPerBlock * 1e6;
  state.counters["cpu_ppm_of_8ms"] = cpuPerBlock / 0.008 * 1e6;
}
BENCHMARK(ReceptionCpuPerBlock)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
