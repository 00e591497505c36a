#include "usb/usb_queue_ex.h"

#include "platform/trace.h"
#include "usb_test_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using usbtest::concat;
using usbtest::handFrame;
using Bytes = std::vector<std::uint8_t>;

class TraceCounter {
public:
  TraceCounter() {
    platform::trace::setCapture([this](int, std::string_view line) { lines.emplace_back(line); });
  }
  ~TraceCounter() { platform::trace::setCapture(nullptr); }
  int count(std::string_view what) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(what) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

Bytes junk(std::size_t n) { return Bytes(n, 0x55); }

// Each write is followed by ReadMessage calls until one returns nothing; `frames` lists the sequence numbers
// returned after each write.
struct Case {
  const char* name;
  std::vector<Bytes> writes;
  std::vector<std::vector<std::uint32_t>> frames;
  std::size_t leftBytes;
  int headerDumps;
  int checkDumps;
};

std::vector<Case> resyncCases() {
  const Bytes f1 = handFrame(0x1000, 4, 1);
  const Bytes f2 = handFrame(0x1003, 1, 2);
  Bytes damaged = handFrame(0x1000, 4, 9);
  damaged[16] ^= 0x01;  // one payload byte
  Bytes badCheck = handFrame(0x1037, 11, 8);
  badCheck.back() ^= 0x80;
  const Bytes lowestId = handFrame(0x0FFF, 1, 3);
  const Bytes tooHighId = handFrame(0x1051, 1, 4);
  const Bytes longest = handFrame(0x1000, 512, 5);
  const Bytes tooLong = handFrame(0x1000, 513, 6);
  const Bytes f3 = handFrame(0x1003, 1, 3);
  Bytes longerLength = handFrame(0x1000, 4, 9);
  longerLength[4] = 40;  // the length word claims 40 payload words: the frame behind looks like its payload
  return {
      {"empty ring", {}, {}, 0, 0, 0},
      {"100 junk bytes dropped", {junk(100)}, {{}}, 0, 0, 0},
      {"junk before a frame", {concat({junk(37), f1})}, {{1}}, 0, 0, 0},
      {"two frames in one read", {concat({f1, f2})}, {{1, 2}}, 0, 0, 0},
      {"start word split over reads", {concat({junk(5), Bytes(f1.begin(), f1.begin() + 2)}),
                                       Bytes(f1.begin() + 2, f1.end())},
       {{}, {1}}, 0, 0, 0},
      {"start word split after three bytes", {concat({junk(5), Bytes(f1.begin(), f1.begin() + 3)}),
                                              Bytes(f1.begin() + 3, f1.end())},
       {{}, {1}}, 0, 0, 0},
      {"start word split after one byte", {concat({junk(5), Bytes(f1.begin(), f1.begin() + 1)}),
                                           Bytes(f1.begin() + 1, f1.end())},
       {{}, {1}}, 0, 0, 0},
      {"damaged length hides the next frame until its bytes arrive", {concat({longerLength, f2}), concat({f3, f1, f1})},
       {{}, {2, 3, 1, 1}}, 0, 0, 1},
      {"header split over reads", {Bytes(f1.begin(), f1.begin() + 9), Bytes(f1.begin() + 9, f1.end())}, {{}, {1}},
       0, 0, 0},
      {"payload arrives late", {Bytes(f1.begin(), f1.begin() + 15), Bytes(f1.begin() + 15, f1.end())}, {{}, {1}}, 0,
       0, 0},
      {"damaged payload, good frame behind", {concat({damaged, f2})}, {{2}}, 0, 0, 1},
      {"damaged check word, good frame behind", {concat({badCheck, junk(3), f1})}, {{1}}, 0, 0, 1},
      {"identifier 0x0FFF admitted", {lowestId}, {{3}}, 0, 0, 0},
      {"identifier 0x1051 rejected", {concat({tooHighId, f2})}, {{2}}, 0, 1, 0},
      {"512 payload words admitted", {longest}, {{5}}, 0, 0, 0},
      {"513 payload words rejected", {concat({tooLong, f1})}, {{1}}, 0, 1, 0},
      {"incomplete frame kept", {Bytes(f1.begin(), f1.end() - 1)}, {{}}, f1.size() - 1, 0, 0},
      {"lone start word kept", {Bytes(f1.begin(), f1.begin() + 4)}, {{}}, 4, 0, 0},
  };
}

TEST(UsbQueueEx, ResynchronisationCases) {
  for (const auto& c : resyncCases()) {
    SCOPED_TRACE(c.name);
    TraceCounter traces;
    usb::CUsbQueueEx queue("headset #1", 65535);
    EXPECT_EQ(queue.ReadMessage(), nullptr);
    for (std::size_t w = 0; w < c.writes.size(); ++w) {
      queue.Write(c.writes[w].data(), c.writes[w].size());
      std::vector<std::uint32_t> got;
      while (auto frame = queue.ReadMessage()) got.push_back(frame->GetSequence());
      EXPECT_EQ(got, c.frames[w]) << "after write " << w;
    }
    EXPECT_EQ(queue.GetSize(), static_cast<int>(c.leftBytes));
    EXPECT_EQ(traces.count("HDER FAILED"), c.headerDumps);
    EXPECT_EQ(traces.count("CSUM FAILED"), c.checkDumps);
  }
}

// A bad header with a good start word drops exactly 4 bytes; the dump names the queue and the fields.
TEST(UsbQueueEx, RejectedHeaderDropsFourBytesAndDumps) {
  TraceCounter traces;
  usb::CUsbQueueEx queue("line unit", 65535);
  const Bytes bad = handFrame(0x1051, 1, 4);
  queue.Write(bad.data(), bad.size());
  int position = 99;
  EXPECT_EQ(queue.ReadMessage(&position), nullptr);
  EXPECT_EQ(position, static_cast<int>(bad.size()) - 4);  // the rescan ran to the end: nothing left
  EXPECT_EQ(queue.GetSize(), 0);
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_NE(traces.lines[0].find("USB-PROTO\tline unit HDER FAILED   ST: e4e5ab2d  LEN: 2   ID: 00001051  SEC: 4 "
                                  "FLAG: 00000000 Blen: "),
            std::string::npos)
      << traces.lines[0];
  EXPECT_NE(traces.lines[0].find("\nMSG:{\n2d ab e5 e4 01 00 04 00\n00 00 51 10 00 00 00 00\n}"), std::string::npos)
      << traces.lines[0];
}

// A frame that arrived whole after its header waited is returned without a rescan.
TEST(UsbQueueEx, WaitingHeaderStaysInSync) {
  usb::CUsbQueueEx queue("q", 65535);
  const Bytes f = handFrame(0x1000, 64, 7);
  queue.Write(f.data(), 20);
  EXPECT_EQ(queue.ReadMessage(), nullptr);
  EXPECT_TRUE(queue.IsInSync());
  EXPECT_EQ(queue.GetSize(), 20);
  queue.Write(f.data() + 20, f.size() - 20);
  auto got = queue.ReadMessage();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetSequence(), 7u);
  EXPECT_TRUE(queue.IsInSync());
}

// Bytes lost to overflow leave the reader in sync on a position without a start word: it rescans without a drop
// of good bytes and finds the next frame.
TEST(UsbQueueEx, OverflowResynchronises) {
  TraceCounter traces;
  usb::CUsbQueueEx queue("small", 64);
  const Bytes big = handFrame(0x1000, 20, 1);   // 56 bytes
  const Bytes next = handFrame(0x1003, 1, 2);   // 18 bytes
  queue.Write(big.data(), 30);
  EXPECT_EQ(queue.ReadMessage(), nullptr);  // in sync, waiting for the rest
  queue.Write(big.data() + 30, 20);         // the ring holds 50 of 64
  queue.Write(next.data(), next.size());    // overflow: the first 4 bytes of `big` are lost
  std::vector<std::uint32_t> got;
  while (auto frame = queue.ReadMessage()) got.push_back(frame->GetSequence());
  EXPECT_EQ(got, std::vector<std::uint32_t>{2});
  EXPECT_EQ(traces.count("HDER FAILED"), 1);
}

// The ring keeps the newest bytes when one write is longer than its capacity.
TEST(UsbQueueEx, OversizedWriteKeepsNewestBytes) {
  usb::CUsbQueueEx queue("tiny", 32);
  const Bytes f = handFrame(0x1003, 1, 3);
  const Bytes data = concat({junk(40), f});
  queue.Write(data.data(), data.size());
  EXPECT_EQ(queue.GetSize(), 32);
  auto got = queue.ReadMessage();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetSequence(), 3u);
}

}  // namespace
