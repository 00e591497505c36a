/*
 * Checks that the configuration accessors for radio stations, external lines and the number plan
 * take ConfigMutex, and that they give consistent answers under load. One test holds the mutex and
 * expects each call, started on another thread, to wait. The other lets four threads read and
 * write the same two stations and then looks at the stored result. Both start from the small
 * configuration that the fixture writes.
 */
#include "foundation/external_lines.h"
#include "foundation/globals.h"
#include "foundation/number_plan.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "station_config_fixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;
using testing::StationConfigTest;

class ConfigAccessorsConcurrencyTest : public StationConfigTest {
protected:
  void SetUp() override {
    StationConfigTest::SetUp();
    // This switch is static and outlives the fixture, so TearDown turns it off again for the tests
    // that follow.
    NumberPlan::SetEngineAvailable(true);
    station("1", "One,1,2,10.0.0.20,,T,10.0.0.70:1");
    station("2", "Two");
    stationKey("1", "Control", "11*radio control #1");
    stationKey("1", "Pair", "2");
    stationKey("2", "Control", "12*radio control #1");
    stationKey("1", "Speaker", "spk");
    set("NumberPlan", "100", "10.0.0.5");
    set("ExternalLines", "L1", "line");
  }
  void TearDown() override {
    NumberPlan::SetEngineAvailable(false);
    StationConfigTest::TearDown();
  }
};

// One call of each family of accessors; they must wait while another thread holds ConfigMutex.
std::vector<std::pair<const char*, std::function<void()>>> accessorCalls() {
  // The closures drop their results, as only the waiting matters here. A new accessor that needs
  // the lock should get an entry.
  return {
      {"Radiostation_GetControl", [] { Radiostation_GetControl("1"); }},
      {"Radiostation_SetStatus", [] { Radiostation_SetStatus("1", 1); }},
      {"Radiostation_GetIdfOnControl", [] { Radiostation_GetIdfOnControl("1*radio control #1"); }},
      {"Radiostation_GetFreq", [] { Radiostation_GetFreq("1"); }},
      {"Radiostation_GetAllowed", [] { Radiostation_GetAllowed(); }},
      {"Radiostation_GetControlBlock1", [] { Radiostation_GetControlBlock1("1"); }},
      {"Radiostation_GetPriority", [] { Radiostation_GetPriority("1"); }},
      {"Radiostation_GetIdfOnBsr", [] { Radiostation_GetIdfOnBsr(0, 1); }},
      {"CRadiostationCfg::Load", [] { CRadiostationCfg().Load("1"); }},
      {"CCommonCfg::Reload", [] { CCommonCfg().Reload(); }},
      {"IsGroup1Channel", [] { CRadiostationCfg::IsGroup1Channel(1, "radio control #1"); }},
      {"GetGroup1Address", [] { CRadiostationCfg::GetGroup1Address("1"); }},
      {"ExternalLine_GetChannel", [] { ExternalLine_GetChannel("L1"); }},
      {"ExternalLine_GetGGSGatewayIp", [] { ExternalLine_GetGGSGatewayIp(); }},
      {"ConvertNumber2Ip", [] { NumberPlan::ConvertNumber2Ip("100"); }},
      {"ConvertIp2Number", [] { NumberPlan::ConvertIp2Number("10.0.0.5"); }},
      {"NormaliseRemoteAddress", [] { NumberPlan::NormaliseRemoteAddress("1@ip$10.0.0.5:1720"); }},
  };
}

TEST_F(ConfigAccessorsConcurrencyTest, AccessorsWaitForConfigMutex) {
  for (auto& [name, call] : accessorCalls()) {
    std::unique_lock lock(ConfigMutex);
    // launch::async forces a second thread. A deferred task would not start, and wait_for would
    // report deferred instead of timeout.
    auto done = std::async(std::launch::async, call);
    // Keep this an EXPECT: leaving the loop body here would destroy the future first, and its
    // destructor waits for a task that is still waiting for the held lock.
    EXPECT_EQ(done.wait_for(20ms), std::future_status::timeout) << name << " ran without the lock";
    lock.unlock();
    done.get();
  }
}

// Readers and writers from several threads at once; the thread sanitizer build checks them.
TEST_F(ConfigAccessorsConcurrencyTest, AccessorsFromSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Odd threads use station 1 and even ones station 2, so two threads share each station.
        // Another thread may write between the set and the get, hence either status is accepted.
        const std::string id = t % 2 ? "1" : "2";
        Radiostation_SetStatus(id, i % 2 + 1);
        const int status = Radiostation_GetStatus(id);
        EXPECT_TRUE(status == 1 || status == 2);
        CRadiostationCfg cfg;
        // Every thread loads, changes and saves station 1, always with the same mode, so the final
        // value is 2 whichever save comes last.
        cfg.Load("1");
        cfg.m_nReciveMode = 2;
        cfg.Save();
        EXPECT_EQ(Radiostation_GetIdfOnControl("6*radio control #1"), "1");
        EXPECT_EQ(CRadiostationCfg::GetPairChannelAddress("1*radio control #1"), "2*radio control #1@10.0.0.1");
        EXPECT_EQ(NumberPlan::ConvertNumber2Ip("100"), "10.0.0.5");
        EXPECT_EQ(NumberPlan::ConvertIp2Number("10.0.0.5"), "100");
        Radiostation_SetFreq(id, static_cast<float>(i));
        std::vector<std::uint8_t> indexes;
        Radiostation_GetBsrListOnIdf("1", indexes);
        EXPECT_TRUE(ExternalLine_SetChannel("L1", i));
      }
    });
  // All writers must have ended before the store is read directly, without going through an
  // accessor.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store.getInteger("RadiostationsControl\\1", "ReciveMode"), 2);
}

}  // namespace
}  // namespace foundation
