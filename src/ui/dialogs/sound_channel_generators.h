// ui/dialogs/sound_channel_generators.h - The test generators the sound channels dialog starts and stops:
// three call generators and one carrier generator, and the list of addresses used with them.
//
// Call generator 1 runs one generator per ";"-separated entry of its text, each always calling its own
// entry, their first calls a random gap apart; generators 2 and 3 hand the whole text to one generator, which picks
// an entry at random for every call. Stopping a generator waits for its thread; destroying the set stops
// every generator it runs. User-interface thread only.
#pragma once

#include "foundation/queue.h"
#include "platform/config_store.h"
#include "platform/random_source.h"
#include "platform/timer_service.h"
#include "ui/dialogs/call_generator_thread.h"
#include "ui/dialogs/carrier_detect_generator_thread.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct GeneratorServices {
  platform::TimerService& timers;
  foundation::Queue& windowQueue;  // the call generators' requests and the information texts
  foundation::Queue& linkQueue;    // the carrier generator's events and states
  foundation::Queue& usbQueue;     // the carrier generator's terminal states for the USB device monitor
  platform::RandomSource& random;
  /// Whether the link thread exists; empty counts as existing.
  std::function<bool()> isLinkThreadReady;
};

class SoundChannelGenerators {
public:
  static constexpr int kCallGenerators = 3;
  /// Call generator 1 runs at most this many entries; further entries are not called.
  static constexpr std::size_t kMaxEntryGenerators = 256;
  static constexpr int kShortestTimeMs = 250;
  static constexpr int kShortestCarrierIntervalMs = 10;
  /// A generator's first call comes this long after its start; call generator 1's entry generators start
  /// one after the other, a random gap apart.
  static constexpr std::chrono::milliseconds kFirstCallDelay{100};
  static constexpr int kStartGapMinMs = 100;
  static constexpr int kStartGapMaxMs = 250;

  explicit SoundChannelGenerators(GeneratorServices services);
  ~SoundChannelGenerators();
  SoundChannelGenerators(const SoundChannelGenerators&) = delete;
  SoundChannelGenerators& operator=(const SoundChannelGenerators&) = delete;

  /// (Re)starts call generator `index` (0 to 2) on `text` with a call time and pause in seconds (below 1:
  /// 250 ms); stops it first when it runs.
  void StartCallGenerator(int index, const std::string& text, int durationSeconds, int pauseSeconds);
  void StopCallGenerator(int index);
  /// (Re)starts the carrier generator on the channel address with an interval of at least 10 ms.
  void StartCarrierGenerator(const std::string& address, int intervalMs);
  void StopCarrierGenerator();

  /// The generator threads that call generator `index` runs now.
  std::size_t CallGeneratorThreads(int index) const;
  bool IsCarrierGeneratorRunning() const { return m_pCarrierThread != nullptr; }
  /// The entries of call generator 1's last start.
  const std::vector<std::string>& Generator1Entries() const { return m_Gen1Entries; }

  /// Milliseconds of a time given in seconds in the dialog.
  static int TimeMs(int seconds) { return seconds >= 1 ? seconds * 1000 : kShortestTimeMs; }

private:
  std::unique_ptr<CCallGeneratorThread> makeCallGenerator(const std::string& text, int callMs, int pauseMs,
                                                         std::chrono::milliseconds firstCallDelay = kFirstCallDelay);

  GeneratorServices m_services;
  std::array<std::unique_ptr<CCallGeneratorThread>, kCallGenerators> m_pGenThreads;  // one per whole text
  std::vector<std::string> m_Gen1Entries;
  std::vector<std::unique_ptr<CCallGeneratorThread>> m_Gen1Threads;  // one per entry of generator 1
  std::unique_ptr<CCarrierDetectGeneratorThread> m_pCarrierThread;
};

/// "SavedAddress" of the default section: the addresses used with the generators, each followed by a comma.
std::vector<std::string> LoadSavedAddresses(const platform::ConfigStore& store);
void StoreSavedAddresses(platform::ConfigStore& store, const std::vector<std::string>& addresses);

}  // namespace ui
