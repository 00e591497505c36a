// engine/support/engine_harness.h - The call engine on its own thread among fakes of its neighbours, with
// a manual clock, an in-memory configuration and captured trace lines.
//
// The test thread posts records to the link queue and then calls sync(), which returns once the engine
// has handled everything posted before it; the records the engine posted to the fakes' queues are then
// in windowRecords(), notifyRecords(), monitorRecords() and controlRecords(). Time moves only through
// advance(). The wall clock behind every time stamp follows the manual clock too: it starts at
// kWallClockStart and moves only with advance(). One harness per test thread.
#pragma once

#include "engine/link_thread.h"
#include "engine/support/fake_endpoint.h"
#include "engine/support/fake_neighbours.h"
#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/mailbox.h"
#include "platform/timer_service.h"

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

/// A record the engine posted to one of the fakes' queues.
struct PostedRecord {
  std::uint32_t code = 0;
  std::vector<std::byte> data;

  /// The data as a zero-terminated text.
  std::string text() const;
  template <class T>
  T as() const {
    T record{};
    if (data.size() == sizeof(T)) std::memcpy(&record, data.data(), sizeof(T));
    return record;
  }
};

/// Trace lines written while the harness lives (all levels up to 5).
class TraceLines {
public:
  void add(std::string_view line);
  std::vector<std::string> lines() const;
  /// How many lines contain `text`.
  std::size_t count(std::string_view text) const;
  void clear();

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

/// The wall-clock time at which every harness starts: 2026-12-16 09:59:00 UTC, in microseconds since 1970.
inline constexpr std::int64_t kWallClockStart = 1797415140LL * 1000000;

class EngineHarness;

struct HarnessOptions {
  bool withEndPoint = true;
  /// Builds a real endpoint in place of the fake one (endpoint() is then null).
  std::function<std::unique_ptr<EndPointPort>(EngineHarness&)> makeEndPoint = {};
  bool withUsbMonitor = true;
  /// Starts the link thread in the constructor; false leaves that to start().
  bool start = true;
};

class EngineHarness {
public:
  explicit EngineHarness(HarnessOptions options = {});
  /// Stops the engine (quit message, ExitInstance) and restores the trace and the stores.
  ~EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  /// Creates the link thread, binds the link queue to it and lets it run.
  void start();
  /// Posts the quit message and waits for the thread to end.
  void stop();

  CLinkThread& engine() { return *m_engine; }
  /// One of the engine's call sets, to fill and read while the link thread idles between syncs.
  foundation::CCallTokenQueue& calls(CallSet set) { return m_engine->m_CallSets.CallsOf(set); }
  /// The engine's receive channels by documenting route, likewise.
  RouteMap& receiveDocumentingRoutes() { return m_engine->m_Routes.m_ReceiveDocumentingRoutes; }
  RouteMap& transmitDocumentingRoutes() { return m_engine->m_Routes.m_TransmitDocumentingRoutes; }
  RouteMap& channelRoutes() { return m_engine->m_Routes.m_ChannelRoutes; }
  /// Arms one of the engine's one-shot timers, as the engine's own code would; safe while the engine runs.
  void addTimer(std::unique_ptr<CMyTimer> timer, std::chrono::milliseconds after) {
    m_engine->m_OneShots.AddOneShotTimer(std::move(timer), after);
  }
  /// The engine's traffic load counting, to count into and read while the link thread idles between syncs.
  CLoadStatistics& loadStatistics() { return m_engine->m_LoadStatistics; }
  /// The engine's test serial port, to write to while the link thread idles between syncs.
  CTestModeLine& testModeLine() { return m_engine->m_TestModeLine; }
  /// The engine's housekeeping, likewise.
  CHousekeeping& housekeeping() { return m_engine->m_Housekeeping; }
  /// Marks the engine's start-up as done (as its first housekeeping tick after the start-up would), likewise.
  void markStartupDone() { m_engine->m_Housekeeping.m_StartupDone = 1; }
  /// The codes of the dispatcher's handler table, in its order.
  static std::vector<std::uint32_t> handledCodes();
  foundation::Queue& linkQueue() { return m_linkQueue; }
  platform::ConfigStore& config() { return m_config; }
  /// The statistics store the engine's load counting writes to.
  platform::ConfigStore& statistics() { return m_statistics; }
  platform::ManualClock& clock() { return m_clock; }
  platform::TimerService& timers() { return m_timers; }
  FakeMainWindow& window() { return m_window; }
  FakeNotify& notify() { return m_notify; }
  FakeUsbMonitor& usb() { return m_usb; }
  /// The endpoint the engine built; nullptr without one or once the engine has deleted it at its exit.
  FakeEndPoint* endpoint() { return m_endpoint; }
  TraceLines& traces() { return m_traces; }

  /// The exit codes the engine ended the process with (through its terminator, which only records them).
  std::vector<int> terminations() const;

  /// Pins this host's IPv4 address (dotted) for the harness's lifetime.
  void setHostAddress(const std::string& dotted);

  void post(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr);
  template <class T>
  void postRecord(std::uint32_t code, const T& record) {
    post(code, static_cast<std::uint32_t>(sizeof record), &record);
  }
  void postText(std::uint32_t code, std::string_view text);

  /// Returns once the engine has handled every record posted before the call, and collects what it posted.
  void sync();
  /// Moves the clock, lets the due timers fire and waits for the engine to handle what they posted.
  void advance(std::chrono::milliseconds step);
  /// Moves the clock and lets the due timers fire without waiting for the engine.
  void fireTimers(std::chrono::milliseconds step);

  /// Holds the link thread inside a handler until releaseEngine, so that records and timer expiries queue
  /// up behind it in a known order; needs the USB monitor. releaseEngine lets it go on and syncs.
  void holdEngine();
  void releaseEngine();

  /// What the engine posted so far (collected by sync); the take... forms also forget it.
  std::vector<PostedRecord> windowRecords() const { return m_windowRecords; }
  std::vector<PostedRecord> notifyRecords() const { return m_notifyRecords; }
  std::vector<PostedRecord> monitorRecords() const { return m_monitorRecords; }
  std::vector<PostedRecord> controlRecords(const std::string& device) const;
  std::vector<PostedRecord> takeWindowRecords();
  /// Codes of the window records, in order.
  std::vector<std::uint32_t> windowCodes() const;
  /// Forgets every collected record and trace line, and the fake monitor's log of calls.
  void clearRecords();
  /// Records collected across all fake queues.
  std::size_t postedCount() const;

  /// Waits until at least `count` window records were collected; false when the deadline passed.
  bool waitForWindowRecords(std::size_t count);

  /// Waits until exactly `count` trace lines contain `text` (for work of other threads than the link
  /// thread); false when the deadline passed first.
  bool waitForTrace(std::string_view text, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  /// Binds a control thread queue that the test added to the fake monitor, so sync() collects it.
  void watchControlThread(const std::string& device);

private:
  void collect();

  TraceLines m_traces;
  int m_previousLevel = 0;
  platform::ConfigStore m_config;
  platform::ConfigStore m_statistics;
  platform::ManualClock m_clock;
  platform::TimerService m_timers{m_clock, "EngineTestTimers"};
  platform::Mailbox m_box;  // the test thread's: every fake queue wakes it
  foundation::Queue m_linkQueue;
  FakeMainWindow m_window;
  FakeNotify m_notify;
  FakeUsbMonitor m_usb;
  FakeEndPoint* m_endpoint = nullptr;
  std::unique_ptr<CLinkThread> m_engine;
  std::uint64_t m_nextMarker = 1;
  mutable std::mutex m_terminationsMutex;
  std::vector<int> m_terminations;

  std::vector<PostedRecord> m_windowRecords, m_notifyRecords, m_monitorRecords;
  std::map<std::string, std::vector<PostedRecord>> m_controlRecords;
  std::vector<std::string> m_watchedControls;
  bool m_markerSeen = false;
  std::string m_marker;
};

}  // namespace engine::test
