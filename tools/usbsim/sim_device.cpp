/*
 * Generates a device's A-law microphone blocks, decodes received A-law into a WAV file and picks
 * text commands out of the incoming bytes. Tone phase, recording handle and half-read text live in
 * the object between calls, so a tone or a text command may span several of them. FindKind turns a
 * command-line word into the kind and product id.
 */
#include "sim_device.h"

#include "audio/g711_codec.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <numbers>

namespace usbsim {

namespace {

constexpr Kind kKinds[] = {
    {"ptt", 0x8003, false},          {"loudspeaker", 0x8004, true}, {"pttmic", 0x8008, true},
    {"headset", 0x8009, true},       {"ggs", 0x800A, false},        {"radio", 0x800B, false},
    {"line", 0x800C, false},         {"player", 0x800D, true},      {"microphone", 0x800E, true},
    {"handset", 0x800F, true},
};
constexpr int kSampleRate = 8000;
constexpr int kReceiveRing = 65535;

}  // namespace

const Kind* FindKind(std::string_view word, std::uint16_t& productId) {
  for (const auto& k : kKinds)
    if (word == k.word) {
      productId = k.productId;
      return &k;
    }
  // Anything that is not a kind word must be a whole hex number of at most 16 bits: "0x8009" and
  // "8009" both find the headset, "80x" and "18009" are refused.
  if (word.starts_with("0x") || word.starts_with("0X")) word.remove_prefix(2);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  if (ec != std::errc() || end != word.data() + word.size() || word.empty() || value > 0xFFFF) return nullptr;
  productId = static_cast<std::uint16_t>(value);
  for (const auto& k : kKinds)
    if (k.productId == productId) return &k;
  // An unlisted id such as 0x1234 is still accepted, as a kind without microphone; the static
  // object keeps the returned pointer valid.
  static constexpr Kind kOther{"other", 0, false};
  return &kOther;
}

std::string KindWords() {
  std::string words;
  for (const auto& k : kKinds) words += fmt::format("{}{} (0x{:04X})", words.empty() ? "" : ", ", k.word, k.productId);
  return words;
}

// m_info is declared before m_rx, so it is already filled when the queue takes its description.
SimDevice::SimDevice(usb::UsbDeviceInfo info, bool microphone)
    : m_info(std::move(info)), m_stream(microphone ? Stream::Framed : Stream::Off),
      m_rx(std::make_unique<usb::CUsbQueueEx>(m_info.description, kReceiveRing)) {}

SimDevice::~SimDevice() { StopRecording(); }

void SimDevice::ResetReceiver() {
  m_rx = std::make_unique<usb::CUsbQueueEx>(m_info.description, kReceiveRing);
  m_inText = false;
  m_text.clear();
}

std::optional<std::string> SimDevice::ScanText(char c) {
  constexpr std::size_t kMaxText = 64;
  // A new '@' restarts the text, so "@ab@cd*" gives "@cd*".
  if (c == '@') {
    m_inText = true;
    m_text.assign(1, c);
    return std::nullopt;
  }
  if (!m_inText) return std::nullopt;
  // A control or non-ASCII byte, or a 65th character, drops the text; collecting resumes at the
  // next '@'.
  if (c < 0x20 || c > 0x7E || m_text.size() >= kMaxText) {
    m_inText = false;
    return std::nullopt;
  }
  m_text += c;
  if (c != '*') return std::nullopt;
  m_inText = false;
  return std::move(m_text);
}

void SimDevice::SetTone(double frequency, double level) {
  m_frequency = frequency;
  m_level = level;
}

std::vector<std::uint8_t> SimDevice::NextAudioBlock(std::size_t samples) {
  // Silence is the code for sample 0, which in A-law is not a zero byte.
  std::vector<std::uint8_t> alaw(samples, audio::CMyALawCodec::EncodeSample(0));
  if (m_frequency > 0) {
    // 1000 Hz gives a step of pi/4, eight samples a period. m_phase carries over to the next
    // block, so the wave has no jump at block edges, and fmod keeps it below 2 pi.
    const double step = 2 * std::numbers::pi * m_frequency / kSampleRate;
    for (auto& code : alaw) {
      code = audio::CMyALawCodec::EncodeSample(static_cast<std::int16_t>(std::lround(m_level * std::sin(m_phase))));
      m_phase = std::fmod(m_phase + step, 2 * std::numbers::pi);
    }
  }
  return alaw;
}

usb::CUsbMessage SimDevice::NextAudioFrame(std::size_t samples) {
  const auto alaw = NextAudioBlock(samples);
  usb::CUsbMessage frame;
  frame.MakeAudioData(alaw.data(), alaw.size(), m_counters);
  return frame;
}

bool SimDevice::StartRecording(const std::string& path, std::string& error) {
  StopRecording();
  SF_INFO format{};
  format.samplerate = kSampleRate;
  format.channels = 1;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  m_recording = sf_open(path.c_str(), SFM_WRITE, &format);
  if (!m_recording) {
    error = sf_strerror(nullptr);
    return false;
  }
  m_recordedSamples = 0;
  return true;
}

std::int64_t SimDevice::StopRecording() {
  // The count outlives the close, so a repeated stop returns the same number.
  if (m_recording) {
    sf_close(m_recording);
    m_recording = nullptr;
  }
  return m_recordedSamples;
}

void SimDevice::RecordAlaw(const std::uint8_t* alaw, std::size_t count) {
  if (!m_recording || !alaw || count == 0) return;
  std::vector<short> pcm(count);
  for (std::size_t i = 0; i < count; ++i) pcm[i] = audio::CMyALawCodec::DecodeSample(alaw[i]);
  m_recordedSamples += sf_write_short(m_recording, pcm.data(), static_cast<sf_count_t>(count));
}

}  // namespace usbsim
