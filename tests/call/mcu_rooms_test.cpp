// Conference rooms: membership limits, who hears whom, holding and closing a room, and the member rings
// and paced room channels under them. The calls are stand-ins holding real member rings.
#include "audio/gated_time.h"
#include "call/mcu_audio_channels.h"
#include "call/mcu_member_buffers.h"
#include "call/mcu_rooms.h"
#include "foundation/call_records.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace {

using call::McuMemberBuffers;
using Block = std::vector<int16_t>;

/// Calls of the endpoint as the rooms see them: member rings by token, and a log of cleared calls.
class FakeCalls final : public call::ConferenceCalls {
public:
  // Creates the rings on the first request for a token and returns the same object from then on,
  // so the result is not null even for a token no room has seen. The tests use this to inspect the
  // very rings the rooms work on.
  std::shared_ptr<McuMemberBuffers> FindConferenceMember(const std::string& token) override {
    std::lock_guard guard(m_mutex);
    auto& member = m_members[token];
    if (!member) member = std::make_shared<McuMemberBuffers>();
    return member;
  }
  // Only logs the token; the member is not taken out of its room here. When the closing test finds
  // the room gone, McuRooms has dropped it by itself.
  void RetrieveAndClearCall(const std::string& token) override {
    std::lock_guard guard(m_mutex);
    cleared.push_back(token);
  }
  std::string GetDefaultRoomName() override { return "default room"; }

  std::vector<std::string> cleared;

private:
  // Guards both the map and the log, since the streaming test reaches this object from four
  // threads at once.
  std::mutex m_mutex;
  // Entries are not erased when a member leaves, so a test can still check that the rings of a
  // departed call were unlinked.
  std::map<std::string, std::shared_ptr<McuMemberBuffers>> m_members;
};

class McuRoomsTest : public ::testing::Test {
protected:
  // The block starts out filled with 7, which tells a buffer left untouched (7) from silence
  // written into it (0). Lengths are passed in bytes, two per sample, and the result of the call
  // goes to readOk.
  Block read(const std::string& token, const std::string& room, int samples = 64) {
    Block block(samples, 7);
    readOk = rooms.ReadAudio(token, block.data(), samples * 2, room);
    return block;
  }
  // The result is not checked, because some tests write on behalf of a call that is no longer a
  // member.
  void write(const std::string& token, const std::string& room, int16_t value, int samples = 64) {
    const Block block(samples, value);
    rooms.WriteAudio(token, block.data(), samples * 2, room);
  }
  // Empties the link queue, so each call reports just the records posted since the previous one.
  // Every record must have the size of a TOKEN_STAMP_MSG; the tokens are collected only when the
  // caller passes a vector.
  std::vector<std::uint32_t> posted(std::vector<std::string>* tokens = nullptr) {
    std::vector<std::uint32_t> codes;
    foundation::LINK_MSG msg;
    while (linkQueue.Get(msg)) {
      codes.push_back(msg.code);
      EXPECT_EQ(msg.size, sizeof(foundation::TOKEN_STAMP_MSG));
      foundation::TOKEN_STAMP_MSG record{};
      std::memcpy(&record, msg.data.get(), sizeof record);
      if (tokens) tokens->push_back(record.szToken);
    }
    return codes;
  }

  FakeCalls calls;
  foundation::Queue linkQueue;
  // Built from references to calls and linkQueue, so it must stay declared after both: they are
  // then constructed before it and destroyed after it.
  call::McuRooms rooms{calls, linkQueue};
  bool readOk = false;
};

TEST_F(McuRoomsTest, ARoomTakesSeventeenMembersAndRefusesTheEighteenth) {
  for (int i = 1; i <= 17; ++i) EXPECT_TRUE(rooms.McuAddMember("500", "call " + std::to_string(i))) << i;
  EXPECT_FALSE(rooms.McuAddMember("500", "call 18"));
  EXPECT_EQ(rooms.McuGetAllMember("500").size(), 17u);
  // The refused call hears nothing of the room; a member hears all sixteen others.
  for (int i = 1; i <= 17; ++i) write("call " + std::to_string(i), "500", 10);
  EXPECT_FALSE(rooms.ReadAudio("call 18", Block(64).data(), 128, "500"));
  // Seventeen members wrote 10 each; without its own share call 1 gets 16 * 10 = 160.
  EXPECT_EQ(read("call 1", "500"), Block(64, 160));
  // A place freed is taken again.
  rooms.McuRemoveMember("500", "call 3");
  // Removing call 3 leaves sixteen members, so call 18 now comes in as the seventeenth.
  EXPECT_TRUE(rooms.McuAddMember("500", "call 18"));
}

TEST_F(McuRoomsTest, EveryMemberHearsTheOthersButNotItself) {
  for (const char* token : {"a", "b", "c"}) ASSERT_TRUE(rooms.McuAddMember("500", token));
  // One decimal digit per speaker makes each sum name its sources: a gets 10 + 100 = 110, b gets 1
  // + 100 = 101, c gets 1 + 10 = 11.
  write("a", "500", 1);
  write("b", "500", 10);
  write("c", "500", 100);
  EXPECT_EQ(read("a", "500"), Block(64, 110));
  EXPECT_EQ(read("b", "500"), Block(64, 101));
  EXPECT_EQ(read("c", "500"), Block(64, 11));
  // With nothing left to mix, a member's read still fills the block with silence instead of
  // leaving the 7s.
  EXPECT_EQ(read("c", "500"), Block(64, 0)) << "the rings were emptied by the first read";
}

TEST_F(McuRoomsTest, OnlyTheLoopbackRoomLetsALoneMemberHearItself) {
  struct Case {
    const char* room;
    int16_t heard;
  };
  // The same call in both rooms, one after the other: leaving "loopback" takes its own ring away.
  for (const Case c : {Case{"loopback", 1234}, Case{"500", 0}}) {
    SCOPED_TRACE(c.room);
    ASSERT_TRUE(rooms.McuAddMember(c.room, "alone"));
    write("alone", c.room, 1234);
    // In "500" the lone member reads 0 and not 7: the read succeeds and gives silence, as nobody
    // else is there to be heard.
    EXPECT_EQ(read("alone", c.room), Block(64, c.heard));
    EXPECT_TRUE(readOk);
    rooms.McuRemoveMember(c.room, "alone");
    EXPECT_FALSE(rooms.McuIsContainsRoom(c.room)) << "the room went with its last member";
  }
}

TEST_F(McuRoomsTest, ALeavingMemberIsNoLongerHeardAndHearsNothing) {
  for (const char* token : {"a", "b", "c"}) ASSERT_TRUE(rooms.McuAddMember("500", token));
  rooms.McuRemoveMember("500", "b");
  write("a", "500", 1);
  write("b", "500", 10);  // b's room is still known to b, but b is no member
  write("c", "500", 100);
  // Only c's 100 arrives; a sum of 110 would mean that b's write still reached the room.
  EXPECT_EQ(read("a", "500"), Block(64, 100));
  EXPECT_EQ(read("b", "500"), Block(64, 7)) << "untouched: the channel sends silence on false";
  EXPECT_FALSE(readOk);
  // The link has to go in both directions: b keeps no ring for a, and a keeps none for b.
  EXPECT_FALSE(calls.FindConferenceMember("b")->HasMember("a"));
  EXPECT_FALSE(calls.FindConferenceMember("a")->HasMember("b"));
  EXPECT_EQ(calls.FindConferenceMember("b")->GetRoom(), "");
  // Unknown room, unknown member, empty key: nothing changes.
  rooms.McuRemoveMember("", "a");
  rooms.McuRemoveMember("600", "a");
  rooms.McuRemoveMember("500", "b");
  EXPECT_EQ(rooms.McuGetAllMember("500"), (std::vector<std::string>{"a", "c"}));
}

TEST_F(McuRoomsTest, AGgsControlRoomKeyMeansTheDefaultRoom) {
  // The key is replaced on joining and on leaving alike; if only one of them did so, the member
  // would stay behind in the default room.
  ASSERT_TRUE(rooms.McuAddMember("12*ggs control #1", "a"));
  EXPECT_TRUE(rooms.McuIsContainsRoom("default room"));
  EXPECT_EQ(calls.FindConferenceMember("a")->GetRoom(), "default room");
  rooms.McuRemoveMember("12*ggs control #1", "a");
  EXPECT_FALSE(rooms.McuIsContainsRoom("default room"));
}

TEST_F(McuRoomsTest, AVanishedRoomGivesNoAudio) {
  EXPECT_FALSE(rooms.ReadAudio("a", Block(64).data(), 128, "gone"));
  EXPECT_FALSE(rooms.WriteAudio("a", Block(64).data(), 128, "gone"));
}

TEST_F(McuRoomsTest, HoldingAMemberAsksTheLinkThreadToHoldEveryOther) {
  for (const char* token : {"a", "b", "c"}) ASSERT_TRUE(rooms.McuAddMember("500", token));
  std::vector<std::string> tokens;
  EXPECT_TRUE(rooms.McuHoldAllMember("500", "b"));
  EXPECT_EQ(posted(&tokens), (std::vector<std::uint32_t>{foundation::HOLD_CONFERENCE_CALL, foundation::HOLD_CONFERENCE_CALL}));
  // The member named in the call is the one left out, so b gets no record.
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(rooms.McuRetrieveAllMember("500", "a"));
  EXPECT_EQ(posted(), (std::vector<std::uint32_t>{foundation::RETRIEVE_CONFERENCE_CALL,
                                                  foundation::RETRIEVE_CONFERENCE_CALL}));
  // An empty key and an unknown room both return false and must leave the queue empty.
  EXPECT_FALSE(rooms.McuHoldAllMember("", "a"));
  EXPECT_FALSE(rooms.McuRetrieveAllMember("600", "a"));
  EXPECT_TRUE(posted().empty());
}

TEST_F(McuRoomsTest, ClosingARoomClearsEveryMemberAndDropsTheRoom) {
  rooms.McuCloseAllConnectionsInRoom("600");
  rooms.McuCloseAllConnectionsInRoom("");
  EXPECT_TRUE(calls.cleared.empty());
  for (const char* token : {"a", "b", "c"}) ASSERT_TRUE(rooms.McuAddMember("500", token));
  ASSERT_TRUE(rooms.McuAddMember("700", "d"));
  rooms.McuCloseAllConnectionsInRoom("500");
  EXPECT_EQ(calls.cleared, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(rooms.McuIsContainsRoom("500"));
  EXPECT_TRUE(rooms.McuIsContainsRoom("700"));
}

// ----- Member rings.

TEST(McuMemberBuffers, ShortRingsAddOnlyWhatTheyHold) {
  McuMemberBuffers rings;
  rings.McuAddMember("long");
  rings.McuAddMember("short");
  rings.McuWriteMemberAudio("long", Block(64, 100).data(), 128);
  rings.McuWriteMemberAudio("short", Block(32, 20).data(), 64);
  rings.McuWriteMemberAudio("stranger", Block(64, 5000).data(), 128);  // no ring: dropped
  // Starting at -1 shows that the read overwrites the buffer and does not add to what is in it.
  Block mix(64, -1);
  EXPECT_TRUE(rings.McuReadAudio(mix.data(), 128));
  Block expected(64, 100);
  // The short ring holds 32 samples, so the first half is 100 + 20 = 120 and the rest stays at
  // 100.
  std::fill_n(expected.begin(), 32, 120);
  EXPECT_EQ(mix, expected);
  rings.McuWriteMemberAudio("long", Block(64, 30000).data(), 128);
  rings.McuWriteMemberAudio("short", Block(64, 30000).data(), 128);
  rings.McuReadAudio(mix.data(), 128);
  // 30000 + 30000 = 60000 exceeds int16_t, so the mix must stop at 32767 and not wrap round to a
  // negative value.
  EXPECT_EQ(mix, Block(64, 32767)) << "saturated";
}

// ----- Paced room channels, on a clock that the test moves.

class SteppedTime final : public audio::AudioDelay::TimeSource {
public:
  std::chrono::steady_clock::time_point now() const override { return m_now; }
  // Jumps straight to the deadline, so paced calls return at once. The max keeps the clock from
  // running backwards when the deadline has already passed.
  void sleepUntil(std::chrono::steady_clock::time_point deadline) override { m_now = std::max(m_now, deadline); }
  void advance(std::chrono::milliseconds d) { m_now += d; }

private:
  std::chrono::steady_clock::time_point m_now{};
};

/// A connection whose mix is a fixed value, or none (no room).
class FakeConnection final : public call::McuAudioConnection {
public:
  bool OnMcuOutgoingAudio(void* buffer, int length) override {
    // Leaves the buffer alone when there is no room, so any silence the test sees was put there by
    // the channel.
    if (!inRoom) return false;
    std::fill_n(static_cast<int16_t*>(buffer), length / 2, int16_t{55});
    return true;
  }
  bool OnMcuIncomingAudio(const void*, int) override {
    ++written;
    return true;
  }
  bool inRoom = true;
  int written = 0;
};

TEST(McuAudioChannels, IncomingDropsTheFirstFrameAndLateFrames) {
  SteppedTime time;
  FakeConnection connection;
  call::CMcuIncomingAudio incoming(connection, &time);
  const Block frame(160);
  EXPECT_TRUE(incoming.Write(frame.data(), 320));
  EXPECT_EQ(connection.written, 0) << "first frame dropped";
  EXPECT_TRUE(incoming.Write(frame.data(), 320));
  EXPECT_EQ(connection.written, 1);
  time.advance(std::chrono::milliseconds(45));  // two frames behind
  EXPECT_TRUE(incoming.Write(frame.data(), 320));
  EXPECT_EQ(connection.written, 1) << "late frame dropped";
  // A dropped frame still counts as written in full and returns true, so the caller sees no error.
  EXPECT_EQ(incoming.GetLastWriteCount(), 320u);
  EXPECT_TRUE(incoming.Close());
  EXPECT_FALSE(incoming.Close());
  EXPECT_FALSE(incoming.Write(frame.data(), 320));
}

// Closing does not wait for the media thread's paced sleep, and the frame it paced for then goes nowhere.
TEST(McuAudioChannels, CloseDoesNotWaitForAPacedFrame) {
  audiotest::GatedTime time;
  FakeConnection connection;
  call::CMcuIncomingAudio incoming(connection, &time);
  const Block frame(160);
  EXPECT_TRUE(incoming.Write(frame.data(), 320));  // the first frame sets the pace and is dropped
  // Runs on a thread of its own because this write blocks in the gated sleep until time.open().
  auto paced = std::async(std::launch::async, [&] { return incoming.Write(frame.data(), 320); });
  time.waitUntilSleeping();
  auto closed = std::async(std::launch::async, [&] { return incoming.Close(); });
  // The time limit turns a blocked Close into a failed check. It must not end the test early: the
  // gate would stay shut, and the futures would wait for their threads on destruction.
  EXPECT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  time.open();
  EXPECT_TRUE(closed.get());
  EXPECT_FALSE(paced.get());
  EXPECT_EQ(connection.written, 0);
}

TEST(McuAudioChannels, OutgoingGivesTheMixOrSilenceAndLeavesLateFramesAlone) {
  SteppedTime time;
  FakeConnection connection;
  call::CMcuOutgoingAudio outgoing(connection, &time);
  // The value 9 differs from both the mix (55) and silence (0), so each outcome can be recognised.
  Block frame(160, 9);
  EXPECT_TRUE(outgoing.Read(frame.data(), 320));
  EXPECT_EQ(frame, Block(160, 9)) << "first read is late: buffer untouched";
  EXPECT_TRUE(outgoing.Read(frame.data(), 320));
  EXPECT_EQ(frame, Block(160, 55));
  connection.inRoom = false;
  EXPECT_TRUE(outgoing.Read(frame.data(), 320));
  EXPECT_EQ(frame, Block(160, 0)) << "no room: silence";
  EXPECT_EQ(outgoing.GetLastReadCount(), 320u);
  outgoing.Close();
  EXPECT_FALSE(outgoing.Read(frame.data(), 320));
  EXPECT_FALSE(outgoing.IsOpen());
}

// ----- Concurrency: members come and go while three stream (run under TSan).

TEST_F(McuRoomsTest, MembersJoinAndLeaveWhileThreeStream) {
  for (const char* token : {"s1", "s2", "s3"}) ASSERT_TRUE(rooms.McuAddMember("500", token));
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::vector<std::thread> streams;
  for (const char* token : {"s1", "s2", "s3"}) {
    streams.emplace_back([&, token] {
      Block block(64, 100), mix(64);
      while (!stop) {
        rooms.WriteAudio(token, block.data(), 128, "500");
        rooms.ReadAudio(token, mix.data(), 128, "500");
        ++frames;
      }
    });
  }
  std::thread churn([&] {
    for (int i = 0; i < 200; ++i) {
      // Five tokens are used in turn, so the same member rings are joined and left forty times
      // each.
      const std::string token = "guest " + std::to_string(i % 5);
      rooms.McuAddMember("500", token);
      // Walks the member list to post records while the three streams are reading and writing
      // audio.
      rooms.McuHoldAllMember("500", token);
      rooms.McuRemoveMember("500", token);
    }
  });
  churn.join();
  // Shows that the streams kept moving and were not locked out by the joining and leaving. The
  // check is not fatal, so the threads below are joined even when it fails.
  EXPECT_TRUE(testsupport::waitUntil([&] { return frames > 300; }));
  stop = true;
  for (auto& s : streams) s.join();
  EXPECT_EQ(rooms.McuGetAllMember("500"), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_FALSE(calls.FindConferenceMember("s1")->HasMember("guest 0"));
}

}  // namespace
