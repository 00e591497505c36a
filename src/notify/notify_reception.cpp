// The notify thread's receiving side: reading and checking datagrams, the peer table with its silence
// time-out, the events about remote terminals, and the peer queries.
#include "notify/notify_thread.h"

#include "notify/address_text.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"

#include "platform/trace.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <set>

namespace notify {

namespace {

// Datagrams read in one wake-up at most, so that a flood cannot starve the commands.
constexpr int kMaxDatagramsPerWake = 256;

/// Local time of day "hh:mm:ss" and, with milliseconds, "hh:mm:ss.uuu".
std::string timeOfDay(bool withMilliseconds) {
  // One clock reading serves both the seconds and the milliseconds, so the fraction belongs to the
  // second printed before it.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string text = fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
  if (withMilliseconds) {
    // The remainder keeps the part within the current second: 1700000012345 ms since the epoch
    // gives ".345".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    text += fmt::format(".{:03}", ms);
  }
  return text;
}

const char* flagText(std::uint32_t flag) { return flag ? "TRUE" : "FALSE"; }

// Called only for a verdict other than Accepted; Accepted has no case of its own and would come
// out as Invalid.
Refusal refusalOf(DatagramCheck check) {
  switch (check) {
    case DatagramCheck::Unsupported: return Refusal::Unsupported;
    case DatagramCheck::StatusTooShort: return Refusal::ShortStatus;
    case DatagramCheck::BadCheckWord: return Refusal::BadCheckWord;
    default: return Refusal::Invalid;
  }
}

}  // namespace

// A budget that refills by one for each kPace elapsed, up to kBurst, and pays one per call; false
// means nothing is left. The clamp turns a clock step backwards into zero steps and keeps the sum
// small after a long pause.
bool FullStatePace::Take(platform::Clock::time_point now) {
  const auto steps = static_cast<std::uint32_t>(std::clamp<std::int64_t>((now - refilled) / kPace, 0, kBurst));
  budget = std::min(kBurst, budget + steps);
  // Below the cap the mark advances by whole steps only, so the remainder counts towards the next
  // one: with an empty budget and 2.5 paces elapsed, two are credited and half a pace stays. At
  // the cap the mark moves to now, so idle time is not saved up.
  refilled = budget == kBurst ? now : refilled + steps * kPace;
  if (budget == 0) return false;
  --budget;
  return true;
}

// The result is true on every path. A failed read shows in m_running instead, which takes what
// InitSocket returns for the replacement socket.
bool CNotifyThread::ReadDatagrams() {
  for (int n = 0; n < kMaxDatagramsPerWake && m_socket; ++n) {
    // Taken before the read, so the age given to the datagram check includes the time spent in
    // ReceiveFrom.
    const auto readAt = std::chrono::steady_clock::now();
    // Set anew in each round, because ReceiveFrom takes the buffer's capacity here and leaves the
    // number of bytes read.
    int length = static_cast<int>(m_receiveBuffer.size());
    std::uint32_t source = 0;
    if (!m_socket->ReceiveFrom(m_receiveBuffer.data(), length, source)) {
      CTRACE(2, "InitSocket()");
      m_running = InitSocket();
      return true;
    }
    if (length == 0) return true;  // nothing more waits (an empty datagram is dropped the same way)
    const auto sinceRead =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - readAt);
    // A false result ends this wake-up early and leaves further waiting datagrams unread until the
    // next one.
    if (!HandleDatagram(std::span(m_receiveBuffer.data(), static_cast<std::size_t>(length)), source, sinceRead))
      return true;
  }
  return true;
}

// Checks the datagram, then its claimed sender, then hands it to the handler for its type. False
// comes back only for a status datagram that is too short; other refusals are counted and let
// reading go on.
bool CNotifyThread::HandleDatagram(std::span<const std::byte> received, std::uint32_t source,
                                   std::chrono::milliseconds sinceRead) {
  const DatagramVerdict verdict = CheckDatagram(received, AddressText(source), sinceRead);
  if (verdict.check != DatagramCheck::Accepted) refuse(source, refusalOf(verdict.check), verdict.refusal);
  if (verdict.check == DatagramCheck::StatusTooShort) return false;
  if (verdict.check != DatagramCheck::Accepted) return true;

  const StateDatagram d = StateDatagram::fromReceived(received);
  const std::uint32_t type = d.type();
  // A unit status is exempt because its handler is given the socket's source address, not the
  // sender field.
  if (type != STATE_UNIT_STATUS && d.sender() != source) {
    // A datagram speaks only for the host that sent it; a squelch report naming another is dropped unseen.
    if (type != STATE_SQUELCH_ON && type != STATE_SQUELCH_OFF) refuse(source, Refusal::ForeignSender);
    return true;
  }
  const std::uint32_t sender = d.sender();
  // A type without a case falls to the default and is dropped without being counted as a refusal.
  switch (type) {
    case STATE_FULL:
    case STATE_FORWARDING_ON:
    case STATE_FORWARDING_OFF:
    case STATE_BUSY:
    case STATE_FREE: OnHostState(d); break;
    case STATE_STATION_DOWN:
    case STATE_STATION_UP:
    case STATE_LINE_BUSY:
    case STATE_LINE_FREE:
    case STATE_RECEIVER_ON:
    case STATE_RECEIVER_OFF: OnNameState(d); break;
    case STATE_SQUELCH_ON:
    case STATE_SQUELCH_OFF: OnSquelch(type, ReadSquelch(d)); break;
    case STATE_FREQ_CHANGED: OnFreqReport(sender, d.id4(offset::Id), d.f32(offset::Frequency)); break;
    case STATE_GATEWAY_LINE_BUSY: OnLineBusy(sender, ReadGatewayLineId(d)); break;
    case STATE_GATEWAY_LINE_FREE: OnLineFree(sender, ReadGatewayLineId(d)); break;
    case STATE_GATEWAY_LINES: OnLineStateList(d); break;
    case STATE_UNIT_STATUS: OnBsrStatus(source, ReadStatus(d)); break;
    default: break;
  }
  return true;
}

void CNotifyThread::OnNameState(const StateDatagram& d) {
  // The name tables hold only what peers of the table report, so that a peer's names leave with it.
  // Reports of this terminal itself go on to the handlers, which trace and then ignore them.
  std::lock_guard lock(m_lock);
  const std::uint32_t sender = d.sender();
  if (!isOwn(sender) && !m_peers.contains(sender)) {
    refuse(sender, Refusal::UnknownPeer);
    return;
  }
  const std::string id = d.id4(offset::Id);
  switch (d.type()) {
    case STATE_STATION_DOWN: OnStationDown(sender, id, d.u8(offset::Priority)); break;
    case STATE_STATION_UP: OnStationUp(sender, id); break;
    case STATE_LINE_BUSY: OnExtLineBusy(sender, id); break;
    case STATE_LINE_FREE: OnExtLineFree(sender, id); break;
    case STATE_RECEIVER_ON: OnReceiverOn(sender, id); break;
    case STATE_RECEIVER_OFF: OnReceiverOff(sender, id); break;
    default: break;
  }
}

// Stores the peer's new state first, then announces what changed, and only for a full state goes
// on to compare the name lists with the tables. The whole sequence runs under one lock, so no
// query sees the record without its names.
void CNotifyThread::OnHostState(const StateDatagram& d) {
  std::lock_guard lock(m_lock);
  const std::uint32_t address = d.sender();
  // Only an address that would make the table grow has to find a place; a peer already in it is
  // updated even when the table is full.
  if (m_peers.size() >= kMaxPeers && !m_peers.contains(address) && !makeRoomForKnownPeer(address)) {
    refuse(address, Refusal::PeerTableFull);
    return;
  }
  PEER_RECORD fields;
  fields.address = address;
  fields.upTime = d.u32(offset::UpTime);
  fields.living = d.u32(offset::Living);
  fields.busy = d.u32(offset::Busy);
  fields.lastHeard = m_env.clock->now();
  fields.forwarding = d.u32(offset::Forwarding);
  fields.forwardTarget = d.address(offset::ForwardTarget);

  const auto known = m_peers.find(address);
  // Busy values are compared as true or false, so 1 followed by 2 is no change. A peer not yet in
  // the table never counts as changed; it is announced as added below.
  const bool busyChanged = known != m_peers.end() && (known->second.busy != 0) != (fields.busy != 0);
  // A change the link thread's queue has no room for is left to the peer's next state.
  const bool busyHeldBack = busyChanged && !hasRoomForChange(address, {&m_linkQueue});
  // Keeping the old value leaves the change to be found again: with 0 stored and 1 reported while
  // the queue is full, 0 stays, and the next state reporting 1 is again a change.
  if (busyHeldBack) fields.busy = known->second.busy;
  // The record is replaced as a whole below, so the pace must be carried over from the old one or
  // each datagram would start with a full burst. A new peer starts with that full burst.
  fields.lists = known != m_peers.end() ? known->second.lists : FullStatePace{FullStatePace::kBurst, fields.lastHeard};
  // The budget is spent before the record is stored, so that the table keeps the reduced value.
  // Datagrams other than a full state do not touch it.
  const bool listsDue = d.type() == STATE_FULL && fields.lists.Take(fields.lastHeard);
  const auto [it, added] = m_peers.insert_or_assign(address, fields);
  if (added) {
    CTRACE(5, "Adding host({}) to Notify Map", AddressText(address));
    postHostState(m_linkQueue, foundation::HOST_STATE_UPDATE, 1, address, Backlog::Unbounded);
    postHostState(m_dialogQueue, foundation::HOST_STATE_UPDATE, 1, address, Backlog::Unbounded);
    announceBusy(fields, Backlog::Unbounded);
  }
  // A change is announced whatever the datagram (the periodic state brings one whose busy or free datagram
  // got lost); a busy or free datagram that changes nothing is announced again while there is room.
  if (busyChanged && !busyHeldBack)
    announceBusy(fields, Backlog::Unbounded);
  else if (!busyHeldBack && (d.type() == STATE_BUSY || d.type() == STATE_FREE))
    announceBusy(fields, Backlog::Bounded);

  // Only a full state has lists; the other host states carry none, whatever their bytes say.
  if (d.type() != STATE_FULL) return;
  // Only the lists are skipped here; the host state and any busy change are already stored and
  // announced.
  if (!listsDue) {
    refuse(address, Refusal::Throttled);
    return;
  }
  // Announce what the lists add, and release what they no longer name.
  const FullStateLists lists = ReadFullStateLists(d);
  // Releasing comes before adding, since each name given up lowers the peer's count in
  // hasRoomForName and so makes place for a new one.
  releaseUnlisted(address, d, lists);
  // Names already held are passed over, so a full state repeated without changes posts no line or
  // station events.
  for (const std::string& line : lists.busyLines)
    if (!m_busyLines.Contains(address, line)) OnExtLineBusy(address, line);
  for (const auto& [station, priority] : lists.taken)
    if (!m_takenStations.Contains(address, station)) OnStationDown(address, station, priority);
  // With a station table, the entries go to UpdateStationTable alone; without one, they are read
  // as receiver and frequency reports of this peer.
  for (const StationEntry& e : lists.stations) {
    if (lists.stationTable) {
      UpdateStationTable(e.id, e.state, e.flags);
      continue;
    }
    const bool receiverOn = (e.flags & kStationReceiverOn) != 0;
    if (receiverOn && !m_receivers.Contains(address, e.id)) OnReceiverOn(address, e.id);
    if (!receiverOn && m_receivers.Contains(address, e.id)) OnReceiverOff(address, e.id);
    // Only what changed since the peer's last state is compared with the stored frequency and passed on.
    if (e.frequency == 0 || isOwn(address) || !configured().stations.contains(e.id)) continue;
    // A missing entry is created as 0, and zero reports were skipped above, so a first report
    // always differs. Because the value is remembered, a peer that goes on repeating 118.1 cannot
    // undo a later local change to 121.5.
    float& last = m_peerFrequencies[address][e.id];
    if (last == e.frequency) continue;
    last = e.frequency;
    if (e.frequency != m_stations.Radiostation_GetFreq(e.id)) offerFrequency(address, e.id, e.frequency);
  }
}

// The frequency is remembered as the peer's latest, so a following full state with the same value
// does not offer it a second time.
void CNotifyThread::OnFreqReport(std::uint32_t address, const std::string& station, float frequency) {
  std::lock_guard lock(m_lock);
  if (isOwn(address) || !isAdmittedStationReport(address, station)) return;
  m_peerFrequencies[address][station] = frequency;
  offerFrequency(address, station, frequency);
}

void CNotifyThread::OnSquelch(std::uint32_t type, const SQUELCH_STATE_MSG& record) {
  std::lock_guard lock(m_lock);
  if (!isAdmittedStationReport(record.hostAddress, std::string(foundation::fieldText(record.szStationId)))) return;
  // HandleDatagram passes only the two squelch types, so whatever is not "on" here is "off".
  postEvent(m_linkQueue, type == STATE_SQUELCH_ON ? foundation::SQUELCH_ON : foundation::SQUELCH_OFF, sizeof record,
            &record);
}

bool CNotifyThread::isAdmittedStationReport(std::uint32_t address, const std::string& station) {
  // A report of this kind changes the stored settings or a station's reception: a stranger's, or one
  // naming a station this terminal does not have, would only add keys and work.
  if (!m_peers.contains(address)) {
    refuse(address, Refusal::UnknownPeer);
    return false;
  }
  if (!configured().stations.contains(station)) {
    refuse(address, Refusal::UnknownStation);
    return false;
  }
  return true;
}

void CNotifyThread::offerFrequency(std::uint32_t address, const std::string& station, float frequency) {
  // Written as a negation so that NaN is rejected along with zero and negative values.
  if (!(frequency > 0)) return;
  // The pace object is also told whether the link queue has room. A change that is not due at once
  // is not posted here; FlushFrequencies collects due changes later. A replaced one is counted
  // against the peer now reporting.
  const auto offered = m_frequencyPace.Offer(m_env.clock->now(), {station, frequency, address},
                                             m_linkQueue.Count() < kMaxBacklog);
  if (offered.replaced) refuse(address, Refusal::Throttled);
  if (offered.due) OnFreqChanged(offered.due->from, offered.due->station, offered.due->frequency);
}

void CNotifyThread::FlushFrequencies() {
  std::lock_guard lock(m_lock);
  const std::size_t queued = m_linkQueue.Count();
  // Events posted as Unbounded can push the queue past the bound, and the unsigned subtraction
  // below would then wrap to a huge limit.
  if (queued >= kMaxBacklog) return;
  for (const auto& change : m_frequencyPace.TakeDue(m_env.clock->now(), kMaxBacklog - queued))
    OnFreqChanged(change.from, change.station, change.frequency);
}

std::size_t CNotifyThread::PeerCount() const {
  std::lock_guard lock(m_lock);
  return m_peers.size();
}

// Sums the entries of all hosts, so a station that is both taken and received by one host counts
// twice.
std::size_t CNotifyThread::NameCount() const {
  std::lock_guard lock(m_lock);
  return m_takenStations.Size() + m_busyLines.Size() + m_receivers.Size();
}

// The bound grows with the configuration: 20 stations and 5 lines give kMinNameRoom plus 25 times
// kNameRoomPerConfigured.
std::size_t CNotifyThread::NameBound() {
  const ConfiguredView& view = configured();
  return kMinNameRoom + kNameRoomPerConfigured * (view.stations.size() + view.lines.size());
}

void CNotifyThread::releaseUnlisted(std::uint32_t address, const StateDatagram& d, const FullStateLists& lists) {
  // A full state names everything its sender holds, unless a list is full and may have been cut. What is
  // still held here for the sender beyond its lists was released by a datagram that never arrived.
  if (isOwn(address)) return;
  if (d.u8(offset::LineCount) < kMaxListed) {
    // The handler removes names from the very table being listed, so GetNamesOfHost has to return
    // a separate list. With A and B held and only B listed, A is freed; if the queues have no room
    // it stays held, and the next full state tries again.
    for (const std::string& line : m_busyLines.GetNamesOfHost(address))
      if (std::find(lists.busyLines.begin(), lists.busyLines.end(), line) == lists.busyLines.end())
        OnExtLineFree(address, line);
  }
  if (d.u8(offset::TakenCount) < kMaxListed) {
    // Only the station name is compared; a differing priority does not release the station.
    for (const std::string& station : m_takenStations.GetNamesOfHost(address))
      if (std::none_of(lists.taken.begin(), lists.taken.end(), [&](const auto& t) { return t.first == station; }))
        OnStationUp(address, station);
  }
}

void CNotifyThread::OnHostBusy(std::uint32_t address, std::uint32_t living, Backlog backlog) {
  const std::string text = AddressText(address);
  info("Host({}) BUSY\n", text);
  CTRACE(5, "Host({}) BUSY", text);
  postHostState(m_linkQueue, foundation::TERMINAL_BUSY, living, address, backlog);
}

void CNotifyThread::OnHostFree(std::uint32_t address, std::uint32_t living, Backlog backlog) {
  const std::string text = AddressText(address);
  info("Host({}) FREE\n", text);
  CTRACE(5, "Host({}) FREE", text);
  postHostState(m_linkQueue, foundation::TERMINAL_FREE, living, address, backlog);
}

// Callers pass Unbounded for a change the table already holds, which must not be lost, and Bounded
// for a repetition that may be.
void CNotifyThread::announceBusy(const PEER_RECORD& peer, Backlog backlog) {
  if (peer.busy)
    OnHostBusy(peer.address, peer.living, backlog);
  else
    OnHostFree(peer.address, peer.living, backlog);
}

// The name handlers change a table only when the queues their events go to have room, so that the link
// thread and the window are told of each change the table holds; they post those events past the bound.
// A name beyond the tables' bounds is counted in the refusal summary, not traced one by one.

void CNotifyThread::OnStationDown(std::uint32_t address, const std::string& station, std::uint8_t priority) {
  // A report of this terminal itself skips both checks, since it is only traced and neither stores
  // a name nor posts an event. For others the name check comes first and counts its own refusal.
  if (!isOwn(address) && (!hasRoomForName(m_takenStations, address, station) ||
                          !hasRoomForChange(address, {&m_dialogQueue, &m_linkQueue})))
    return;
  const std::string text = AddressText(address);
  info("Host({}): switch on station {} DOWN ({})\n", text, station, timeOfDay(true));
  CTRACE(5, "Host({}): switch on station{}DOWN {}", text, station, timeOfDay(false));
  if (isOwn(address)) return;
  if (priority != 0) m_priorityList.AddUnique(station);
  m_takenStations.Add(address, station);
  postNameState(m_dialogQueue, foundation::RADIOSTATION_DOWN_ON_HOST, station, 0, priority, Backlog::Unbounded);
  postNameState(m_linkQueue, foundation::RADIOSTATION_DOWN, station, 0, priority, Backlog::Unbounded);
}

void CNotifyThread::OnStationUp(std::uint32_t address, const std::string& station) {
  // Without room the station stays in the table as taken, so table and event queues still agree
  // and a later report or full state can release it.
  if (!isOwn(address) && !hasRoomForChange(address, {&m_linkQueue, &m_dialogQueue})) return;
  const std::string text = AddressText(address);
  info("Host({}): switch on station {} UP\n", text, station);
  CTRACE(5, "Host({}): switch on station{}UP", text, station);
  if (isOwn(address)) return;
  m_priorityList.RemoveAll(station);
  m_takenStations.Remove(address, station);
  postNameState(m_linkQueue, foundation::RADIOSTATION_UP, station, 0, 0, Backlog::Unbounded);
  postNameState(m_dialogQueue, foundation::RADIOSTATION_UP, station, 0, 0, Backlog::Unbounded);
}

// A busy datagram for a line already held passes the name check and is announced again; only the
// full state path filters such repeats.
void CNotifyThread::OnExtLineBusy(std::uint32_t address, const std::string& line) {
  if (!isOwn(address) &&
      (!hasRoomForName(m_busyLines, address, line) || !hasRoomForChange(address, {&m_dialogQueue, &m_linkQueue})))
    return;
  const std::string text = AddressText(address);
  info("External line {} on host({}) BUSY\n", line, text);
  CTRACE(5, "External line {} on host({}) BUSY", line, text);
  if (isOwn(address)) return;
  m_busyLines.Add(address, line);
  postNameState(m_dialogQueue, foundation::EXTERNAL_LINE_BUSY_ON_HOST, line, 0, 0, Backlog::Unbounded);
  postNameState(m_linkQueue, foundation::EXTERNAL_LINE_BUSY_HOST, line, 0, 0, Backlog::Unbounded);
}

void CNotifyThread::OnExtLineFree(std::uint32_t address, const std::string& line) {
  if (!isOwn(address) && !hasRoomForChange(address, {&m_dialogQueue, &m_linkQueue})) return;
  const std::string text = AddressText(address);
  info("External line {} on host({}) FREE\n", line, text);
  CTRACE(5, "External line {} on host({}) FREE", line, text);
  if (isOwn(address)) return;
  m_busyLines.Remove(address, line);
  postNameState(m_dialogQueue, foundation::EXTERNAL_LINE_FREE_ON_HOST, line, 0, 0, Backlog::Unbounded);
  postNameState(m_linkQueue, foundation::EXTERNAL_LINE_FREE_HOST, line, 0, 0, Backlog::Unbounded);
}

// This terminal's own receivers are ignored before any trace, unlike its station and line reports.
void CNotifyThread::OnReceiverOn(std::uint32_t address, const std::string& station) {
  if (isOwn(address) || !hasRoomForName(m_receivers, address, station) ||
      !hasRoomForChange(address, {&m_dialogQueue}))
    return;
  const std::string text = AddressText(address);
  info("Radio Receiver {} on host({}) ON\n", station, text);
  CTRACE(5, "Radio Receiver {} on host({}) ON", station, text);
  m_receivers.Add(address, station);
  // Asked only after the table holds the change, so that the answer can reflect it. The same order
  // applies when a receiver goes off.
  if (!IsRadioReceiverIdle(station))
    postNameState(m_dialogQueue, foundation::RADIO_RECEIVER_ON_HOST, station, 0, 0, Backlog::Unbounded);
}

void CNotifyThread::OnReceiverOff(std::uint32_t address, const std::string& station) {
  if (isOwn(address) || !hasRoomForChange(address, {&m_dialogQueue})) return;
  const std::string text = AddressText(address);
  info("Radio Receiver {} on host({}) OFF\n", station, text);
  CTRACE(5, "Radio Receiver {} on host({}) OFF", station, text);
  m_receivers.Remove(address, station);
  if (IsRadioReceiverIdle(station))
    postNameState(m_dialogQueue, foundation::RADIO_RECEIVER_OFF_HOST, station, 0, 0, Backlog::Unbounded);
}

void CNotifyThread::OnFreqChanged(std::uint32_t address, const std::string& station, float frequency) {
  if (isOwn(address) || !(frequency > 0)) return;
  const std::string text = AddressText(address);
  // The text is rounded to three decimals, so 118.1 becomes "118.100"; the exact value travels in
  // the result field.
  const std::string frequencyText = fmt::format("{:.3f}", frequency);
  info("Radiostation {} on host({}) CHANGE FREQ: {}\n", station, text, frequencyText);
  CTRACE(5, "Radiostation {} on host({}) CHANGE FREQ: {}", station, text, frequencyText);
  foundation::RADIOSTATION_REQUEST_MSG record{};
  foundation::copyText(record.szStationId, station);
  foundation::copyText(record.szText, frequencyText);
  // The float's bits are carried in an integer field, not its rounded value: 1.0 is stored as
  // 1065353216. A reader must cast the bits back.
  record.result = std::bit_cast<std::int32_t>(frequency);
  record.kind = 2;
  foundation::GetTimeStamp(&record.stamp);
  postEvent(m_linkQueue, foundation::RADIOSTATION_FREQ_CHANGED_HOST, sizeof record, &record);
}

// A name already held needs no new room. The limit per peer binds configured names too, while the
// overall bound applies only to names outside the configuration, so strangers' names cannot crowd
// out configured ones.
bool CNotifyThread::hasRoomForName(const CHostNameMap& index, std::uint32_t address, const std::string& name) {
  if (index.Contains(address, name)) return true;
  if (index.CountOfHost(address) >= kMaxNamesPerPeer) {
    refuse(address, Refusal::NameTableFull);
    return false;
  }
  const ConfiguredView& view = configured();
  // The table is recognised by its address, so callers must pass the member itself and not a copy.
  // Every table other than m_busyLines is taken to hold stations.
  const bool configuredName = &index == &m_busyLines ? view.lines.contains(name) : view.stations.contains(name);
  if (!configuredName && NameCount() >= NameBound()) {
    refuse(address, Refusal::NameTablesFull);
    return false;
  }
  return true;
}

bool CNotifyThread::hasRoomForChange(std::uint32_t address, std::initializer_list<foundation::Queue*> queues) {
  // An address outside the table always passes. releasePeer relies on this: its peer is already
  // erased, so the closing events go out even when the queues are full.
  if (!m_peers.contains(address)) return true;
  bool room = true;
  // hasRoom stands first so that it is called for each queue, even after one was found full.
  for (foundation::Queue* queue : queues) room = hasRoom(*queue) && room;
  return room;
}

void CNotifyThread::refuse(std::uint32_t source, Refusal reason, std::string_view line) {
  // Several callers already hold this lock, among them OnHostState and offerFrequency, so m_lock
  // must allow its holder to take it again.
  std::lock_guard lock(m_lock);
  m_refusals.Count(m_env.clock->now(), source, reason, line);
}

std::uint64_t CNotifyThread::RefusedCount() const {
  std::lock_guard lock(m_lock);
  return m_refusals.Total();
}

void CNotifyThread::ReportRefusals() {
  const auto now = m_env.clock->now();
  const std::uint64_t link = m_droppedLink.load();
  const std::uint64_t window = m_droppedWindow.load();
  std::lock_guard lock(m_lock);
  // Only the growth since the last call is passed on: a total of 12 with 10 already counted adds
  // 2. The loaded values are kept, not read again, so drops that happen meanwhile fall into the
  // next call.
  m_refusals.CountDropped(now, link - m_countedLink, window - m_countedWindow);
  m_countedLink = link;
  m_countedWindow = window;
  m_refusals.Report(now);
}

// The station settings are read on first use and again once kSilenceTimeout has passed, so a
// change in them can take that long to show here. The reference is to the one cached object, which
// a later call may refill.
const CNotifyThread::ConfiguredView& CNotifyThread::configured() {
  const auto now = m_env.clock->now();
  if (!m_configuredRead || now - *m_configuredRead >= kSilenceTimeout) {
    m_configured = {};
    for (const std::string& station : m_stations.Radiostation_GetAllowed()) {
      m_configured.stations.insert(station);
      m_configured.stationHosts.insert(m_stations.Radiostation_GetIp(station));
    }
    for (const std::string& line : m_stations.ExternalLine_GetAllowed()) m_configured.lines.insert(line);
    m_configuredRead = now;
  }
  return m_configured;
}

// Gives a full table's place to a known terminal by removing the unknown peer silent the longest.
// With unknown peers last heard at 4 s and 10 s and a known one at 1 s, the one at 4 s goes. A
// stranger gets no place, and known peers are never removed for another.
bool CNotifyThread::makeRoomForKnownPeer(std::uint32_t address) {
  const std::set<std::uint32_t>& hosts = configured().stationHosts;
  const auto known = [&](std::uint32_t peer) {
    return isOwn(peer) || hosts.contains(peer) || (m_env.isButtonAddress && m_env.isButtonAddress(peer));
  };
  if (!known(address)) return false;
  auto oldest = m_peers.end();
  for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
    if ((oldest == m_peers.end() || it->second.lastHeard < oldest->second.lastHeard) && !known(it->first)) oldest = it;
  if (oldest == m_peers.end()) return false;
  // Copied because erasing destroys the record, and erased before the release so that the handlers
  // no longer see it as a peer.
  const PEER_RECORD peer = oldest->second;
  CTRACE(2, "Peer table full: host({}) gives its place to the known terminal {}", AddressText(peer.address),
         AddressText(address));
  m_peers.erase(oldest);
  releasePeer(peer);
  return true;
}

void CNotifyThread::CheckSilentHosts() {
  const auto now = m_env.clock->now();
  std::lock_guard lock(m_lock);
  for (auto it = m_peers.begin(); it != m_peers.end();) {
    // A peer silent for exactly the time-out is still kept.
    if (now - it->second.lastHeard <= kSilenceTimeout) {
      ++it;
      continue;
    }
    const PEER_RECORD peer = it->second;
    it = m_peers.erase(it);
    releasePeer(peer);
  }
}

// The peer must already be out of m_peers when this runs; otherwise a full queue would make the
// name handlers return without posting.
void CNotifyThread::releasePeer(const PEER_RECORD& peer) {
  const std::uint32_t address = peer.address;
  postHostState(m_linkQueue, foundation::HOST_LOST, 0, address, Backlog::Unbounded);
  m_peerFrequencies.erase(address);
  // This terminal's own entries are what it announces: its own silence (sends failing) must not lose them.
  if (!isOwn(address)) {
    // RemoveHost has already emptied the peer's entries, so the handlers' own removal finds
    // nothing more and they serve to post the events.
    for (const std::string& station : m_takenStations.RemoveHost(address)) OnStationUp(address, station);
    for (const std::string& line : m_busyLines.RemoveHost(address)) OnExtLineFree(address, line);
    for (const std::string& station : m_receivers.RemoveHost(address)) OnReceiverOff(address, station);
  }
  // Applies to stations whose configured address is the lost host, whether or not the host had
  // reported them.
  for (auto& [station, entry] : m_stationStates) {
    if (m_stations.Radiostation_GetIp(station) != address) continue;
    entry = {7, 0};
    ReportRadiostationState(station, 7);
  }
  const auto gateways = m_stations.ExternalLine_GetGGSGatewayIp();
  // Line entries are not told apart by gateway: the loss of any listed gateway sets them all.
  if (std::find(gateways.begin(), gateways.end(), AddressText(address)) != gateways.end()) {
    for (auto& [line, entry] : m_lineStates) {
      entry = {7, 0};
      ReportLineState(line, 7);
    }
  }
}

// Reports a peer's stored state again. The result is true even for an unreadable or unknown
// address, so it does not show whether anything was posted.
bool CNotifyThread::UpdateHostState(const std::string& address) {
  const auto value = ParseAddress(address);
  if (!value) return true;
  std::lock_guard lock(m_lock);
  const auto it = m_peers.find(*value);
  if (it == m_peers.end()) return true;
  const PEER_RECORD& peer = it->second;
  info("Host({}) Update STATE:\nbLiving:{} bBusy:{}\n", address, flagText(peer.living), flagText(peer.busy));
  CTRACE(5, "Host({}) Update STATE: bLiving:{}bBusy:{}", address, flagText(peer.living), flagText(peer.busy));
  postHostState(m_linkQueue, foundation::HOST_STATE_UPDATE, peer.living, peer.address);
  announceBusy(peer, Backlog::Bounded);
  return true;
}

// Empties the tables without posting events, unlike releasePeer, so neither the link thread nor
// the window hears of the removed peers from here.
void CNotifyThread::ClearPeers() {
  std::lock_guard lock(m_lock);
  m_peers.clear();
  m_peerFrequencies.clear();
  m_frequencyPace.Clear();
  m_takenStations.Clear();
  m_busyLines.Clear();
  m_receivers.Clear();
  m_stationStates.clear();
  m_lineStates.clear();
  m_unitStates.clear();
}

bool CNotifyThread::IsHostBusy(const std::string& address) {
  const auto value = ParseAddress(address);
  if (!value) return false;
  std::lock_guard lock(m_lock);
  const auto it = m_peers.find(*value);
  return it != m_peers.end() && it->second.busy != 0;
}

// Zero stands for both an unknown peer and one that is not forwarding, and it ends the walk in
// IsForwardingAllowed.
std::uint32_t CNotifyThread::GetForwardTarget(std::uint32_t address) {
  std::lock_guard lock(m_lock);
  const auto it = m_peers.find(address);
  return it != m_peers.end() && it->second.forwarding ? it->second.forwardTarget : 0;
}

// False when following the forward targets from this address leads back to this terminal, or when
// the address is zero or unreadable.
bool CNotifyThread::IsForwardingAllowed(const std::string& address) {
  const auto start = ParseAddress(address);
  if (!start || *start == 0) return false;
  const std::uint32_t own = m_env.ownAddress();
  // Held over the whole walk so that no target changes between two steps; GetForwardTarget takes
  // it again inside.
  std::lock_guard lock(m_lock);
  // Follow the targets; a chain that loops among other peers ends at the first address seen twice.
  std::set<std::uint32_t> seen;
  // If A forwards to B and B to this terminal, the second step returns false. If B forwards back
  // to A, the walk sees B, A and B again, stops there and allows it.
  for (std::uint32_t target = GetForwardTarget(*start); target != 0; target = GetForwardTarget(target)) {
    if (target == own) return false;
    if (!seen.insert(target).second) break;
  }
  return true;
}

}  // namespace notify
