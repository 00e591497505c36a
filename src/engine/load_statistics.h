// engine/load_statistics.h - CLoadStatistics, the traffic load: milliseconds of radio and ground load per
// minute, the open load intervals, the minute and day steps and the receive starts of radio stations; also
// the statistics sections and the local-day arithmetic.
//
// Threads: the link thread only, but the construction and the first InitLoadStatistics on the owner's
// thread before the link thread starts. The statistics store is shared with other threads: adding load and
// the day's rollover write to it under foundation::ConfigMutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform {
class ConfigStore;
}

namespace engine {

inline constexpr const char* kStatTerminal = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Terminal";
inline constexpr const char* kStatGroundChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Ground Channel";
inline constexpr const char* kStatRadioChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Radio Channel";
inline constexpr const char* kStatDayGroundChannel =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Day\\Ground Channel";
inline constexpr const char* kStatDayRadioChannel = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VESK\\Statistics\\Day\\Radio Channel";

/// Appends `entry` to the comma-separated value of `key`.
void AppendStatisticsEntry(platform::ConfigStore& store, const char* section, const std::string& key,
                           const std::string& entry);

/// The local time zone's offset from UTC, in seconds, at `utcSeconds`.
std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds);
/// Days since 1970 in local time at `utcSeconds`.
std::int64_t LocalDay(std::int64_t utcSeconds);

class CLoadStatistics {
public:
  /// Counts into `statistics` (the process's statistics store); the current minute and day start now.
  explicit CLoadStatistics(platform::ConfigStore& statistics);
  CLoadStatistics(const CLoadStatistics&) = delete;
  CLoadStatistics& operator=(const CLoadStatistics&) = delete;

  /// Brings the stored per-minute lists to the minutes since local midnight and moves the channel
  /// journals of an earlier day aside. Always 1.
  int InitLoadStatistics();
  /// Adds a finished interval of radio load to the current minute, or (close) ends the minute.
  void AddRadioLoad(std::int64_t durationUs, const std::string& key, int close);
  /// The same for ground load; a key also journals the period under it in "Ground Channel".
  void AddGroundLoad(std::int64_t durationUs, const std::string& key, int close);
  /// Today's per-minute lists and channel journals become the previous day's.
  void RollOverLoadDay();

  // The open intervals: radio load runs from the first transmission until it is closed, ground load from
  // the first counted call until no call is established.
  /// Counts a transmission and opens the radio-load interval unless it is open.
  void OpenRadioTransmission();
  bool IsRadioLoadOpen() const { return m_RadioLoadStart != 0; }
  /// Adds the open radio-load interval under `key` and closes it.
  void CloseRadioLoad(const std::string& key);
  /// Counts a ground call and opens the ground-load interval unless it is open; true when it opened it.
  bool CountGroundCall();
  /// Takes back a call counted by CountGroundCall that did not come about; `openedLoad` as it returned.
  void TakeBackGroundCall(bool openedLoad);
  /// Adds the open ground-load interval, journalled under `key`, and closes it; nothing when none is open.
  void CloseGroundLoad(const std::string& key);

  // The housekeeping's once-a-second steps, at `nowSeconds` since 1970.
  /// A new minute ends the current one: an open interval counts up to now and restarts now.
  void StepMinute(std::int64_t nowSeconds);
  /// True once on each new local day, which becomes the current one; RollOverLoadDay is then due.
  bool BeginsNewDay(std::int64_t nowSeconds);

  /// Receive starts come from peers' squelch reports too, for any station id they name: the table keeps
  /// at most this many open receptions.
  static constexpr std::size_t kMaxReceiveStarts = 1024;
  /// Records the start of a station's reception: 1, or 0 when one was recorded already (it stays) or the
  /// table is full.
  int BeginReceive(const std::string& station);
  /// 1 with the recorded start and the time since it, forgetting the start; 0 when none was recorded.
  int EndReceive(const std::string& station, std::int64_t& startUs, std::int64_t& durationUs);
  int GetReceivingCount() const;

private:
  enum class LoadKind { Radio, Ground };
  /// The minute step of one kind of load: an open interval counts up to now and restarts now.
  void CloseLoadMinute(std::int64_t& openSince, LoadKind kind);
  void CountLoad(LoadKind kind, std::int64_t durationUs, int close);

  platform::ConfigStore& m_Statistics;
  std::int64_t m_RadioTransmitCount = 0;
  std::int64_t m_RadioLoadStart = 0;   // microseconds since 1970; 0: no open radio-load interval
  std::int64_t m_GroundCallCount = 0;
  std::int64_t m_GroundLoadStart = 0;  // microseconds since 1970; 0: no open ground-load interval
  std::int64_t m_LastMinute = 0;       // UTC minutes since 1970 of the last minute step
  std::int64_t m_LastDay = 0;          // local days since 1970 of the last day step
  int m_RadioLoadMs = 0;               // load counted in the current minute
  int m_GroundLoadMs = 0;
  std::map<std::string, std::int64_t> m_ReceiveStartTimes;  // station -> receive start, whole seconds in microseconds
};

}  // namespace engine
