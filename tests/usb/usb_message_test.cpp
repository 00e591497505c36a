/*
 * Checks the frames that the Make methods of CUsbMessage build and the counters that number them.
 * Tables pair each builder with the identifier and payload it should give; one test compares raw
 * bytes, another sends the frame through CUsbQueueEx and reads the fields back. A builder takes
 * the sent count of its identifier from USB_SEQUENCE_COUNTERS, writes it into the frame and raises
 * it by one, so the tables preset a count first. The rest covers payload limits, gaps in received
 * numbers and a frame that no builder has filled.
 */
#include "usb/usb_message.h"
#include "usb/usb_queue_ex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using usb::CUsbMessage;
using usb::USB_SEQUENCE_COUNTERS;
namespace msgid = usb::msgid;

// Calls bytes() twice, so both calls must give iterators into the same storage; a copy returned by
// value would make the range invalid.
std::vector<std::uint8_t> bytesOf(const CUsbMessage& m) { return {m.bytes().begin(), m.bytes().end()}; }

// The acceptance vectors: each builder gives exactly these bytes.
TEST(UsbMessage, WorkedFramesByteForByte) {
  struct Case {
    const char* name;
    std::function<bool(CUsbMessage&, USB_SEQUENCE_COUNTERS&)> build;
    std::uint16_t id;
    // Sent count preset for the identifier. It appears in the frame unraised, as four
    // little-endian bytes at offset 6: 5 gives 05 00 00 00 in the group 1 press, and the count
    // then stands at 6.
    std::uint64_t sentBefore;
    // Start word (4 bytes), payload length in words (2), sequence (4), identifier (2), flag (2),
    // payload, check word (2), low bytes first. An empty payload thus takes 16 bytes, and the two
    // words of the volume frame make it 20.
    std::vector<std::uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"command 18", [](auto& m, auto& c) { return m.MakeDeviceCommand18(c); }, msgid::DEVICE_COMMAND_18, 0,
       {0x2D, 0xAB, 0xE5, 0xE4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x10, 0x00, 0x00, 0xE9, 0xBA}},
      {"group 1 press", [](auto& m, auto& c) { return m.MakeGroup1ChannelKey(true, 3, c); },
       msgid::GROUP1_CHANNEL_PRESS, 5,
       {0x2D, 0xAB, 0xE5, 0xE4, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x12, 0x10, 0x00, 0x00, 0x03, 0x00, 0x85, 0x75}},
      {"group 1 volume", [](auto& m, auto& c) { return m.MakeGroup1ChannelVolume(50, 2, c); },
       msgid::GROUP1_CHANNEL_VOLUME, 1,
       {0x2D, 0xAB, 0xE5, 0xE4, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x19, 0x10, 0x00, 0x00, 0x02, 0x00, 0x32, 0x00,
        0x5A, 0xEB}},
      {"line flags", [](auto& m, auto& c) { return m.MakeLineFlags(0x05, 1.5f, c); }, msgid::LINE_FLAGS, 0,
       {0x2D, 0xAB, 0xE5, 0xE4, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x10, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xF5, 0xD7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    USB_SEQUENCE_COUNTERS counters;
    counters.SetSent(c.id, c.sentBefore);
    CUsbMessage m;
    ASSERT_TRUE(c.build(m, counters));
    EXPECT_EQ(bytesOf(m), c.expected);
    EXPECT_TRUE(m.IsChecksumValid());
    EXPECT_EQ(counters.GetSent(c.id), c.sentBefore + 1);
  }
}

// Every frame kind survives the trip through the decoder with its identifier, flag, sequence and payload.
TEST(UsbMessage, EveryFrameKindRoundTrips) {
  const std::array<std::int16_t, 64> pcm = [] {
    std::array<std::int16_t, 64> a{};
    // Runs from -16000 to 15500 through 0 at i = 32, so both signs are covered. The subtraction
    // wraps in std::size_t for small i, and the cast to 16 bits brings back the negative value.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::int16_t>(i * 500 - 16000);
    return a;
  }();
  const std::array<float, 8> levels = {0.f, 1.5f, -2.f, 99.f, 0.25f, 7.f, 8.f, 1e6f};
  const std::array<std::uint16_t, 11> lineState = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF};
  const std::array<std::uint16_t, 6> ggsState = {4, 3, 2, 1, 0x8000, 7};
  auto words = [](std::initializer_list<std::uint16_t> w) { return std::vector<std::uint16_t>(w); };
  struct Case {
    const char* name;
    std::function<bool(CUsbMessage&, USB_SEQUENCE_COUNTERS&)> build;
    std::uint16_t id;
    std::uint16_t flag;
    std::vector<std::uint16_t> payload;
  };
  // Payloads are compared as unsigned words: -16000 becomes 49536.
  std::vector<std::uint16_t> pcmWords(pcm.begin(), pcm.end());
  std::vector<std::uint16_t> levelWords(16);
  std::memcpy(levelWords.data(), levels.data(), 32);
  const std::vector<Case> cases = {
      {"audio", [&](auto& m, auto& c) { return m.MakeAudioData(pcm.data(), sizeof pcm, c); }, msgid::AUDIO_DATA, 0,
       pcmWords},
      {"ptt pressed", [](auto& m, auto& c) { return m.MakePttState(true, c); }, msgid::PTT_STATE, 0, words({1})},
      {"ptt released", [](auto& m, auto& c) { return m.MakePttState(false, c); }, msgid::PTT_STATE, 0, words({0})},
      {"command 18", [](auto& m, auto& c) { return m.MakeDeviceCommand18(c); }, msgid::DEVICE_COMMAND_18, 0, {}},
      {"command 17", [](auto& m, auto& c) { return m.MakeDeviceCommand17(c); }, msgid::DEVICE_COMMAND_17, 0, {}},
      {"g1 press", [](auto& m, auto& c) { return m.MakeGroup1ChannelKey(true, 7, c); }, 0x1012, 0, words({7})},
      {"g1 release", [](auto& m, auto& c) { return m.MakeGroup1ChannelKey(false, 7, c); }, 0x1013, 0, words({7})},
      {"g2 press", [](auto& m, auto& c) { return m.MakeGroup2ChannelKey(true, 8, c); }, 0x1010, 0, words({8})},
      {"g2 release", [](auto& m, auto& c) { return m.MakeGroup2ChannelKey(false, 8, c); }, 0x1011, 0, words({8})},
      {"g3 press", [](auto& m, auto& c) { return m.MakeGroup3ChannelKey(true, 9, c); }, 0x1014, 0, words({9})},
      {"g3 release", [](auto& m, auto& c) { return m.MakeGroup3ChannelKey(false, 9, c); }, 0x1015, 0, words({9})},
      {"g4 press", [](auto& m, auto& c) { return m.MakeGroup4ChannelKey(true, 1, c); }, 0x1016, 0, words({1})},
      {"g4 release", [](auto& m, auto& c) { return m.MakeGroup4ChannelKey(false, 1, c); }, 0x1017, 0, words({1})},
      {"line flags", [](auto& m, auto& c) { return m.MakeLineFlags(0xFF, 3.f, c); }, msgid::LINE_FLAGS, 1,
       words({0xFF, 0, 0})},
      {"g1 volume", [](auto& m, auto& c) { return m.MakeGroup1ChannelVolume(99, 4, c); }, 0x1019, 0, words({4, 99})},
      {"g2 volume", [](auto& m, auto& c) { return m.MakeGroup2ChannelVolume(0, 5, c); }, 0x101A, 0, words({5, 0})},
      {"g4 volume", [](auto& m, auto& c) { return m.MakeGroup4ChannelVolume(42, 6, c); }, 0x101B, 0, words({6, 42})},
      {"line press", [](auto& m, auto& c) { return m.MakeLineKey(true, 3, false, c); }, 0x1030, 0, words({3})},
      {"line release", [](auto& m, auto& c) { return m.MakeLineKey(false, 3, false, c); }, 0x1031, 0, words({3})},
      {"g2 line press", [](auto& m, auto& c) { return m.MakeLineKey(true, 8, true, c); }, 0x1032, 0, words({8})},
      {"g2 line release", [](auto& m, auto& c) { return m.MakeLineKey(false, 1, true, c); }, 0x1033, 0, words({1})},
      {"device info", [&](auto& m, auto& c) { return m.MakeDeviceInfo(levels, c); }, msgid::DEVICE_INFO, 0,
       levelWords},
      {"line state", [&](auto& m, auto& c) { return m.MakeLineState(lineState, c); }, msgid::LINE_STATE, 0,
       std::vector<std::uint16_t>(lineState.begin(), lineState.end())},
      {"ggs state", [&](auto& m, auto& c) { return m.MakeGgsTermState(ggsState, c); }, msgid::GGS_TERM_STATE, 0,
       std::vector<std::uint16_t>(ggsState.begin(), ggsState.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    USB_SEQUENCE_COUNTERS counters;
    // 41 rather than 0, so that a sequence left at 0 would be noticed in the decoded frame.
    counters.SetSent(c.id, 41);
    CUsbMessage sent;
    ASSERT_TRUE(c.build(sent, counters));
    usb::CUsbQueueEx queue("roundtrip", 65535);
    queue.Write(sent.bytes().data(), sent.size());
    auto got = queue.ReadMessage();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetId(), c.id);
    EXPECT_EQ(got->GetFlag(), c.flag);
    EXPECT_EQ(got->GetSequence(), 41u);
    // GetLength counts bytes, while the length field in the frame counts words: the 64 samples of
    // the audio case give 128.
    EXPECT_EQ(got->GetLength(), 2 * c.payload.size());
    for (std::size_t i = 0; i < c.payload.size(); ++i) EXPECT_EQ(got->GetWord(i), c.payload[i]) << "word " << i;
    EXPECT_EQ(queue.GetSize(), 0);
  }
}

// Press and release of a group count separately; the 64-bit count goes on while SEC wraps to 0.
TEST(UsbMessage, SequenceCountersPerIdentifierAndWrap) {
  USB_SEQUENCE_COUNTERS counters;
  CUsbMessage m;
  m.MakeGroup2ChannelKey(true, 1, counters);
  m.MakeGroup2ChannelKey(true, 1, counters);
  m.MakeGroup2ChannelKey(false, 1, counters);
  // m now holds the release frame. Its identifier had sent nothing before, so it carries 0
  // although two press frames were built.
  EXPECT_EQ(m.GetSequence(), 0u);
  EXPECT_EQ(counters.GetSent(msgid::GROUP2_CHANNEL_PRESS), 2u);

  counters.SetSent(msgid::AUDIO_DATA, 0xFFFFFFFFull);
  // A null pointer with length 0 builds a frame without payload, which still uses up a sequence
  // number.
  m.MakeAudioData(nullptr, 0, counters);
  EXPECT_EQ(m.GetSequence(), 0xFFFFFFFFu);
  m.MakeAudioData(nullptr, 0, counters);
  // This frame was built at count 0x100000000, whose low 32 bits are 0; the count itself does not
  // wrap.
  EXPECT_EQ(m.GetSequence(), 0u);
  EXPECT_EQ(counters.GetSent(msgid::AUDIO_DATA), 0x100000001ull);

  // Identifiers without an entry read 0 and ignore writes.
  for (std::uint16_t id : {std::uint16_t{0x0FFF}, std::uint16_t{0x1051}, std::uint16_t{0xFFFF}}) {
    counters.SetSent(id, 9);
    counters.SetReceived(id, 9);
    EXPECT_EQ(counters.GetSent(id), 0u);
    EXPECT_EQ(counters.GetReceived(id), 0u);
  }
  counters.SetReceived(msgid::GGS_TERM_STATE, 77);
  EXPECT_EQ(counters.GetReceived(msgid::GGS_TERM_STATE), 77u);
}

// Senders keep within the 512 words a reader accepts; an odd trailing byte is not sent.
TEST(UsbMessage, AudioPayloadLimits) {
  USB_SEQUENCE_COUNTERS counters;
  std::vector<std::uint8_t> pcm(1026, 0x11);
  CUsbMessage m;
  EXPECT_TRUE(m.MakeAudioData(pcm.data(), 1024, counters));
  EXPECT_EQ(m.size(), 1040u);
  EXPECT_FALSE(m.MakeAudioData(pcm.data(), 1026, counters));
  // The same message builds again after the refused call. Of 5 bytes, 4 are sent as two words.
  EXPECT_TRUE(m.MakeAudioData(pcm.data(), 5, counters));
  EXPECT_EQ(m.GetLength(), 4u);
  EXPECT_EQ(m.size(), 20u);
  EXPECT_TRUE(m.IsChecksumValid());
}

// Received sequence numbers: one above the last is no gap, two above count 2, a lower one restarts the
// comparison, and the first one after 0 counts nothing; identifiers without an entry count nothing.
TEST(UsbMessage, ReceivedSequenceGaps) {
  USB_SEQUENCE_COUNTERS counters;
  // Pairs of received number and expected result. The result is the distance from the last number,
  // not the count of frames lost between: 8 after 6 gives 2 though only 7 is absent. 3 is lower
  // than 8, gives 0 and becomes the new last number, so 9 after 4 gives 5.
  const std::pair<std::uint64_t, std::uint64_t> steps[] = {{5, 0}, {6, 0}, {8, 2}, {3, 0}, {4, 0}, {9, 5}};
  for (const auto& [sequence, missing] : steps)
    EXPECT_EQ(counters.TakeReceived(msgid::DEVICE_INFO, sequence), missing) << sequence;
  EXPECT_EQ(counters.GetReceived(msgid::DEVICE_INFO), 9u);
  EXPECT_EQ(counters.TakeReceived(0x0FFF, 3), 0u);
  // With a stored 3 this would give 6; 0 shows that the first call kept nothing.
  EXPECT_EQ(counters.TakeReceived(0x0FFF, 9), 0u);
}

// The constructor argument is the payload size in bytes: 6 gives 22 in all. The start word and the
// identifier are 0 until something fills them in. Word 3 lies one past the three payload words and
// still reads 0.
TEST(UsbMessage, EmptyAndFreshFrames) {
  CUsbMessage m(6);
  EXPECT_EQ(m.size(), 22u);
  EXPECT_EQ(m.GetLength(), 6u);
  EXPECT_EQ(m.GetStart(), 0u);
  EXPECT_EQ(m.GetId(), 0u);
  EXPECT_EQ(m.GetWord(3), 0u);
}

}  // namespace
