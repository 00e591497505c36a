// engine/load_statistics.cpp - Traffic load: milliseconds of radio and ground load per minute of today and
// of the day before, the journal of each ground channel's busy periods, the day's rollover and the
// receive starts of radio stations. Everything lives in the statistics store.
#include "engine/load_statistics.h"

#include "foundation/globals.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

namespace engine {
namespace {

/// A per-minute list split at every ",": an empty text has no entries.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // With no comma left the count npos - start runs past the end and substr cuts it to the rest
    // of the text. A trailing comma gives a last empty entry: "5,0," becomes "5", "0" and "".
    entries.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return entries;
    start = comma + 1;
  }
}

std::string JoinList(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ',';
    text += entries[i];
  }
  return text;
}

/// Moves every key of `today` into `yesterday`, whose old keys go first.
void MoveChannelSection(platform::ConfigStore& store, const char* today, const char* yesterday) {
  for (const std::string& key : store.keys(yesterday)) store.deleteKey(yesterday, key);
  // Each journal is written under `yesterday` before its key in `today` is deleted, so the same
  // channel keys start empty for the new day.
  for (const std::string& key : store.keys(today)) {
    store.setString(yesterday, key, store.getString(today, key));
    store.deleteKey(today, key);
  }
}

}  // namespace

// Reads, extends and writes back the whole value without locking; the callers hold
// foundation::ConfigMutex, or an entry added in between would be lost. An empty value gets no
// comma, so the first entry stands alone.
void AppendStatisticsEntry(platform::ConfigStore& store, const char* section, const std::string& key,
                           const std::string& entry) {
  std::string value = store.getString(section, key);
  if (!value.empty()) value += ',';
  value += entry;
  store.setString(section, key, value);
}

// The offset includes daylight saving as it applies at that moment, so it has to be asked for the
// very time being converted. A failed conversion counts as UTC.
std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// With an offset of 10800, 79200 s (22:00 UTC on day 0) gives 90000 / 86400 = 1: the local day has
// already changed.
std::int64_t LocalDay(std::int64_t utcSeconds) { return (utcSeconds + LocalOffsetSeconds(utcSeconds)) / 86400; }

CLoadStatistics::CLoadStatistics(platform::ConfigStore& statistics) : m_Statistics(statistics) {
  // Starting at the present minute and day keeps the first StepMinute and BeginsNewDay from seeing
  // a change against 0.
  const std::int64_t now = foundation::NowMicroseconds() / 1000000;
  m_LastDay = LocalDay(now);
  m_LastMinute = now / 60;
}

// Called with foundation::ConfigMutex held. Closing ignores the duration: it appends the minute's
// sum to the list, even a sum of 0, because an entry's position in the list is its minute of the
// day.
void CLoadStatistics::CountLoad(LoadKind kind, std::int64_t durationUs, int close) {
  platform::ConfigStore& store = m_Statistics;
  const bool radio = kind == LoadKind::Radio;
  int& counted = radio ? m_RadioLoadMs : m_GroundLoadMs;
  const char* current = radio ? "CurrentRadioLoad" : "CurrentGroundLoad";
  if (close != 0) {
    AppendStatisticsEntry(store, kStatTerminal, radio ? "RadioLoad" : "GroundLoad", fmt::format("{}", counted));
    counted = 0;
  } else {
    // Each interval is cut to whole milliseconds before it is added: 1999 us counts as 1.
    counted += static_cast<int>(durationUs / 1000);
  }
  store.setInteger(kStatTerminal, current, counted);
}

void CLoadStatistics::AddRadioLoad(std::int64_t durationUs, const std::string&, int close) {
  std::lock_guard lock(foundation::ConfigMutex);
  CountLoad(LoadKind::Radio, durationUs, close);
}

void CLoadStatistics::AddGroundLoad(std::int64_t durationUs, const std::string& key, int close) {
  std::lock_guard lock(foundation::ConfigMutex);
  // The minute step passes an empty key, so it counts load without writing a journal entry.
  if (!key.empty()) {
    const std::int64_t ms = durationUs / 1000;
    const std::int64_t start = foundation::NowMicroseconds() - ms * 1000;
    const std::string begun = foundation::FormatTime(static_cast<std::uint32_t>(start / 1000000),
                                                     static_cast<std::uint32_t>(start % 1000000));
    AppendStatisticsEntry(m_Statistics, kStatGroundChannel, key, fmt::format("{}-{}", begun, ms));
  }
  CountLoad(LoadKind::Ground, durationUs, close);
}

// Today's lists are copied before they are emptied. A minute closed after this call becomes the
// first entry of the new day, so the old day's last minute has to be closed before it.
void CLoadStatistics::RollOverLoadDay() {
  std::lock_guard lock(foundation::ConfigMutex);
  platform::ConfigStore& store = m_Statistics;
  store.setString(kStatTerminal, "DayRadioLoad", store.getString(kStatTerminal, "RadioLoad"));
  store.setString(kStatTerminal, "RadioLoad", "");
  store.setString(kStatTerminal, "DayGroundLoad", store.getString(kStatTerminal, "GroundLoad"));
  store.setString(kStatTerminal, "GroundLoad", "");
  MoveChannelSection(store, kStatGroundChannel, kStatDayGroundChannel);
  MoveChannelSection(store, kStatRadioChannel, kStatDayRadioChannel);
}

int CLoadStatistics::InitLoadStatistics() {
  platform::ConfigStore& store = m_Statistics;
  const std::int64_t now = foundation::NowMicroseconds() / 1000000;
  // Whole minutes since local midnight, which is the length the lists must have: 5415 s into the
  // day gives 90 entries. A shorter list is filled up with "0" at its end.
  const auto minutes = static_cast<std::size_t>(((now + LocalOffsetSeconds(now)) % 86400) / 60);
  for (const char* key : {"RadioLoad", "GroundLoad"}) {
    std::vector<std::string> entries = SplitList(store.getString(kStatTerminal, key));
    if (entries.size() == minutes) continue;
    // A longer list still holds minutes of an earlier day: only the first minutes since midnight stay.
    entries.resize(minutes, "0");
    store.setString(kStatTerminal, key, JoinList(entries));
  }
  const std::int64_t lastSeen = store.getInt64(kStatTerminal, "CurrentTime", 0);
  // Any other day counts as an earlier one, and so does a missing "CurrentTime", which reads as 0.
  if (LocalDay(lastSeen) != LocalDay(now)) {
    MoveChannelSection(store, kStatGroundChannel, kStatDayGroundChannel);
    MoveChannelSection(store, kStatRadioChannel, kStatDayRadioChannel);
  }
  return 1;
}

void CLoadStatistics::OpenRadioTransmission() {
  ++m_RadioTransmitCount;
  // Overlapping transmissions share one interval, so their common time is counted once.
  if (m_RadioLoadStart == 0) m_RadioLoadStart = foundation::NowMicroseconds();
}

// Needs an open interval, which the caller checks with IsRadioLoadOpen: from a start of 0 the
// duration would be all the time since 1970.
void CLoadStatistics::CloseRadioLoad(const std::string& key) {
  AddRadioLoad(foundation::NowMicroseconds() - m_RadioLoadStart, key, 0);
  m_RadioLoadStart = 0;
}

bool CLoadStatistics::CountGroundCall() {
  ++m_GroundCallCount;
  if (m_GroundLoadStart != 0) return false;
  m_GroundLoadStart = foundation::NowMicroseconds();
  return true;
}

void CLoadStatistics::TakeBackGroundCall(bool openedLoad) {
  --m_GroundCallCount;
  // Only the call that opened the interval may drop it, uncounted; otherwise the load of another
  // call still running would be lost.
  if (openedLoad) m_GroundLoadStart = 0;
}

void CLoadStatistics::CloseGroundLoad(const std::string& key) {
  if (m_GroundLoadStart == 0) return;
  AddGroundLoad(foundation::NowMicroseconds() - m_GroundLoadStart, key, 0);
  m_GroundLoadStart = 0;
}

// Any change of the minute closes exactly one entry per kind of load, even when several minutes
// have passed since the last step.
void CLoadStatistics::StepMinute(std::int64_t nowSeconds) {
  const std::int64_t minute = nowSeconds / 60;
  if (minute == m_LastMinute) return;
  m_LastMinute = minute;
  CloseLoadMinute(m_RadioLoadStart, LoadKind::Radio);
  CloseLoadMinute(m_GroundLoadStart, LoadKind::Ground);
}

bool CLoadStatistics::BeginsNewDay(std::int64_t nowSeconds) {
  const std::int64_t day = LocalDay(nowSeconds);
  if (day == m_LastDay) return false;
  m_LastDay = day;
  return true;
}

void CLoadStatistics::CloseLoadMinute(std::int64_t& openSince, LoadKind kind) {
  const auto count = [&](std::int64_t durationUs, int close) {
    if (kind == LoadKind::Radio)
      AddRadioLoad(durationUs, {}, close);
    else
      AddGroundLoad(durationUs, {}, close);
  };
  // Load that spans a minute is split at the step: opened at 10:00:50 and stepped at 10:01:00, it
  // gives 10000 ms to the closing minute and runs on from there. One reading of the clock serves
  // as end and new start, so no time is lost or counted twice.
  if (openSince != 0) {
    const std::int64_t now = foundation::NowMicroseconds();
    count(now - openSince, 0);
    count(0, 1);
    openSince = now;
  } else {
    count(0, 1);
  }
}

int CLoadStatistics::BeginReceive(const std::string& station) {
  // A station already in the table passes even when it is full, and emplace then leaves its start
  // as it was.
  if (m_ReceiveStartTimes.size() >= kMaxReceiveStarts && !m_ReceiveStartTimes.contains(station)) {
    CTRACE(2, "Receive start of {} dropped: {} receptions are open", station, kMaxReceiveStarts);
    return 0;
  }
  // The start is cut to the whole second, so the duration EndReceive reports can be up to a second
  // longer: begun at 5.7 s and ended at 8.2 s, it is 3.2 s.
  return m_ReceiveStartTimes.emplace(station, foundation::NowMicroseconds() / 1000000 * 1000000).second ? 1 : 0;
}

// Without a recorded start both outputs stay untouched.
int CLoadStatistics::EndReceive(const std::string& station, std::int64_t& startUs, std::int64_t& durationUs) {
  const auto it = m_ReceiveStartTimes.find(station);
  if (it == m_ReceiveStartTimes.end()) return 0;
  startUs = it->second;
  durationUs = foundation::NowMicroseconds() - startUs;
  m_ReceiveStartTimes.erase(it);
  return 1;
}

int CLoadStatistics::GetReceivingCount() const { return static_cast<int>(m_ReceiveStartTimes.size()); }

}  // namespace engine
