// Posts and gets of 1320-byte records (the size of a button request) through Queue, with one consumer
// woken once per record, next to a bare std::mutex + std::deque queue doing the same copies. Prints the
// rate of each and the ratio Queue / bare for one and for four producers.
#include "foundation/queue.h"

#include "support/run_results.h"

#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has to divide evenly by each producer count: every producer posts kRecordsPerRound / producers
// records, while the consumer stops only after kRecordsPerRound. Four producers post 5000 each and
// the round ends; three would post 6666 each, 19998 in all, and the consumer would never finish.
constexpr int kRecordsPerRound = 20000;
constexpr std::uint32_t kCode = 0x5402;

struct Record1320 {
  std::array<std::byte, 1320> bytes{};
};

// The baseline: a heap copy per record in a deque under a mutex, a condition variable to wake the
// consumer; no wake-up messages.
class BareQueue {
public:
  void post(const void* data, std::size_t size) {
    auto copy = std::make_unique<std::byte[]>(size);
    std::memcpy(copy.get(), data, size);
    {
      std::lock_guard lock(m_mutex);
      m_records.push_back(std::move(copy));
    }
    // Notified after the lock is released, so the woken consumer does not run straight into a
    // mutex still held here.
    m_cv.notify_one();
  }
  std::unique_ptr<std::byte[]> get() {
    std::unique_lock lock(m_mutex);
    // The predicate covers a record posted before the wait began, whose notification nobody heard,
    // as well as spurious wake-ups.
    m_cv.wait(lock, [&] { return !m_records.empty(); });
    auto record = std::move(m_records.front());
    m_records.pop_front();
    return record;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::unique_ptr<std::byte[]>> m_records;
};

// All producer threads call the same `post` object by reference, so it must bear concurrent calls;
// joining them before returning keeps that reference valid.
template <class Post>
void runProducers(int producers, Post post) {
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&post, n = kRecordsPerRound / producers] {
      const Record1320 record;
      for (int i = 0; i < n; ++i) post(record);
    });
  }
  for (auto& t : threads) t.join();
}

void BM_Queue(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    foundation::Queue queue;
    std::mutex readyMutex;
    std::condition_variable readyCv;
    bool ready = false;
    std::thread consumer([&] {
      platform::Mailbox box;
      // The target is set before `ready`, and producers start only after `ready`, so no record is
      // posted while the queue has no mailbox to wake.
      queue.SetTarget(box.owner(), nullptr, foundation::QUEUE_WAKE_LINK);
      {
        std::lock_guard lock(readyMutex);
        ready = true;
      }
      readyCv.notify_one();
      int taken = 0;
      foundation::LINK_MSG msg;
      while (taken < kRecordsPerRound) {
        box.wait(std::chrono::seconds(10));
        while (box.peek()) {
          // Takes at most one record per message peeked, and counts only successful gets, so
          // `taken` reaches the round's total only through records really received.
          if (!queue.IsEmpty() && queue.Get(msg)) ++taken;
        }
      }
    });
    {
      std::unique_lock lock(readyMutex);
      readyCv.wait(lock, [&] { return ready; });
    }
    runProducers(producers, [&](const Record1320& r) { queue.Post(kCode, sizeof r, &r); });
    consumer.join();
  }
  state.SetItemsProcessed(state.iterations() * kRecordsPerRound);
}

void BM_BareMutexDeque(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BareQueue queue;
    std::thread consumer([&] {
      for (int taken = 0; taken < kRecordsPerRound; ++taken) benchmark::DoNotOptimize(queue.get());
    });
    runProducers(producers, [&](const Record1320& r) { queue.post(&r, sizeof r); });
    consumer.join();
  }
  state.SetItemsProcessed(state.iterations() * kRecordsPerRound);
}

// The work runs on other threads while the benchmark thread mostly waits in join, so rates are
// based on wall time. UseRealTime also adds the "/real_time" suffix by which main looks up the
// results.
BENCHMARK(BM_Queue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMutexDeque)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RunResults reporter;
  if (!reporter.RunFromCommandLine(argc, argv)) return 1;
  for (const char* producers : {"1", "4"}) {
    const std::string suffix = std::string("/") + producers + "/real_time";
    const double queue = reporter.counters["BM_Queue" + suffix]["items_per_second"];
    const double bare = reporter.counters["BM_BareMutexDeque" + suffix]["items_per_second"];
    // A zero rate on either side drops the line, which also keeps `bare` from being a zero
    // divisor.
    if (queue == 0.0 || bare == 0.0) continue;
    std::printf("%s producer(s): Queue %.0f posts+gets/s, bare mutex+deque %.0f/s, ratio %.2f\n", producers, queue,
                bare, queue / bare);
  }
  benchmark::Shutdown();
  return 0;
}
