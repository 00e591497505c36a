// tools/usbsim/sim_device.h - One simulated operator device: identity, microphone tone, recording of what the
// terminal sends, and its key and state frames.
//
// Speech goes both ways as G.711 A-law, one byte a sample: in AUDIO_DATA frames (framed stream), or, for a
// device set to the raw stream, as plain bytes without any frame around them in either direction.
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

/// How a device's microphone sends: frames, raw A-law bytes, or nothing at all.
enum class Stream { Framed, Raw, Off };

class SimDevice {
public:
  SimDevice(usb::UsbDeviceInfo info, bool microphone);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const usb::UsbDeviceInfo& info() const { return m_info; }
  const std::string& name() const { return m_info.description; }
  bool microphone() const { return m_stream != Stream::Off; }
  Stream stream() const { return m_stream; }
  /// Raw: the microphone sends plain A-law bytes and what the terminal sends is recorded as such.
  void SetStream(Stream stream) { m_stream = stream; }

  /// Starts (frequency > 0) or stops the microphone tone; silence is sent while none plays.
  void SetTone(double frequency, double level);
  /// The next block of microphone samples as A-law bytes.
  std::vector<std::uint8_t> NextAudioBlock(std::size_t samples);
  /// The same in an AUDIO_DATA frame.
  usb::CUsbMessage NextAudioFrame(std::size_t samples);
  usb::USB_SEQUENCE_COUNTERS& counters() { return m_counters; }

  /// Starts writing received audio to a 16-bit 8000 Hz mono WAV file; false when it cannot be created.
  bool StartRecording(const std::string& path, std::string& error);
  /// Closes the recording; returns the samples written.
  std::int64_t StopRecording();

  /// Feeds bytes the terminal sent; calls `onFrame` for every frame but audio (audio is recorded and
  /// counted, and given to `onAudio` while the audio log is on) and `onText` for every text command "@...*"
  /// of the control devices' older protocol. On the raw stream every byte is a sample to record.
  template <class OnFrame, class OnText, class OnAudio>
  void Receive(const void* bytes, std::size_t count, OnFrame onFrame, OnText onText, OnAudio onAudio) {
    if (m_stream == Stream::Raw) {
      m_rawBytesReceived += count;
      RecordAlaw(static_cast<const std::uint8_t*>(bytes), count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i)
      if (auto text = ScanText(static_cast<const char*>(bytes)[i])) onText(*text);
    m_rx->Write(bytes, static_cast<int>(count));
    while (auto frame = m_rx->ReadMessage()) {
      ++m_framesReceived;
      if (frame->GetId() != usb::msgid::AUDIO_DATA) {
        onFrame(*frame);
        continue;
      }
      ++m_audioFramesReceived;
      if (m_audioLog) onAudio(*frame);
      RecordAlaw(frame->GetPayload(), frame->GetLength());
    }
  }
  std::uint64_t framesReceived() const { return m_framesReceived; }
  std::uint64_t audioFramesReceived() const { return m_audioFramesReceived; }
  std::uint64_t rawBytesReceived() const { return m_rawBytesReceived; }
  /// Prints every received audio frame's sequence number and length while on.
  void SetAudioLog(bool on) { m_audioLog = on; }
  /// Forgets what a previous connection left in the decoder.
  void ResetReceiver();

private:
  void RecordAlaw(const std::uint8_t* alaw, std::size_t count);
  /// Collects printable bytes from "@" to "*"; the finished text once its "*" arrives.
  std::optional<std::string> ScanText(char c);

  usb::UsbDeviceInfo m_info;
  Stream m_stream;
  bool m_audioLog = false;
  usb::USB_SEQUENCE_COUNTERS m_counters;
  std::unique_ptr<usb::CUsbQueueEx> m_rx;
  double m_frequency = 0;
  double m_level = 0;
  double m_phase = 0;
  SNDFILE* m_recording = nullptr;
  std::int64_t m_recordedSamples = 0;
  std::uint64_t m_framesReceived = 0;
  std::uint64_t m_audioFramesReceived = 0;
  std::uint64_t m_rawBytesReceived = 0;
  std::string m_text;
  bool m_inText = false;
};

}  // namespace usbsim
