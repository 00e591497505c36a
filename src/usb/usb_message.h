// usb/usb_message.h - One frame of the operator devices' framed protocol, its builders and the sequence counters.
//
// Frame layout (little-endian, no padding): start word 0xE4E5AB2D, LEN (payload words), SEC (per-identifier
// sequence number), ID, FLAG, LEN 16-bit payload words, then a check word over everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace usb {

/// Message identifiers of the frame protocol ("out": terminal to device, "in": device to terminal).
namespace msgid {
inline constexpr std::uint16_t AUDIO_DATA = 0x1000;  // in and out: G.711 A-law, one byte a sample, 8000 Hz mono
inline constexpr std::uint16_t PTT_STATE = 0x1003;   // in: word 0 bit 0 = push-to-talk pressed
inline constexpr std::uint16_t DEVICE_COMMAND_18 = 0x1004;
inline constexpr std::uint16_t DEVICE_COMMAND_17 = 0x1005;
inline constexpr std::uint16_t GROUP2_CHANNEL_PRESS = 0x1010;
inline constexpr std::uint16_t GROUP2_CHANNEL_RELEASE = 0x1011;
inline constexpr std::uint16_t GROUP1_CHANNEL_PRESS = 0x1012;
inline constexpr std::uint16_t GROUP1_CHANNEL_RELEASE = 0x1013;
inline constexpr std::uint16_t GROUP3_CHANNEL_PRESS = 0x1014;
inline constexpr std::uint16_t GROUP3_CHANNEL_RELEASE = 0x1015;
inline constexpr std::uint16_t GROUP4_CHANNEL_PRESS = 0x1016;
inline constexpr std::uint16_t GROUP4_CHANNEL_RELEASE = 0x1017;
inline constexpr std::uint16_t LINE_FLAGS = 0x1018;
inline constexpr std::uint16_t GROUP1_CHANNEL_VOLUME = 0x1019;
inline constexpr std::uint16_t GROUP2_CHANNEL_VOLUME = 0x101A;
inline constexpr std::uint16_t GROUP4_CHANNEL_VOLUME = 0x101B;
inline constexpr std::uint16_t LINE_KEY_PRESS = 0x1030;
inline constexpr std::uint16_t LINE_KEY_RELEASE = 0x1031;
inline constexpr std::uint16_t GROUP2_LINE_KEY_PRESS = 0x1032;
inline constexpr std::uint16_t GROUP2_LINE_KEY_RELEASE = 0x1033;
inline constexpr std::uint16_t LINE_KEY_PRESS_2 = 0x1034;    // same meaning as LINE_KEY_PRESS
inline constexpr std::uint16_t LINE_KEY_RELEASE_2 = 0x1035;  // same meaning as LINE_KEY_RELEASE
inline constexpr std::uint16_t DEVICE_INFO = 0x1036;
inline constexpr std::uint16_t LINE_STATE = 0x1037;
inline constexpr std::uint16_t GGS_TERM_STATE = 0x1050;

/// The frame layer admits every identifier of this range.
inline constexpr std::uint16_t kFirstAccepted = 0x0FFF;
inline constexpr std::uint16_t kLastAccepted = 0x1050;
}  // namespace msgid

inline constexpr std::uint32_t kUsbStartWord = 0xE4E5AB2D;
inline constexpr std::size_t kUsbHeaderBytes = 14;
inline constexpr std::size_t kUsbFrameOverhead = 16;  // header and check word
inline constexpr std::size_t kUsbMaxPayloadWords = 512;
inline constexpr std::size_t kUsbMaxPayloadBytes = 2 * kUsbMaxPayloadWords;
inline constexpr std::size_t kUsbLineStateWords = 11;
inline constexpr std::size_t kUsbGgsStateWords = 6;
inline constexpr std::size_t kUsbDeviceInfoLevels = 8;

/// Sequence numbers of one device's sender and receiver, indexed by identifier − 0x1000. Identifiers outside
/// 0x1000..0x1050 have no entry: reading one gives 0 and writing one does nothing. Owned by one thread.
struct USB_SEQUENCE_COUNTERS {
  static constexpr std::size_t kEntries = 82;
  std::uint64_t received[kEntries] = {};  // last SEC received per identifier (high half zero)
  std::uint64_t sent[kEntries] = {};      // frames built per identifier; the low 32 bits are the next SEC

  std::uint64_t GetReceived(std::uint16_t id) const;
  void SetReceived(std::uint16_t id, std::uint64_t value);
  std::uint64_t GetSent(std::uint16_t id) const;
  void SetSent(std::uint16_t id, std::uint64_t value);
  /// The SEC for the next frame of `id`, counting the frame as sent.
  std::uint32_t TakeNextSequence(std::uint16_t id);
  /// Stores `sequence` as the last SEC received for `id` and returns the frames it finds missing: the whole
  /// step from the last one when that was not 0 and the step is more than 1. A SEC below the last one starts
  /// the comparison afresh.
  std::uint64_t TakeReceived(std::uint16_t id, std::uint64_t sequence);
};

/// One whole frame, header to check word. Builders replace the whole content; the decoder fills it from the
/// received bytes. Not thread-safe: a frame belongs to whoever built or decoded it.
class CUsbMessage {
public:
  /// A zeroed frame with room for `payloadBytes` (LEN = payloadBytes / 2).
  explicit CUsbMessage(std::size_t payloadBytes = 0);

  std::uint32_t GetStart() const;
  std::uint32_t GetLength() const;  // payload bytes (LEN × 2)
  std::uint32_t GetSequence() const;
  std::uint16_t GetId() const;
  std::uint16_t GetFlag() const;
  const std::uint8_t* GetHeader() const { return m_bytes.data(); }
  const std::uint8_t* GetPayload() const {
    return m_bytes.size() > kUsbHeaderBytes ? m_bytes.data() + kUsbHeaderBytes : nullptr;
  }
  /// Payload word `index` (0 when the frame has no such word).
  std::uint16_t GetWord(std::size_t index) const;

  std::uint16_t CalcChecksum() const;
  void UpdateChecksum();
  bool IsChecksumValid() const;

  std::span<const std::uint8_t> bytes() const { return m_bytes; }
  std::uint8_t* data() { return m_bytes.data(); }
  std::size_t size() const { return m_bytes.size(); }

  // Builders of the frames the terminal sends. Each takes the sender's counters last and returns false only
  // when the payload would exceed the 1024 bytes a reader accepts.
  bool MakeAudioData(const void* samples, std::size_t bytes, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup1ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup2ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup3ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup4ChannelKey(bool press, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  /// Level first, channel second as callers pass them; the payload holds the channel first.
  bool MakeGroup1ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup2ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGroup4ChannelVolume(std::uint16_t level, std::uint16_t channel, USB_SEQUENCE_COUNTERS& counters);
  bool MakeDeviceCommand18(USB_SEQUENCE_COUNTERS& counters);
  bool MakeDeviceCommand17(USB_SEQUENCE_COUNTERS& counters);
  /// The float field is always sent as 0.0; `value` is accepted for the callers' signature and not sent.
  bool MakeLineFlags(std::uint8_t lineMask, float value, USB_SEQUENCE_COUNTERS& counters);

  // Builders of the frames a device sends (used by the simulated devices and the tests).
  bool MakePttState(bool pressed, USB_SEQUENCE_COUNTERS& counters);
  /// Line key `line` (1..8) of the plain lines, or of the group-2 lines when `group2` is set.
  bool MakeLineKey(bool press, std::uint16_t line, bool group2, USB_SEQUENCE_COUNTERS& counters);
  bool MakeDeviceInfo(std::span<const float, kUsbDeviceInfoLevels> levels, USB_SEQUENCE_COUNTERS& counters);
  bool MakeLineState(std::span<const std::uint16_t, kUsbLineStateWords> words, USB_SEQUENCE_COUNTERS& counters);
  bool MakeGgsTermState(std::span<const std::uint16_t, kUsbGgsStateWords> words, USB_SEQUENCE_COUNTERS& counters);

  /// Builds any frame from its payload bytes (an odd last byte is not sent); the builders above use it.
  bool MakeFrame(std::uint16_t id, std::uint16_t flag, std::span<const std::uint8_t> payload,
                 USB_SEQUENCE_COUNTERS& counters);

private:
  bool MakeWords(std::uint16_t id, std::span<const std::uint16_t> words, USB_SEQUENCE_COUNTERS& counters);

  std::vector<std::uint8_t> m_bytes;
};

}  // namespace usb
