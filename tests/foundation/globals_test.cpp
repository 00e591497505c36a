/*
 * Checks the process-wide PCM packet sizes, the configuration mutex and a few caption texts. The
 * byte sizes are derived from two counts, packet length and packets per buffer, so the tests
 * change a count through its setter or a store and look at the derived values.
 */
#include "foundation/globals.h"

#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <thread>

namespace foundation {
namespace {

class PcmSizesTest : public ::testing::Test {
protected:
  // The sizes are globals, so the defaults are put back or the next test would start from changed
  // values.
  void TearDown() override {
    SetPcmPacketLen(kDefaultPcmPacketLen);
    SetPcmPacketBufferCount(kDefaultPcmPacketBufferCount);
  }
};

TEST_F(PcmSizesTest, DefaultsAreOneBlockOf8MsInA48MsBuffer) {
  EXPECT_EQ(g_PcmPacketLen, 64);
  EXPECT_EQ(g_PcmPacketBufferCount, 6);
  // A sample takes 2 bytes: 64 * 2 = 128 per packet, and 6 packets make 768.
  EXPECT_EQ(g_PcmPacketBytes, 128);
  EXPECT_EQ(g_PcmBufferBytes, 768);
}

TEST_F(PcmSizesTest, ChangingACountRecomputesTheByteSizes) {
  EXPECT_TRUE(SetPcmPacketLen(160));
  EXPECT_EQ(g_PcmPacketBytes, 320);
  EXPECT_EQ(g_PcmBufferBytes, 1920);
  EXPECT_TRUE(SetPcmPacketBufferCount(4));
  EXPECT_EQ(g_PcmBufferBytes, 1280);
}

TEST_F(PcmSizesTest, OutOfRangeValuesAreRefused) {
  for (int bad : {0, -64, kMaxPcmPacketLen + 1}) EXPECT_FALSE(SetPcmPacketLen(bad)) << bad;
  for (int bad : {0, -1, kMaxPcmPacketBufferCount + 1}) EXPECT_FALSE(SetPcmPacketBufferCount(bad)) << bad;
  // A refused value leaves the derived sizes as they were.
  EXPECT_EQ(g_PcmPacketBytes, 128);
  EXPECT_EQ(g_PcmBufferBytes, 768);
}

TEST_F(PcmSizesTest, LoadedFromEndPointParameters) {
  platform::ConfigStore store;
  LoadPcmPacketSizes(store);
  EXPECT_EQ(g_PcmPacketBytes, 128);
  EXPECT_EQ(g_PcmBufferBytes, 768);
  store.setInteger("EndPointParameters", "PcmPacketLen", 160);
  store.setInteger("EndPointParameters", "PcmPacketBufferCount", 4);
  LoadPcmPacketSizes(store);
  EXPECT_EQ(g_PcmPacketBytes, 320);
  EXPECT_EQ(g_PcmBufferBytes, 1280);
  // The web form passes the current count as the default when the key is missing.
  store.deleteKey("EndPointParameters", "PcmPacketBufferCount");
  LoadPcmPacketSizes(store, g_PcmPacketBufferCount);
  EXPECT_EQ(g_PcmPacketBufferCount, 4);
  store.setString("EndPointParameters", "PcmPacketLen", "-5");
  LoadPcmPacketSizes(store);
  // The negative length is not taken over, and the 160 from the earlier load stays in force.
  EXPECT_EQ(g_PcmPacketLen, 160);
}

TEST(ConfigMutex, IsReentrantAndExcludesOtherThreads) {
  std::lock_guard outer(ConfigMutex);
  std::lock_guard inner(ConfigMutex);
  bool otherGotIt = true;
  // The attempt runs on another thread because the owner could take this reentrant mutex again.
  std::thread([&] { otherGotIt = ConfigMutex.try_lock(); }).join();
  EXPECT_FALSE(otherGotIt);
}

TEST(Captions, HaveTheirTexts) {
  EXPECT_EQ(g_PageListCaptions[0], "Индекс");
  EXPECT_EQ(g_SoundSignalNames[7], "Необслуживание");
  EXPECT_EQ(g_SoundSignalNames[10], "Зуммер");
}

}  // namespace
}  // namespace foundation
