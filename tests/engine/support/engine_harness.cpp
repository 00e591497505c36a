/*
 * Runs the call engine for a test by wiring it to fakes, posting records to its link queue and
 * gathering what it posts back. The queues it collects from wake one mailbox, and collect()
 * empties them into plain lists that belong to the test thread and have no lock. sync() knows how
 * far the engine has come by sending a numbered mark through it and waiting for the mark in the
 * window's queue. Trace lines and exit codes are written by callbacks that may run on other
 * threads, so those two lists have mutexes.
 */
#include "engine/support/engine_harness.h"

#include "engine/sounds_parameters.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace engine::test {

using namespace std::chrono_literals;

namespace {
/// The harness's own sync marks travel as forwarded information texts starting with this byte.
constexpr char kMarkerLead = '\x01';
// Measured on the real steady clock, not the manual one, so an engine that hangs fails the test
// instead of blocking it.
constexpr auto kSyncDeadline = 10s;
}  // namespace

std::string PostedRecord::text() const {
  const auto* chars = reinterpret_cast<const char*>(data.data());
  // The length is bounded by the data, so a record without a closing zero yields all its bytes;
  // "ab", zero, "cd" yields "ab".
  return std::string(chars, strnlen(chars, data.size()));
}

void TraceLines::add(std::string_view line) {
  std::lock_guard lock(m_mutex);
  m_lines.emplace_back(line);
}

std::vector<std::string> TraceLines::lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

std::size_t TraceLines::count(std::string_view text) const {
  std::lock_guard lock(m_mutex);
  std::size_t n = 0;
  // Counts lines, not occurrences: a line holding the text twice adds one.
  for (const std::string& line : m_lines)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

void TraceLines::clear() {
  std::lock_guard lock(m_mutex);
  m_lines.clear();
}

// The trace capture, the stores and the wall clock are process-wide, so they are put in place
// before the engine is built. The old trace level is read before it is overwritten, for the
// destructor to restore.
EngineHarness::EngineHarness(HarnessOptions options) {
  m_previousLevel = platform::trace::level();
  platform::trace::setLevel(5);
  platform::trace::setCapture([this](int, std::string_view line) { m_traces.add(line); });
  platform::setSettingsStore(&m_config);
  platform::setStatisticsStore(&m_statistics);
  // Adds the manual clock's progress since construction to the fixed start: after advance(1500ms)
  // the wall clock reads kWallClockStart + 1500000.
  foundation::SetWallClock([this, start = m_clock.now()] {
    return kWallClockStart + std::chrono::duration_cast<std::chrono::microseconds>(m_clock.now() - start).count();
  });

  const platform::ThreadId self = m_box.owner();
  m_window.DialogQueue().SetTarget(self, nullptr, foundation::QUEUE_WAKE_DIALOG);
  m_notify.NotifyQueue().SetTarget(self, nullptr, foundation::QUEUE_WAKE_NOTIFY);
  m_usb.monitorQueue().SetTarget(self, nullptr, foundation::QUEUE_WAKE_USB);

  LinkThreadContext context{m_window, m_linkQueue, m_window.DialogQueue(), nullptr, m_notify, {}, m_timers, m_config, {}, nullptr};
  if (options.withUsbMonitor) context.usbMonitor = &m_usb;
  context.watchdogTimers = &m_timers;
  context.terminate = [this](int code) {
    std::lock_guard lock(m_terminationsMutex);
    m_terminations.push_back(code);
  };
  // A given makeEndPoint wins over withEndPoint. The function is copied into the callback because
  // `options` ends with the constructor, while the engine may call the factory later from its own
  // thread.
  if (options.makeEndPoint) {
    context.makeEndPoint = [this, make = options.makeEndPoint] { return make(*this); };
  } else if (options.withEndPoint) {
    // The engine owns the endpoint; the harness keeps a bare pointer, which stop() clears.
    context.makeEndPoint = [this] {
      auto endpoint = std::make_unique<FakeEndPoint>();
      m_endpoint = endpoint.get();
      return endpoint;
    };
  }
  m_engine = std::make_unique<CLinkThread>(std::move(context));
  // As at the terminal's start-up: the engine's sound settings come from the stored "SoundsParameters".
  BuildSoundsParametersPage(m_engine.get(), platform::Config(m_config, "SoundsParameters"), nullptr);
  // Comes last, so the thread first runs with its sound settings in place. With start off, a test
  // can still change the configuration before it calls start().
  if (options.start) start();
}

// The thread must be ended and the engine deleted before the hooks are reset, because the hooks
// refer to this harness and its members, which the engine may use until its end.
EngineHarness::~EngineHarness() {
  stop();
  m_engine.reset();
  foundation::setHostAddressProvider({});
  foundation::SetWallClock({});
  platform::setSettingsStore(nullptr);
  platform::setStatisticsStore(nullptr);
  platform::trace::setCapture(nullptr);
  platform::trace::setLevel(m_previousLevel);
}

void EngineHarness::start() {
  m_engine->CreateThread();
  // The binding needs the thread id that CreateThread provides, and it precedes ResumeThread so
  // that the thread does not run with an unbound queue.
  m_linkQueue.SetTarget(m_engine->ThreadId(), nullptr, foundation::QUEUE_WAKE_LINK);
  m_engine->ResumeThread();
}

// The destructor calls this too, after any call by the test. The engine object outlives the thread
// here, so its state can still be read; only endpoint() turns null.
void EngineHarness::stop() {
  if (!m_engine) return;
  m_engine->PostQuit();
  EXPECT_TRUE(m_engine->WaitForExit(kSyncDeadline)) << "the link thread did not end";
  m_endpoint = nullptr;
}

std::vector<int> EngineHarness::terminations() const {
  std::lock_guard lock(m_terminationsMutex);
  return m_terminations;
}

void EngineHarness::setHostAddress(const std::string& dotted) {
  const std::uint32_t address = inet_addr(dotted.c_str());
  foundation::setHostAddressProvider([address] { return std::optional<std::uint32_t>(address); });
}

void EngineHarness::post(std::uint32_t code, std::uint32_t size, const void* data) { m_linkQueue.Post(code, size, data); }

void EngineHarness::postText(std::uint32_t code, std::string_view text) {
  // A string_view need not end in a zero, so the text is copied first; the posted size counts the
  // zero, making "abc" 4 bytes.
  const std::string copy(text);
  post(code, static_cast<std::uint32_t>(copy.size() + 1), copy.c_str());
}

// The mark goes out as INFO_MESSAGE_FORWARD and returns as an INFO_MESSAGE in the window's queue,
// behind the results of everything posted earlier. A record the engine posts to itself meanwhile
// lands behind the mark and takes another sync().
void EngineHarness::sync() {
  m_marker = std::string(1, kMarkerLead) + std::to_string(m_nextMarker++);
  m_markerSeen = false;
  postText(foundation::INFO_MESSAGE_FORWARD, m_marker);
  const auto deadline = std::chrono::steady_clock::now() + kSyncDeadline;
  collect();
  while (!m_markerSeen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      ADD_FAILURE() << "the engine did not handle its queue in time";
      return;
    }
    m_box.wait(left);
    // Wakes are thrown away before collecting, not after: a record that arrives later leaves its
    // wake for the next wait. The other order could discard the wake of an uncollected record and
    // sleep until the deadline.
    while (m_box.peek()) {
    }
    collect();
  }
}

// Counts all records held, including those from before the call, so clear them first to wait for
// new ones.
bool EngineHarness::waitForWindowRecords(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kSyncDeadline;
  collect();
  while (m_windowRecords.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    m_box.wait(left);
    while (m_box.peek()) {
    }
    collect();
  }
  return true;
}

bool EngineHarness::waitForTrace(std::string_view text, std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls, since trace lines do not wake the mailbox. The match is exact: a count that has already
  // passed the wanted number runs into the timeout.
  while (m_traces.count(text) != count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void EngineHarness::advance(std::chrono::milliseconds step) {
  // Due timers post before the mark does, so sync() covers their records too.
  fireTimers(step);
  sync();
}

void EngineHarness::fireTimers(std::chrono::milliseconds step) {
  m_clock.advance(step);
  m_timers.settle();
}

void EngineHarness::holdEngine() {
  // The gate closes before the record is posted; otherwise the handler could pass it unheld. Until
  // releaseEngine(), use post() and fireTimers(): sync() and advance() would wait in vain for
  // their mark.
  m_usb.closeGate();
  post(foundation::INSTRUCTOR_PTT_DOWN);
  if (!m_usb.waitHeld()) ADD_FAILURE() << "the engine did not reach the gate";
}

void EngineHarness::releaseEngine() {
  m_usb.openGate();
  sync();
}

void EngineHarness::collect() {
  const auto drain = [](foundation::Queue& queue, std::vector<PostedRecord>& into, auto&& onRecord) {
    foundation::LINK_MSG msg;
    while (queue.Get(msg)) {
      PostedRecord record;
      record.code = msg.code;
      if (msg.size > 0 && msg.data) record.data.assign(msg.data.get(), msg.data.get() + msg.size);
      if (onRecord(record)) into.push_back(std::move(record));
    }
  };
  // The window's queue is drained first. Once the mark is found there, whatever the engine posted
  // to the other queues before it is already waiting in them; draining those earlier could miss
  // records that sync() promises.
  drain(m_window.DialogQueue(), m_windowRecords, [this](const PostedRecord& record) {
    if (record.code == foundation::INFO_MESSAGE && !record.data.empty() &&
        static_cast<char>(record.data[0]) == kMarkerLead) {
      // A late mark of a sync() that timed out is dropped as well, but its number differs, so it
      // does not end the current wait.
      if (record.text() == m_marker) m_markerSeen = true;
      return false;
    }
    return true;
  });
  const auto keep = [](const PostedRecord&) { return true; };
  drain(m_notify.NotifyQueue(), m_notifyRecords, keep);
  drain(m_usb.monitorQueue(), m_monitorRecords, keep);
  for (const std::string& device : m_watchedControls)
    if (foundation::Queue* queue = m_usb.controlQueue(device)) drain(*queue, m_controlRecords[device], keep);
}

std::vector<PostedRecord> EngineHarness::controlRecords(const std::string& device) const {
  const auto it = m_controlRecords.find(device);
  return it == m_controlRecords.end() ? std::vector<PostedRecord>{} : it->second;
}

std::vector<PostedRecord> EngineHarness::takeWindowRecords() { return std::exchange(m_windowRecords, {}); }

std::vector<std::uint32_t> EngineHarness::windowCodes() const {
  std::vector<std::uint32_t> codes;
  for (const PostedRecord& record : m_windowRecords) codes.push_back(record.code);
  return codes;
}

// Forgets only what was collected. Records still waiting in the fakes' queues turn up at the next
// collect, so sync() first for a clean start.
void EngineHarness::clearRecords() {
  m_windowRecords.clear();
  m_notifyRecords.clear();
  m_monitorRecords.clear();
  m_controlRecords.clear();
  m_traces.clear();
  m_usb.log().clear();
}

std::size_t EngineHarness::postedCount() const {
  std::size_t n = m_windowRecords.size() + m_notifyRecords.size() + m_monitorRecords.size();
  for (const auto& [device, records] : m_controlRecords) n += records.size();
  return n;
}

void EngineHarness::watchControlThread(const std::string& device) {
  m_usb.addControlThread(device).SetTarget(m_box.owner(), nullptr, foundation::QUEUE_WAKE_USB);
  m_watchedControls.push_back(device);
}

std::vector<std::uint32_t> EngineHarness::handledCodes() {
  std::vector<std::uint32_t> codes;
  for (const auto& entry : CLinkThread::LinkHandlers()) codes.push_back(entry.code);
  return codes;
}

}  // namespace engine::test
