/*
 * Splits refusals and dropped events into intervals that start on demand. Count and CountDropped
 * first let Report close an interval that has run its time, then call open, which starts a new one
 * if none is running. No timer runs here, so a summary is written only when one of these calls
 * arrives late enough.
 */
#include "notify/refusal_summary.h"

#include "notify/address_text.h"

#include "platform/trace.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace notify {

namespace {

// Indexed by the numeric value of Refusal, so the order must follow the enum. A missing entry
// would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kRefusalKinds> kRefusalNames = {
    "invalid",        "unsupported",      "short status",     "bad check word",
    "foreign sender", "not a known peer", "peer table full",  "name table full",
    "all name tables full", "not a configured station", "throttled",
};

/// "1234 (invalid 1000, unsupported 234)": the total and the non-zero counts by reason.
template <class Counts>
std::string countsText(const Counts& counts) {
  std::string parts;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    if (!parts.empty()) parts += ", ";
    parts += fmt::format("{} {}", kRefusalNames[i], counts[i]);
  }
  // The 64-bit start value sets the type of the sum; a plain 0 would add in int.
  return fmt::format("{} ({})", std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}), parts);
}

}  // namespace

void RefusalSummary::Count(TimePoint now, std::uint32_t source, Refusal reason, std::string_view line) {
  // Must come before open, or a refusal after the interval's end would join the old counts and
  // lose its full trace line.
  Report(now);
  ++m_total;
  if (open(now)) {
    // The first refusal of an interval is traced at once.
    if (!line.empty()) CTRACE(0, "{}", line);
    if (reason == Refusal::Invalid) CTRACE(0, "Beep 1000 Hz 25 ms");
  }
  const auto index = static_cast<std::size_t>(reason);
  const auto known = std::find_if(m_sources.begin(), m_sources.end(), [&](const Source& s) { return s.address == source; });
  // The first eight addresses of an interval get their own entry; a ninth goes to m_others.
  if (known != m_sources.end())
    ++known->counts[index];
  else if (m_sources.size() < kNamedSources)
    ++m_sources.emplace_back(Source{source}).counts[index];
  else
    ++m_others[index];
}

void RefusalSummary::CountDropped(TimePoint now, std::uint64_t link, std::uint64_t window) {
  // Zero counts must not open an interval.
  if (link == 0 && window == 0) return;
  Report(now);
  if (open(now))
    CTRACE(0, "State events dropped: the queue of the {} holds its bound of records", link ? "link thread" : "window");
  m_droppedLink += link;
  m_droppedWindow += window;
}

bool RefusalSummary::open(TimePoint now) {
  if (m_open) return false;
  m_open = true;
  m_intervalStart = now;
  return true;
}

void RefusalSummary::Report(TimePoint now) {
  if (!m_open || now - m_intervalStart < kInterval) return;
  // Written before the reset, since it reads the counts cleared below.
  writeSummary(now);
  m_open = false;
  m_sources.clear();
  m_others = {};
  m_droppedLink = 0;
  m_droppedWindow = 0;
}

void RefusalSummary::writeSummary(TimePoint now) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_intervalStart).count();
  for (const Source& s : m_sources)
    CTRACE(0, "State datagrams refused from {} in {} s: {}", AddressText(s.address), seconds, countsText(s.counts));
  if (std::any_of(m_others.begin(), m_others.end(), [](std::uint64_t n) { return n != 0; }))
    CTRACE(0, "State datagrams refused from further sources in {} s: {}", seconds, countsText(m_others));
  if (m_droppedLink != 0 || m_droppedWindow != 0)
    CTRACE(0, "State events dropped in {} s for want of room: {} for the link thread, {} for the window", seconds,
           m_droppedLink, m_droppedWindow);
}

}  // namespace notify
