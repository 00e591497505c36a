/*
 * Starts and stops the test threads that make calls and carrier events, using the queues and
 * services handed in at construction. Each start runs the matching stop first, so a restart
 * replaces the running threads instead of adding to them. Call generator index 0 holds either one
 * thread for its whole text or one thread per entry, and stopping and counting cover both forms.
 * The saved address list is separate from this and touches only the settings store.
 */
#include "ui/dialogs/sound_channel_generators.h"

#include "foundation/config_text.h"
#include "platform/trace.h"

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kDefaultSection = "Options";
constexpr const char* kSavedAddressKey = "SavedAddress";

// Stops the generator before its object is destroyed and leaves the pointer empty, so a second
// stop does nothing.
template <class Generator>
void stopGenerator(std::unique_ptr<Generator>& generator) {
  if (!generator) return;
  generator->Stop();
  generator.reset();
}

}  // namespace

SoundChannelGenerators::SoundChannelGenerators(GeneratorServices services) : m_services(std::move(services)) {}

SoundChannelGenerators::~SoundChannelGenerators() {
  for (int index = 0; index < kCallGenerators; ++index) StopCallGenerator(index);
  StopCarrierGenerator();
}

std::unique_ptr<CCallGeneratorThread> SoundChannelGenerators::makeCallGenerator(
    const std::string& text, int callMs, int pauseMs, std::chrono::milliseconds firstCallDelay) {
  return std::make_unique<CCallGeneratorThread>(text, callMs, pauseMs, firstCallDelay, &m_services.windowQueue,
                                                m_services.timers, m_services.random);
}

// Needs an index of 0 to 2, because the array is indexed with it directly.
void SoundChannelGenerators::StartCallGenerator(int index, const std::string& text, int durationSeconds,
                                                int pauseSeconds) {
  // A new start also ends the per-entry generators of generator 1's previous start, which would otherwise
  // go on calling with nobody able to stop them.
  StopCallGenerator(index);
  const int callMs = TimeMs(durationSeconds);
  const int pauseMs = TimeMs(pauseSeconds);
  if (index != 0) {
    m_pGenThreads[static_cast<std::size_t>(index)] = makeCallGenerator(text, callMs, pauseMs);
    return;
  }
  m_Gen1Entries = foundation::config_text::SplitDropEmpty(text, ';');
  // A single entry needs no spacing, so the text goes to one generator as for the other indexes;
  // with no entries the loop below starts nothing.
  if (m_Gen1Entries.size() == 1) {
    m_pGenThreads[0] = makeCallGenerator(text, callMs, pauseMs);
    return;
  }
  if (m_Gen1Entries.size() > kMaxEntryGenerators)
    CTRACE(2, "Call generator 1: {} entries, only the first {} are called", m_Gen1Entries.size(), kMaxEntryGenerators);
  // All start now, each first calling a random gap after the one before it: nothing waits on this thread.
  std::chrono::milliseconds firstCall = kFirstCallDelay;
  // The delays add up: entry 0 first calls after 100 ms, entry 1 after 200 to 350 ms, entry 2
  // after 300 to 600 ms.
  for (std::size_t i = 0; i < m_Gen1Entries.size() && i < kMaxEntryGenerators; ++i) {
    if (i != 0)
      firstCall += std::chrono::milliseconds(platform::RandomBetween(m_services.random, kStartGapMinMs, kStartGapMaxMs));
    m_Gen1Threads.push_back(makeCallGenerator(m_Gen1Entries[i], callMs, pauseMs, firstCall));
  }
}

void SoundChannelGenerators::StopCallGenerator(int index) {
  if (index < 0 || index >= kCallGenerators) return;
  stopGenerator(m_pGenThreads[static_cast<std::size_t>(index)]);
  if (index != 0) return;
  // m_Gen1Entries is left as it is, so the entries of the last start can still be read after the
  // stop.
  for (auto& generator : m_Gen1Threads) stopGenerator(generator);
  m_Gen1Threads.clear();
}

std::size_t SoundChannelGenerators::CallGeneratorThreads(int index) const {
  if (index < 0 || index >= kCallGenerators) return 0;
  // For index 0 only one of the two parts can be non-zero, since a start fills either the single
  // slot or the list.
  const std::size_t single = m_pGenThreads[static_cast<std::size_t>(index)] ? 1 : 0;
  return index == 0 ? single + m_Gen1Threads.size() : single;
}

void SoundChannelGenerators::StartCarrierGenerator(const std::string& address, int intervalMs) {
  StopCarrierGenerator();
  CarrierGeneratorLinks links{m_services.timers, &m_services.windowQueue, m_services.isLinkThreadReady, {}};
  m_pCarrierThread = std::make_unique<CCarrierDetectGeneratorThread>(
      address, std::max(intervalMs, kShortestCarrierIntervalMs), &m_services.linkQueue, &m_services.usbQueue,
      &m_services.linkQueue, std::move(links));
}

void SoundChannelGenerators::StopCarrierGenerator() { stopGenerator(m_pCarrierThread); }

std::vector<std::string> LoadSavedAddresses(const platform::ConfigStore& store) {
  return foundation::config_text::SplitDropEmpty(store.getString(kDefaultSection, kSavedAddressKey, ""), ',');
}

// Writes {"a", "b"} as "a,b,"; loading splits at the commas and drops the empty piece after the
// last one. An address must therefore contain no comma, or it comes back as two.
void StoreSavedAddresses(platform::ConfigStore& store, const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) text += address + ",";
  store.setString(kDefaultSection, kSavedAddressKey, text);
}

}  // namespace ui
