/*
 * Picks the best of several receive channels by comparing their recent levels, pass after pass, on
 * a thread of its own. A pass takes over a waiting configuration, drains the level messages into a
 * ring of history, updates each channel's timers, and scores the collected window once the signal
 * has ended or an early decision is due. The outcome is published for other threads and reported
 * to the owner's queue. The configuration hand-over and the published states each have a mutex;
 * the ring and the window are worked on by the voter's thread alone once it runs.
 */
#include "engine/bss_voter.h"

#include "foundation/message_codes.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace engine {
namespace {

// Wraps ring positions with a bitwise and, which needs kRingLength to be a power of two.
constexpr std::size_t kRingMask = Pelvar_proxy::kRingLength - 1;
constexpr std::size_t kChannelsPerDevice = 8;
// The low 29 bits of the window word hold the window's end position, the top three the flags
// below. UpdateChannel sets them during a pass, Decide reads and clears them.
constexpr std::uint32_t kEndBits = 0x1FFFFFFFu;
constexpr std::uint32_t kRecentFlag = 1u << 29;
constexpr std::uint32_t kForceFlag = 1u << 30;
constexpr std::uint32_t kHoldFlag = 1u << 31;
/// The configuration state that makes a channel a candidate.
constexpr std::uint32_t kCandidateConfig = 2;

std::size_t DeviceCount(const foundation::BSS_CONFIG_MSG& config) {
  if (config.count > foundation::kBssMaxDevices)
    CTRACE(1, "Best-signal voter: {} devices configured, only the first {} are used", config.count,
           foundation::kBssMaxDevices);
  return std::min<std::size_t>(config.count, foundation::kBssMaxDevices);
}

}  // namespace

Pelvar_proxy::Pelvar_proxy(foundation::Queue& input, foundation::Queue& owner, const foundation::BSS_CONFIG_MSG& config,
                           int mode)
    : m_input(input), m_owner(owner), m_mode(mode) {
  const std::size_t devices = DeviceCount(config);
  for (std::size_t j = 0; j < devices; ++j) {
    m_deviceNames.emplace_back(foundation::fieldText(config.devices[j].szDevice));
    m_deviceIndex.emplace(m_deviceNames.back(), j);
  }
  m_channels.resize(devices * kChannelsPerDevice);
  m_history.assign(m_channels.size() * kRingLength, 0.0f);
  m_marked.assign(devices, false);
  m_selectedPasses.assign(m_channels.size(), 0);
  // Weight by age in passes: entry 0 is 1 and goes to the newest slot of the window that Select
  // scores.
  for (std::size_t i = 0; i < kRingLength; ++i) m_decay[i] = std::exp(kDecayPerPass * static_cast<float>(i));
  Configure(config);
  InitialSelection();
  Publish();
  Report();
}

// Sets roles and times only; levels, burst counts and history stay. A former selection is lost, so
// InitialSelection has to follow.
void Pelvar_proxy::Configure(const foundation::BSS_CONFIG_MSG& config) {
  for (std::size_t j = 0; j < m_deviceNames.size(); ++j) {
    for (std::size_t k = 0; k < kChannelsPerDevice; ++k) {
      Channel& channel = m_channels[j * kChannelsPerDevice + k];
      const bool candidate = config.devices[j].channelState[k] == kCandidateConfig;
      channel.mark = candidate ? 2 : 3;
      channel.state = candidate ? Candidate : NotUsed;
    }
  }
  m_hangTime = std::chrono::milliseconds(config.hangTime);
  m_earlyDecisionTime = std::chrono::milliseconds(config.earlyDecisionTime);
  m_resetTime = std::chrono::milliseconds(config.resetTime);
}

// Takes the first candidate with a burst under way, or else the last candidate: of idle candidates
// 1, 4 and 6 it takes 6, but 4 if that one has a burst. Without candidates nothing is selected.
void Pelvar_proxy::InitialSelection() {
  std::optional<std::size_t> chosen;
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    if (!IsCandidate(c)) continue;
    if (m_channels[c].bursts != 0) {
      chosen = c;
      break;
    }
  }
  if (!chosen) {
    for (std::size_t c = m_channels.size(); c-- > 0;)
      if (IsCandidate(c)) {
        chosen = c;
        break;
      }
  }
  if (!chosen) return;
  m_channels[*chosen].state = Selected;
  m_marked[*chosen / kChannelsPerDevice] = true;
}

void Pelvar_proxy::Run(std::stop_token stop) {
  std::mutex pauseMutex;
  std::condition_variable_any pause;
  while (!stop.stop_requested()) {
    // A pass whose work throws is traced and the voter goes on: one bad pass must not end the process.
    try {
      Pass(Clock::now());
    } catch (const std::exception& error) {
      CTRACE(0, "Pelvar_proxy: pass failed: {}", error.what());
    }
    std::unique_lock lock(pauseMutex);
    pause.wait_for(lock, stop, kPassPause, [] { return false; });
  }
}

void Pelvar_proxy::Pass(Clock::time_point now) {
  {
    std::lock_guard lock(m_configMutex);
    if (m_pendingConfig) {
      // Done at the start, so that the whole pass sees one configuration. Reconfigure calls
      // Publish with m_configMutex held, so the two mutexes must not be taken in the reverse
      // order.
      Reconfigure(*m_pendingConfig);
      m_pendingConfig.reset();
    }
  }
  ReadLevels();
  const Clock::duration dt = m_lastPass ? now - *m_lastPass : Clock::duration::zero();
  m_normaliser[m_position] = 0.0f;
  m_presence[m_position] = false;
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    if (IsCandidate(c)) {
      const float level = m_channels[c].level;
      if (level > 0.0f) m_presence[m_position] = true;
      m_normaliser[m_position] = std::max(m_normaliser[m_position], std::fabs(level));
    }
    UpdateChannel(c, dt);
  }
  // The slot held the strongest magnitude and now its reciprocal: 4 becomes 0.25, which makes the
  // strongest candidate count as 1. Zero stays zero, so a silent pass adds nothing to the scores.
  if (m_normaliser[m_position] != 0.0f) m_normaliser[m_position] = 1.0f / m_normaliser[m_position];
  m_evaluated = false;
  Decide();
  Publish();
  if (m_mode == ReportAndPrint && m_evaluated) PrintActivity();
  Report();
  m_position = (m_position + 1) & kRingMask;
  m_lastPass = now;
}

void Pelvar_proxy::ReadLevels() {
  foundation::LINK_MSG msg;
  while (m_input.Get(msg)) {
    const auto* levels = msg.as<foundation::BSS_RESULT_MSG>();
    if (msg.code != foundation::BSS_DEVICE_LEVELS || levels == nullptr) continue;
    const auto it = m_deviceIndex.find(std::string(foundation::fieldText(levels->szDevice)));
    if (it == m_deviceIndex.end()) continue;
    for (std::size_t k = 0; k < kChannelsPerDevice; ++k)
      m_channels[it->second * kChannelsPerDevice + k].level = levels->levels[k];
  }
  // Written for unused channels too, since Reconfigure may turn them into candidates and rebuild
  // the window from this history. A unit that sent nothing repeats its last level.
  for (std::size_t c = 0; c < m_channels.size(); ++c) History(c, m_position) = m_channels[c].level;
}

// Keeps the timers of one channel. `bursts` counts the passes since the signal began, silent ones
// included, until Decide clears it or, for an unused channel, the hang time runs out.
void Pelvar_proxy::UpdateChannel(std::size_t c, Clock::duration dt) {
  Channel& ch = m_channels[c];
  const auto position = static_cast<int>(m_position);
  if (ch.bursts != 0) ch.activity += dt;
  if (ch.level > 0.0f) {
    ++ch.bursts;
    ch.endMarker = -1;
    ch.silence = Clock::duration::zero();
  } else {
    ch.silence += dt;
    if (ch.bursts > 0) {
      ++ch.bursts;
      // The marker stays at the first silent pass and moves on only after the hang time. With 10
      // ms passes, a hang time of 200 ms and silence from slot 50, it is 50 up to slot 69 and 51
      // at slot 70.
      if (ch.endMarker == -1)
        ch.endMarker = position;
      else if (ch.silence > m_hangTime)
        ch.endMarker = (ch.endMarker + 1) & static_cast<int>(kRingMask);
    }
  }

  if (ch.state == NotUsed) {
    if (ch.silence > m_hangTime) ch.bursts = 0, ch.endMarker = -1;
    if (ch.silence > m_resetTime) ch.silence = m_resetTime, ch.activity = Clock::duration::zero();
    return;
  }
  if (!IsCandidate(c)) return;

  if (ch.level > 0.0f) {
    if (m_windowStart == -1) m_windowStart = position;
    if (ch.bursts > static_cast<int>(kRingMask)) m_windowStart = (m_windowStart + 1) & static_cast<int>(kRingMask);
  }
  if (ch.bursts != 0) {
    // Hold keeps the window open while the silence is shorter than the hang time. With a hang time
    // of zero the reset time takes that role, and the window ends at the present slot.
    if (m_hangTime > Clock::duration::zero()) {
      if (ch.silence < m_hangTime)
        m_windowWord |= kHoldFlag;
      else
        m_windowWord |= static_cast<std::uint32_t>(ch.endMarker) & kEndBits;
    } else {
      if (ch.silence < m_resetTime)
        m_windowWord |= kHoldFlag;
      else
        m_windowWord |= static_cast<std::uint32_t>(position) & kEndBits;
    }
    // Forces a decision while the signal still lasts; with a hang time, m_earlyDecision then
    // blocks a second one until Decide finds no recent signal.
    if (!m_earlyDecision && ch.activity > m_earlyDecisionTime) {
      m_windowWord |= kForceFlag;
      m_earlyDecision = true;
    } else if (m_hangTime == Clock::duration::zero() && m_earlyDecision) {
      m_windowWord |= kForceFlag;
    }
  } else if (ch.activity > Clock::duration::zero()) {
    // The burst is closed but its activity has not expired: with a hang time, a signal that
    // returns within the reset time gets no early decision of its own.
    m_earlyDecision = true;
  }
  if (ch.silence < m_resetTime) {
    m_windowWord |= kRecentFlag;
  } else {
    ch.silence = m_resetTime;
    ch.activity = Clock::duration::zero();
  }
}

// Scores the window in two cases. Without hold the signal is over: the window is closed and the
// candidates' bursts start anew. With hold and force together the score runs up to the present
// slot and the window stays open.
void Pelvar_proxy::Decide() {
  const bool hold = (m_windowWord & kHoldFlag) != 0;
  const bool force = (m_windowWord & kForceFlag) != 0;
  if (m_windowStart != -1 && (!hold || force)) {
    m_evaluated = true;
    const int end = hold && force ? static_cast<int>(m_position) : static_cast<int>(m_windowWord & kEndBits & kRingMask);
    Select(m_windowStart, end);
    if (!(hold && force)) {
      for (std::size_t c = 0; c < m_channels.size(); ++c)
        if (IsCandidate(c)) m_channels[c].bursts = 0, m_channels[c].endMarker = -1;
      m_windowStart = -1;
    }
  }
  if ((m_windowWord & kRecentFlag) == 0) m_earlyDecision = false;
  m_windowWord = 0;
}

bool Pelvar_proxy::Select(int from, int to) {
  // Masking handles the wrap: in a ring of 8 slots, from 6 to 2 gives a length of 4, the slots 6,
  // 7, 0 and 1. The slot `to` is not included.
  const std::size_t length = static_cast<std::size_t>(to - from) & kRingMask;
  if (length == 0) return false;
  std::size_t present = 0;
  for (std::size_t k = 0; k < length; ++k)
    if (m_presence[(static_cast<std::size_t>(from) + k) & kRingMask]) ++present;
  if (static_cast<double>(present) / static_cast<double>(length) <= kPresenceThreshold) return false;

  std::vector<double> scores(m_channels.size(), 0.0);
  std::optional<std::size_t> best, current;
  double bestScore = 0.0;
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    if (!IsCandidate(c)) continue;
    double sum = 0.0;
    for (std::size_t k = 0; k < length; ++k) {
      const std::size_t p = (static_cast<std::size_t>(from) + k) & kRingMask;
      sum += std::fabs(History(c, p)) * m_normaliser[p] * m_decay[length - 1 - k];
    }
    scores[c] = sum / static_cast<double>(length);
    if (scores[c] > bestScore) bestScore = scores[c], best = c;
    if (m_channels[c].state == Selected) current = c;
  }
  // Without any score there is nothing to compare with: the selection stays.
  if (!best) return false;
  // A set `best` means bestScore is above zero. The current channel stays while its share of the
  // best score reaches kHysteresis: were that 0.8, scores of 0.45 and 0.5 (a share of 0.9) would
  // change nothing. This spares switching between nearly equal channels.
  if (current && scores[*current] / bestScore >= kHysteresis) return false;
  if (current) m_channels[*current].state = Candidate;
  m_channels[*best].state = Selected;
  m_marked[*best / kChannelsPerDevice] = true;
  return true;
}

void Pelvar_proxy::Publish() {
  std::lock_guard lock(m_publicationMutex);
  m_publishedStates.resize(m_channels.size());
  for (std::size_t c = 0; c < m_channels.size(); ++c) m_publishedStates[c] = m_channels[c].state;
}

// Posts the marked units with all their channel states and clears the marks. Without marks nothing
// is posted, so outside ReportAlways the owner hears only when a selection was made.
void Pelvar_proxy::Report() {
  if (m_mode == ReportAlways) {
    for (std::size_t c = 0; c < m_channels.size(); ++c)
      if (m_channels[c].state == Selected) m_marked[c / kChannelsPerDevice] = true;
  }
  foundation::BSS_SELECTION_MSG selection{};
  for (std::size_t j = 0; j < m_marked.size(); ++j) {
    if (!m_marked[j]) continue;
    foundation::BSS_DEVICE_CHANNELS& entry = selection.devices[selection.count++];
    foundation::copyText(entry.szDevice, m_deviceNames[j]);
    for (std::size_t k = 0; k < kChannelsPerDevice; ++k) entry.channelState[k] = m_channels[j * kChannelsPerDevice + k].state;
    m_marked[j] = false;
  }
  if (selection.count != 0) m_owner.Post(foundation::BSS_SELECTION, sizeof selection, &selection);
}

void Pelvar_proxy::PrintActivity() {
  ++m_countedPasses;
  for (std::size_t c = 0; c < m_channels.size(); ++c)
    if (m_channels[c].state == Selected) ++m_selectedPasses[c];
  std::printf("\nActivity of channels:\n");
  for (std::size_t c = 0; c < m_channels.size(); ++c) {
    if (m_selectedPasses[c] == 0) continue;
    std::printf("Selected %s channel %zu: %f %%\n", m_deviceNames[c / kChannelsPerDevice].c_str(),
                c % kChannelsPerDevice,
                100.0 * static_cast<double>(m_selectedPasses[c]) / static_cast<double>(m_countedPasses));
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Accepts a configuration only for units the voter was built with and leaves it for the next pass;
// a second one before that pass replaces the first. The unit names are read without a lock because
// they do not change after construction.
bool Pelvar_proxy::ApplyConfig(const foundation::BSS_CONFIG_MSG& config) {
  if (DeviceCount(config) != m_deviceNames.size()) return false;
  for (std::size_t j = 0; j < m_deviceNames.size(); ++j)
    if (!m_deviceIndex.contains(std::string(foundation::fieldText(config.devices[j].szDevice)))) return false;
  std::lock_guard lock(m_configMutex);
  m_pendingConfig = config;
  return true;
}

void Pelvar_proxy::Reconfigure(const foundation::BSS_CONFIG_MSG& config) {
  Configure(config);
  int longest = 0;
  for (std::size_t c = 0; c < m_channels.size(); ++c)
    if (IsCandidate(c)) longest = std::max(longest, m_channels[c].bursts);
  // Goes back by the longest burst: at slot 3 with 5 passes in a ring of 8 it gives 6, so slots 6,
  // 7, 0, 1 and 2 are kept. Slot 3 itself is not yet written in this pass.
  m_windowStart = longest == 0 ? -1 : static_cast<int>((m_position - static_cast<std::size_t>(longest)) & kRingMask);
  m_windowWord = 0;
  m_earlyDecision = false;
  if (m_windowStart != -1) {
    // Presence and the normaliser of the kept window follow the new candidates.
    for (std::size_t p = static_cast<std::size_t>(m_windowStart); p != m_position; p = (p + 1) & kRingMask) {
      float strongest = 0.0f;
      bool present = false;
      for (std::size_t c = 0; c < m_channels.size(); ++c) {
        if (!IsCandidate(c)) continue;
        present = present || History(c, p) > 0.0f;
        strongest = std::max(strongest, std::fabs(History(c, p)));
      }
      m_presence[p] = present;
      m_normaliser[p] = strongest == 0.0f ? 0.0f : 1.0f / strongest;
    }
  }
  InitialSelection();
  Publish();
  Report();
}

// Output 0 is the only one. The channel counts from 0, unlike the station indexes from 1; a result
// of -1 leaves `device` untouched.
int Pelvar_proxy::GetSelectedChannel(int output, std::string& device) const {
  if (output != 0) return -1;
  std::lock_guard lock(m_publicationMutex);
  for (std::size_t c = 0; c < m_publishedStates.size(); ++c) {
    if (m_publishedStates[c] != Selected) continue;  // only candidates are ever selected
    device = m_deviceNames[c / kChannelsPerDevice];
    return static_cast<int>(c % kChannelsPerDevice);
  }
  return -1;
}

Pelvar_thread::Pelvar_thread(foundation::Queue& owner, const foundation::BSS_CONFIG_MSG& config, int mode)
    : m_shared(std::make_shared<Shared>(owner, config, mode)) {}

// Waits for the thread no longer than kStopWait and then detaches it; the thread's own share of
// m_shared keeps the voter and the flags alive until it ends.
Pelvar_thread::~Pelvar_thread() {
  if (!m_thread.joinable()) return;
  m_shared->stop.request_stop();
  bool finished = false;
  {
    std::unique_lock lock(m_shared->mutex);
    finished = m_shared->ended.wait_for(lock, kStopWait, [this] { return m_shared->finished; });
  }
  if (finished) {
    m_thread.join();
    return;
  }
  CTRACE(1, "Thread Terminate: Pelvar_thread did not stop in {} ms; it is left to finish", kStopWait.count());
  m_thread.detach();
}

void Pelvar_thread::Start() {
  m_thread = std::thread([shared = m_shared] {
    shared->voter.Run(shared->stop.get_token());
    {
      std::lock_guard lock(shared->mutex);
      shared->finished = true;
    }
    shared->ended.notify_all();
  });
}

}  // namespace engine
