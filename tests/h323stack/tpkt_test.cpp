// TPKT framing and the stream reassembler with frames split and joined across reads.
#include "h323stack/tpkt.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Tpkt, FrameCountsTheHeader) {
  // The length field holds 6: two payload bytes plus the four-byte header itself.
  EXPECT_EQ(tpktFrame(Bytes{0xAA, 0xBB}), (Bytes{3, 0, 0, 6, 0xAA, 0xBB}));
  // A 16-bit length holds at most 65535, header included, so a larger payload gives an empty
  // frame.
  EXPECT_TRUE(tpktFrame(Bytes(kTpktMaxPayload + 1)).empty());
  EXPECT_EQ(tpktFrame(Bytes(kTpktMaxPayload)).size(), 65535u);
}

TEST(Tpkt, ReassemblesAcrossAnySplit) {
  Bytes stream;
  const Bytes first(300, 0x11), second{0x22}, third(5000, 0x33);
  for (const Bytes* p : {&first, &second, &third}) {
    Bytes f = tpktFrame(*p);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // A bare header of length 4 has no payload and must yield no packet, hence three results below,
  // not four.
  const Bytes keepAlive{3, 0, 0, 4};
  stream.insert(stream.begin(), keepAlive.begin(), keepAlive.end());
  // Chunks of 7 first end three bytes into the second header; the whole stream at once makes one
  // feed yield three payloads.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, size_t{301}, stream.size()}) {
    TpktReassembler r;
    std::vector<Bytes> got;
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
      ASSERT_TRUE(r.feed(std::span(stream).subspan(pos, std::min(chunk, stream.size() - pos))));
      while (auto p = r.next()) got.push_back(*p);
    }
    ASSERT_EQ(got.size(), 3u) << chunk;
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    EXPECT_EQ(got[2], third);
    EXPECT_EQ(r.pending(), 0u);
  }
}

TEST(Tpkt, BadHeaderFailsTheStream) {
  // One has a wrong version, the other a length below the header's own four bytes.
  for (const Bytes& bad : {Bytes{4, 0, 0, 8}, Bytes{3, 0, 0, 2}}) {
    TpktReassembler r;
    EXPECT_FALSE(r.feed(bad));
    EXPECT_TRUE(r.failed());
    // Failure sticks: even a valid frame is now refused.
    EXPECT_FALSE(r.feed(tpktFrame(Bytes{1})));
    EXPECT_FALSE(r.next());
  }
}

}  // namespace
}  // namespace h323
