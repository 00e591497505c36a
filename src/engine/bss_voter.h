// engine/bss_voter.h - The best-signal voter of one "bss" radio group: keeps a history of every channel's
// level, watches each transmission from its first sign to its end, scores the candidate channels over
// that stretch with weights that favour the recent past, and moves the selection only when the current
// channel has fallen clearly behind. Level reports come from its input queue; each new selection goes to
// the owner's queue as BSS_SELECTION.
#pragma once

#include "foundation/queue.h"
#include "foundation/records.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Pelvar_proxy {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kRingLength = 4096;
  static constexpr std::chrono::milliseconds kPassPause{50};
  static constexpr float kDecayPerPass = -0.03f;
  static constexpr double kPresenceThreshold = 0.3;
  static constexpr double kHysteresis = 0.8;

  /// Channel states as reported: 0 a candidate, 1 the selected one, 3 not used.
  enum ChannelState : std::uint32_t { Candidate = 0, Selected = 1, NotUsed = 3 };
  /// Modes: 0 reports the standing selection every pass, 1 only new selections, 2 as 1 and prints the
  /// share of passes each channel was selected in.
  enum Mode { ReportAlways = 0, ReportChanges = 1, ReportAndPrint = 2 };

  /// Applies the configuration (at most kBssMaxDevices devices; more are left out with a trace line),
  /// selects the last candidate and reports it.
  Pelvar_proxy(foundation::Queue& input, foundation::Queue& owner, const foundation::BSS_CONFIG_MSG& config, int mode);

  /// Passes every kPassPause until `stop` is requested. The voter thread only.
  void Run(std::stop_token stop);
  /// One pass at `now`: levels read, channels updated, a decision when a window is due, the report.
  /// The voter thread only (tests drive it by hand).
  void Pass(Clock::time_point now);

  /// Accepts a configuration with the same device count and only known device names; it is applied at
  /// the start of the next pass. Any thread.
  bool ApplyConfig(const foundation::BSS_CONFIG_MSG& config);
  /// The first selected candidate channel (0..7) of the output and its device; -1 without one or for an
  /// output other than 0. Any thread.
  int GetSelectedChannel(int output, std::string& device) const;

private:
  struct Channel {
    std::uint32_t mark = 3;  // 2 a candidate of the output, 3 not
    std::uint32_t state = NotUsed;
    int bursts = 0;          // passes since the burst began; 0 none
    int endMarker = -1;      // ring position where the burst's silence began, -1 none
    Clock::duration silence{};
    Clock::duration activity{};
    float level = 0.0f;
  };

  void Configure(const foundation::BSS_CONFIG_MSG& config);
  void Reconfigure(const foundation::BSS_CONFIG_MSG& config);
  void ReadLevels();
  void UpdateChannel(std::size_t c, Clock::duration dt);
  void Decide();
  /// Scores the candidates over positions [from, to) and moves the selection when the current channel
  /// falls below kHysteresis of the best; true when it moved.
  bool Select(int from, int to);
  void InitialSelection();
  void Report();
  void Publish();
  void PrintActivity();
  float& History(std::size_t c, std::size_t position) { return m_history[c * kRingLength + position]; }
  bool IsCandidate(std::size_t c) const { return m_channels[c].mark == 2; }

  foundation::Queue& m_input;
  foundation::Queue& m_owner;
  const int m_mode;
  std::vector<std::string> m_deviceNames;  // device j owns channels 8j..8j+7
  std::map<std::string, std::size_t> m_deviceIndex;
  Clock::duration m_hangTime{}, m_earlyDecisionTime{}, m_resetTime{};  // T0, T1, T2

  std::vector<Channel> m_channels;
  std::vector<float> m_history;  // kRingLength levels per channel
  std::size_t m_position = 0;
  int m_windowStart = -1;
  std::uint32_t m_windowWord = 0;
  bool m_earlyDecision = false;
  std::array<float, kRingLength> m_normaliser{};
  std::array<bool, kRingLength> m_presence{};
  std::array<float, kRingLength> m_decay{};
  std::optional<Clock::time_point> m_lastPass;
  std::vector<bool> m_marked;  // devices to report this pass

  std::vector<std::uint64_t> m_selectedPasses;  // mode 2
  std::uint64_t m_countedPasses = 0;
  bool m_evaluated = false;

  mutable std::mutex m_publicationMutex;
  std::vector<std::uint32_t> m_publishedStates;
  std::mutex m_configMutex;  // taken before m_publicationMutex
  std::optional<foundation::BSS_CONFIG_MSG> m_pendingConfig;
};

/// The voter on its own thread. Stops cooperatively: the loop sees the request within one pass. A loop
/// that has not ended kStopWait after the request is traced and left to finish on its own, keeping the
/// voter it works on; nothing is killed.
class Pelvar_thread {
public:
  static constexpr std::chrono::milliseconds kStopWait{1000};

  /// The voter reads its own input queue and posts its selections to `owner`.
  Pelvar_thread(foundation::Queue& owner, const foundation::BSS_CONFIG_MSG& config, int mode);
  /// Asks the loop to stop and waits for it (at most kStopWait).
  ~Pelvar_thread();
  Pelvar_thread(const Pelvar_thread&) = delete;
  Pelvar_thread& operator=(const Pelvar_thread&) = delete;

  void Start();
  Pelvar_proxy& Voter() { return m_shared->voter; }
  /// Where the units' level reports go. Any thread.
  foundation::Queue& Input() { return m_shared->input; }

private:
  /// What the loop and its owner share; the loop keeps it alive while it runs.
  struct Shared {
    Shared(foundation::Queue& owner, const foundation::BSS_CONFIG_MSG& config, int mode)
        : voter(input, owner, config, mode) {}
    foundation::Queue input;  // before the voter that reads it
    Pelvar_proxy voter;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
  };
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};

}  // namespace engine
