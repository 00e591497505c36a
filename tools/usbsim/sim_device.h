// tools/usbsim/sim_device.h - One simulated operator device: identity, microphone tone, recording of what the
// terminal sends, and its key and state frames.
#pragma once

#include "usb/usb_driver.h"
#include "usb/usb_message.h"
#include "usb/usb_queue_ex.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

/// A device kind by its word on the command line.
struct Kind {
  const char* word;
  std::uint16_t productId;
  bool microphone;  // streams audio frames while open
};

/// The kind named by `word` (a kind word or a product id such as 0x8009); nothing when unknown.
const Kind* FindKind(std::string_view word, std::uint16_t& productId);
std::string KindWords();

class SimDevice {
public:
  SimDevice(usb::UsbDeviceInfo info, bool microphone);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const usb::UsbDeviceInfo& info() const { return m_info; }
  const std::string& name() const { return m_info.description; }
  bool microphone() const { return m_microphone; }

  /// Starts (frequency > 0) or stops the microphone tone; silence is sent while none plays.
  void SetTone(double frequency, double level);
  /// The next block of microphone samples as an AUDIO_DATA frame.
  usb::CUsbMessage NextAudioFrame(std::size_t samples);
  usb::USB_SEQUENCE_COUNTERS& counters() { return m_counters; }

  /// Starts writing received audio to a 16-bit 8000 Hz mono WAV file; false when it cannot be created.
  bool StartRecording(const std::string& path, std::string& error);
  /// Closes the recording; returns the samples written.
  std::int64_t StopRecording();

  /// Feeds bytes the terminal sent; calls `onFrame` for every control frame (audio is recorded and counted)
  /// and `onText` for every text command "@...*" of the control devices' older protocol.
  template <class OnFrame, class OnText>
  void Receive(const void* bytes, std::size_t count, OnFrame onFrame, OnText onText) {
    for (std::size_t i = 0; i < count; ++i)
      if (auto text = ScanText(static_cast<const char*>(bytes)[i])) onText(*text);
    m_rx->Write(bytes, static_cast<int>(count));
    while (auto frame = m_rx->ReadMessage()) {
      ++m_framesReceived;
      if (frame->GetId() == usb::msgid::AUDIO_DATA)
        Record(*frame);
      else
        onFrame(*frame);
    }
  }
  std::uint64_t framesReceived() const { return m_framesReceived; }
  std::uint64_t audioFramesReceived() const { return m_audioFramesReceived; }
  /// Forgets what a previous connection left in the decoder.
  void ResetReceiver();

private:
  void Record(const usb::CUsbMessage& frame);
  /// Collects printable bytes from "@" to "*"; the finished text once its "*" arrives.
  std::optional<std::string> ScanText(char c);

  usb::UsbDeviceInfo m_info;
  bool m_microphone;
  usb::USB_SEQUENCE_COUNTERS m_counters;
  std::unique_ptr<usb::CUsbQueueEx> m_rx;
  double m_frequency = 0;
  double m_level = 0;
  double m_phase = 0;
  SNDFILE* m_recording = nullptr;
  std::int64_t m_recordedSamples = 0;
  std::uint64_t m_framesReceived = 0;
  std::uint64_t m_audioFramesReceived = 0;
  std::string m_text;
  bool m_inText = false;
};

}  // namespace usbsim
