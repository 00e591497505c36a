// notify/refusal_summary.h - RefusalSummary, the count of the datagrams the notify thread refuses and
// their trace: the first refusal of an interval is traced in full, the others only as one summary line
// per source when the interval is over, so that a flood of bad or forged datagrams writes a few lines a
// minute whatever its rate. Events the notify thread could not post because its consumers' queues were
// full are counted with them. Notify thread only.
#pragma once

#include "platform/clock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace notify {

enum class Refusal {
  Invalid,         // too long, type 0 or beyond the last type
  Unsupported,     // an unassigned type
  ShortStatus,     // a unit status too short to hold its status
  BadCheckWord,    // a unit status whose check word does not match
  ForeignSender,   // names another sender than its source
  UnknownPeer,     // a name report from a sender the peer table does not hold
  PeerTableFull,   // a host state of a new peer while the peer table is full
  NameTableFull,   // a name beyond the names one peer may hold in a table
  NameTablesFull,  // a name beyond the names the three tables hold together
  UnknownStation,  // a frequency or squelch report of a station that is not configured here
  Throttled,       // a frequency change that a newer one replaced before it was passed on, or a full
                   // state whose lists were not read because its sender sends them faster than their pace
};
inline constexpr std::size_t kRefusalKinds = 11;

class RefusalSummary {
public:
  static constexpr std::chrono::seconds kInterval{60};
  /// Sources that get a summary line of their own in an interval; the others share one line.
  static constexpr std::size_t kNamedSources = 8;

  using TimePoint = platform::Clock::time_point;

  /// Counts a refused datagram from `source` (network byte order). `line` is its full trace line, written
  /// when it is the first refusal of an interval; an invalid datagram adds the beep line.
  void Count(TimePoint now, std::uint32_t source, Refusal reason, std::string_view line = {});
  /// Counts events dropped because the link thread's or the window's queue held its bound of records.
  void CountDropped(TimePoint now, std::uint64_t link, std::uint64_t window);
  /// Writes the summary once the interval of the first refusal is over.
  void Report(TimePoint now);
  /// Datagrams refused since the start.
  std::uint64_t Total() const { return m_total; }

private:
  using Counts = std::array<std::uint64_t, kRefusalKinds>;
  struct Source {
    std::uint32_t address;
    Counts counts{};
  };

  void writeSummary(TimePoint now) const;
  /// Opens an interval at the first refusal or drop after the last one ended; true when it did.
  bool open(TimePoint now);

  std::uint64_t m_total = 0;
  bool m_open = false;  // an interval is running
  TimePoint m_intervalStart{};
  std::vector<Source> m_sources;                // at most kNamedSources
  Counts m_others{};                            // of the sources beyond them
  std::uint64_t m_droppedLink = 0;              // events dropped in the interval
  std::uint64_t m_droppedWindow = 0;
};

}  // namespace notify
