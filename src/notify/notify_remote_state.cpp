// The notify thread's view of shared resources: station states from station-table senders, line states
// from line gateways, channel status from radio interface units, and the queries on them.
#include "notify/notify_thread.h"

#include "notify/address_text.h"

#include "foundation/message_codes.h"

#include "platform/trace.h"

namespace notify {

namespace {

/// True when a status word marks its channel usable (bit 0 or bit 1).
bool channelUp(const std::array<std::byte, kStatusBytes>& status, std::uint8_t channel) {
  // Channels count from 1 and each takes two bytes: channel 3 starts at byte 4 and uses bytes 4
  // and 5. Callers check validChannel first, since channel 0 would wrap the unsigned subtraction
  // and index far outside the array.
  const std::size_t at = (channel - 1u) * 2u;
  return ((static_cast<unsigned>(status[at]) | static_cast<unsigned>(status[at + 1]) << 8) & 0x3u) != 0;
}

bool validChannel(std::uint8_t channel) { return channel >= 1 && channel <= kStatusWords; }

// `index` counts words from 0, while stations are bound to channels counted from 1, so callers
// pass channel - 1u. The low byte comes first: bytes 0x01, 0x02 give 0x0201.
std::uint16_t word(const std::array<std::byte, kStatusBytes>& status, std::size_t index) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(status[index * 2]) |
                                    static_cast<unsigned>(status[index * 2 + 1]) << 8);
}

constexpr int kStateUnknown = 7;
constexpr int kStateWorking = 0;
// A change in this word alone makes OnBsrStatus store the new status, even when the word of no
// served channel changed.
constexpr std::size_t kUnitSummaryWord = 8;

}  // namespace

// A station seen for the first time is reported whatever its state. After that, a report follows a
// change of state, while a change of flags alone is stored silently: {0, 1} followed by {0, 2}
// posts nothing.
void CNotifyThread::UpdateStationTable(const std::string& station, int state, int flags) {
  std::lock_guard lock(m_lock);
  const auto it = m_stationStates.find(station);
  if (it != m_stationStates.end() && it->second.state == state) {
    it->second.flags = flags;
    return;
  }
  m_stationStates[station] = {state, flags};
  ReportRadiostationState(station, state);
  if (state == kStateWorking) postText(m_dialogQueue, foundation::HOST_ADDED, station);
}

// Besides telling the window, this empties the taken-station and busy-line indexes of the other
// hosts' entries, so calling it for an unchanged state would throw away live data.
// UpdateStationTable calls it after its test for a repeated state.
void CNotifyThread::ReportRadiostationState(const std::string& station, int state) {
  info("Состояние р/с ({}):{}", station, state);
  CTRACE(5, "Состояние р/с ({}):{}", station, state);
  postNameState(m_dialogQueue, foundation::RADIOSTATION_STATE, station, static_cast<std::uint8_t>(state));
  // Every terminal then announces its stations and lines afresh with its next full state. This
  // terminal's own entries are the source of its announcements and stay.
  const std::uint32_t own = m_env.ownAddress();
  // The own names must be read out before the Clear calls below, which remove the entries of every
  // host, this terminal's included.
  const auto ownStations = m_takenStations.GetNamesOfHost(own);
  const auto ownLines = m_busyLines.GetNamesOfHost(own);
  m_takenStations.Clear();
  m_busyLines.Clear();
  for (const auto& name : ownStations) m_takenStations.Add(own, name);
  for (const auto& name : ownLines) m_busyLines.Add(own, name);
}

// Takes a gateway's list entry by entry. A line that is new or has changed state is stored and
// reported, and a working one is also announced as busy or free to the window and the link thread.
// Lists from senders outside the peer table are ignored.
void CNotifyThread::OnLineStateList(const StateDatagram& d) {
  std::lock_guard lock(m_lock);
  if (!m_peers.contains(d.sender())) return;
  for (const LineStateEntry& e : ReadLineStates(d)) {
    const auto it = m_lineStates.find(e.id);
    // An entry that repeats the stored state is skipped whole, its flags included. For a known
    // working line the busy flag then moves through OnLineBusy and OnLineFree.
    if (it != m_lineStates.end() && it->second.state == e.state) continue;
    // The bound applies to new ids. With a full table, known lines still get their updates, which
    // is why the loop goes on after a drop instead of ending.
    if (it == m_lineStates.end() && m_lineStates.size() >= kMaxLineTable) {
      CTRACE(2, "Line {} from {} dropped: the line table holds {} lines", e.id, AddressText(d.sender()),
             kMaxLineTable);
      continue;
    }
    m_lineStates[e.id] = {e.state, e.flags};
    ReportLineState(e.id, e.state);
    if (e.state != kStateWorking) continue;
    postText(m_dialogQueue, foundation::EXTERNAL_LINE_ON_HOST_LIST, e.id);
    const bool busy = (static_cast<std::uint8_t>(e.flags) & kLineBusyFlag) != 0;
    postText(m_dialogQueue, busy ? foundation::EXTERNAL_LINE_BUSY_ON_HOST_2 : foundation::EXTERNAL_LINE_FREE_ON_HOST_2,
             e.id);
    postNameState(m_linkQueue, busy ? foundation::EXTERNAL_LINE_BUSY_HOST_2 : foundation::EXTERNAL_LINE_FREE_HOST_2,
                  e.id, 0);
  }
}

void CNotifyThread::OnLineBusy(std::uint32_t address, const std::string& line) {
  const std::string text = AddressText(address);
  info("External line {} on host({}) BUSY\n", line, text);
  CTRACE(5, "External line {} on host({}) BUSY", line, text);
  if (isOwn(address)) return;
  std::lock_guard lock(m_lock);
  const auto it = m_lineStates.find(line);
  // The flag doubles as a filter for repeats: the first busy report of a working line sets it and
  // posts two events, and the next one returns here. Lines that are unknown or not working are not
  // announced.
  if (it == m_lineStates.end() || it->second.state != kStateWorking || (it->second.flags & kLineBusyFlag)) return;
  it->second.flags |= kLineBusyFlag;
  postText(m_dialogQueue, foundation::EXTERNAL_LINE_BUSY_ON_HOST_2, line);
  postNameState(m_linkQueue, foundation::EXTERNAL_LINE_BUSY_HOST_2, line, 0);
}

void CNotifyThread::OnLineFree(std::uint32_t address, const std::string& line) {
  const std::string text = AddressText(address);
  info("External line {} on host({}) FREE\n", line, text);
  CTRACE(5, "External line {} on host({}) FREE", line, text);
  if (isOwn(address)) return;
  std::lock_guard lock(m_lock);
  const auto it = m_lineStates.find(line);
  if (it == m_lineStates.end() || it->second.state != kStateWorking || !(it->second.flags & kLineBusyFlag)) return;
  // Clears the busy bit alone and keeps the other flags. The test above lets through just those
  // lines that are marked busy, so a repeated free report posts nothing.
  it->second.flags &= ~kLineBusyFlag;
  postText(m_dialogQueue, foundation::EXTERNAL_LINE_FREE_ON_HOST_2, line);
  postNameState(m_linkQueue, foundation::EXTERNAL_LINE_FREE_HOST_2, line, 0);
}

void CNotifyThread::ReportLineState(const std::string& line, int state) {
  info("Состояние линии ({}):{}", line, state);
  CTRACE(5, "Состояние линии ({}):{}", line, state);
  postNameState(m_dialogQueue, foundation::LINE_STATE_CHANGED, line, static_cast<std::uint8_t>(state));
}

// Compares a unit's new status with the stored one and reports each served station whose channel
// word changed. The first status of a unit reports every station with a valid channel, since there
// is nothing to compare with.
void CNotifyThread::OnBsrStatus(std::uint32_t unit, const std::array<std::byte, kStatusBytes>& status) {
  std::lock_guard lock(m_lock);
  const std::string key = AddressText(unit);
  const auto served = m_stations.Radiostation_GetIdfListOnBsr(unit);
  if (served.empty()) {
    // Only configured units are kept: anything on the network can send a status.
    CTRACE(4, "Status of unit {} ignored: no station is bound to it", key);
    return;
  }
  const auto stored = m_unitStates.find(key);
  const bool known = stored != m_unitStates.end();
  // The order of the operands matters: for an unknown unit `stored` is the end iterator and must
  // not be read, and !known ends the evaluation before that.
  bool changed = !known || word(stored->second, kUnitSummaryWord) != word(status, kUnitSummaryWord);
  for (const auto& [station, channel] : served) {
    if (!validChannel(channel)) {
      CTRACE(2, "Station {} is bound to channel {} of unit {}, which has {} channels", station, channel, key,
             kStatusWords);
      continue;
    }
    // The whole 16-bit word is compared, not just the two usable bits, so a change in another bit
    // reports the station's state again.
    if (known && word(stored->second, channel - 1u) == word(status, channel - 1u)) continue;
    changed = true;
    // A channel that is down settles the matter with state 7. If it is up, the station still
    // counts as working only when no other unit stored for it has its channel down.
    const int state = channelUp(status, channel) ? GetBsrChannelStateElsewhere(station, key) : kStateUnknown;
    ReportBsrState(station, state);
  }
  // Stored after the loop because `stored` points at this same entry: written earlier, each
  // channel would be compared with itself and no change would be found.
  if (changed) m_unitStates[key] = status;
}

void CNotifyThread::ReportBsrState(const std::string& station, int state) {
  info("Состояние МСР (р/с:{}):{}", station, state);
  CTRACE(5, "Состояние МСР (р/с:{}):{}", station, state);
  postNameState(m_dialogQueue, foundation::BSR_STATE, station, static_cast<std::uint8_t>(state));
}

// Looks for a channel that is down among the station's units other than `unitKey`, whose new
// status OnBsrStatus has not stored yet. Units with no stored status do not count against the
// station: with one unit up and another not yet heard, the result is 0.
int CNotifyThread::GetBsrChannelStateElsewhere(const std::string& station, const std::string& unitKey) {
  // OnBsrStatus calls this with the lock already held, and query threads reach it without; the
  // recursive mutex allows both.
  std::lock_guard lock(m_lock);
  for (const auto& [unit, channel] : m_stations.Radiostation_GetBsrListOnIdf(station)) {
    if (unit == unitKey || !validChannel(channel)) continue;
    const auto it = m_unitStates.find(unit);
    if (it != m_unitStates.end() && !channelUp(it->second, channel)) return kStateUnknown;
  }
  return kStateWorking;
}

int CNotifyThread::GetBsrChannelState(const std::string& station) {
  return GetBsrChannelStateElsewhere(station, std::string());
}

// True as soon as one holder is another host: no holder or this terminal alone gives false, this
// terminal together with another host gives true.
bool CNotifyThread::IsRadiostationUsedByOtherHost(const std::string& station) {
  std::lock_guard lock(m_lock);
  const auto hosts = m_takenStations.GetHostsOfName(station);
  if (hosts.empty()) return false;
  return !(hosts.size() == 1 && hosts.front() == m_env.ownAddress());
}

std::vector<std::uint32_t> CNotifyThread::GetRadiostationUsers(const std::string& station) {
  std::lock_guard lock(m_lock);
  return m_takenStations.GetHostsOfName(station);
}

bool CNotifyThread::IsRadiostationFree(const std::string& station, std::uint8_t) {
  return !m_priorityList.Contains(station);
}

bool CNotifyThread::IsRadioReceiverIdle(const std::string& station) {
  return m_receivers.GetHostsOfName(station).empty();
}

// A station with no entry gives 7, so that it cannot be mistaken for a working one, whose state is
// 0.
int CNotifyThread::GetRadiostationState(const std::string& station) {
  std::lock_guard lock(m_lock);
  const auto it = m_stationStates.find(station);
  return it == m_stationStates.end() ? kStateUnknown : it->second.state;
}

}  // namespace notify
