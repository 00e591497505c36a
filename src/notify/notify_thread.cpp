// The notify thread's life, its main loop, its commands and the datagrams it sends.
#include "notify/notify_thread.h"

#include "notify/address_text.h"
#include "notify/net_sock.h"

#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"

#include "platform/config_store.h"
#include "platform/text_encoding.h"
#include "platform/trace.h"

#include <poll.h>

#include <bit>
#include <cerrno>

namespace notify {

namespace {

constexpr int kSocketBufferSize = 0xB800;
constexpr std::size_t kReceiveBufferSize = 128 * kDatagramSize;
// The loop waits this long on the socket and then on the thread's messages: at most kWaitSlice a round.
constexpr int kSocketWaitMs = 5;
constexpr std::chrono::milliseconds kMessageWait{5};

/// The text of a command record: its bytes up to the first zero, never past its size.
std::string recordText(const foundation::LINK_MSG& msg) {
  // Commands without text arrive with no data or size 0, and both give an empty string instead of
  // reading through a null pointer.
  if (!msg.data || msg.size == 0) return {};
  const char* text = reinterpret_cast<const char*>(msg.data.get());
  return std::string(platform::fixedFieldText(text, msg.size));
}

}  // namespace

std::unique_ptr<BroadcastPort> OpenStateSocket() {
  const std::string text = platform::settingsStore().getString(kBroadcastSection, kBroadcastAddressKey,
                                                               kDefaultBroadcastAddress);
  const auto broadcastAddress = ParseAddress(text);
  if (!broadcastAddress) {
    CTRACE(1, "{} \"{}\" is not an IPv4 address; no state exchange", kBroadcastAddressKey, text);
    return nullptr;
  }
  auto socket = std::make_unique<CBroadcastSock>(*broadcastAddress);
  // The port is bound before the buffers are sized, and a failure of either step gives up the
  // socket. The caller gets nullptr, which InitSocket turns into false.
  if (!socket->Connect("0.0.0.0", kStatePort) || !socket->SetBufferSizes(kSocketBufferSize, kSocketBufferSize)) {
    CTRACE(1, "The state exchange socket cannot be bound to port {}", kStatePort);
    return nullptr;
  }
  return socket;
}

CNotifyThread::CNotifyThread(LinkQueries& link, StationDirectory& stations, foundation::Queue& ownQueue,
                             foundation::Queue& linkQueue, foundation::Queue& dialogQueue, int,
                             NotifyEnvironment environment)
    : CMyThread("NotifyThread"),
      m_link(link),
      m_stations(stations),
      m_ownQueue(ownQueue),
      m_linkQueue(linkQueue),
      m_dialogQueue(dialogQueue),
      m_env(std::move(environment)),
      m_receiveBuffer(kReceiveBufferSize) {
  // Fills in whatever the caller left empty. This has to come before InitSocket below, which calls
  // m_env.openSocket: calling an empty std::function throws.
  if (!m_env.clock) m_env.clock = &platform::steadyClock();
  if (!m_env.ownAddress) m_env.ownAddress = [] { return foundation::GetHostIpAddress(); };
  if (!m_env.openSocket) m_env.openSocket = OpenStateSocket;
  // From here on the own queue is tied to this thread's id and to the message code that
  // ProcessCommands looks for when it takes a record.
  m_ownQueue.SetTarget(GetThreadId(), nullptr, foundation::QUEUE_WAKE_NOTIFY);
  m_running = InitSocket();
}

CNotifyThread::~CNotifyThread() {
  // The thread is stopped before the socket goes, because Main and the sends use m_socket without
  // a lock.
  Stop();
  m_socket.reset();
  ClearPeers();
}

bool CNotifyThread::InitSocket() {
  // The old socket is destroyed before the new one is opened, so that it no longer holds the port
  // when the new one binds it.
  m_socket.reset();
  m_socket = m_env.openSocket();
  return m_socket && !m_socket->IsInvalid();
}

bool CNotifyThread::InitInstance() {
  CTRACE(5, "NotifyThread ID::0x{:08X}", GetThreadId());
  return CMyThread::InitInstance();
}

int CNotifyThread::Main() {
  if (InitInstance()) {
    // The body runs once before m_running is tested, so a thread whose constructor got no socket
    // makes another attempt here before it ends.
    do {
      const int fd = m_socket ? m_socket->GetEventHandle() : -1;
      if (fd < 0) {
        // A socket closed by a failed send or receive is made anew here.
        m_running = InitSocket();
      } else {
        pollfd pfd{fd, POLLIN, 0};
        // An interrupted poll returns -1 with EINTR and leaves revents at 0. It is not treated as
        // a socket failure: the round goes on to the waiting frequencies and commands.
        const int ready = ::poll(&pfd, 1, kSocketWaitMs);
        if ((ready < 0 && errno != EINTR) || (pfd.revents & POLLNVAL)) {
          // The result goes to m_running, so a failed attempt ends the loop at its bottom test. A
          // successful one goes on with the new descriptor in the next round.
          m_running = InitSocket();
        } else {
          if (pfd.revents & (POLLIN | POLLERR)) ReadDatagrams();
          FlushFrequencies();
          // When poll found something, the messages are checked without waiting, so that a busy
          // socket is read again at once. A quiet round waits 5 ms here after 5 ms in poll, 10 ms
          // in all.
          if (WaitForMessages(ready > 0 ? std::chrono::milliseconds(0) : kMessageWait)) ProcessCommands();
        }
      }
      // Runs in every round, also in one spent on remaking the socket, so peers time out even
      // while nothing can be received.
      CheckSilentHosts();
      ReportRefusals();
    } while (m_running && !IsStopRequested());
  }
  return ExitInstance();
}

void CNotifyThread::ProcessCommands() {
  // Commands wait while the socket is closed: they run once it has been made anew.
  while (m_running && m_socket && !m_socket->IsInvalid()) {
    // Messages are taken until none is left. The loop condition is tested again before each one,
    // so a command whose send leaves the socket closed keeps the rest waiting.
    const auto message = TakeThreadMessage();
    if (!message) return;
    // Clearing m_running ends this loop and then the one in Main; messages behind the quit message
    // are not taken.
    if (message->message == platform::kQuitMessage) {
      m_running = false;
    } else if (message->message == foundation::QUEUE_WAKE_NOTIFY) {
      foundation::LINK_MSG record;
      // The message is just a signal, and the command itself is the record in the own queue. One
      // record is taken per message, and a wake-up that finds the queue empty does nothing.
      if (m_ownQueue.Get(record)) foundation::RunGuarded(foundation::kNotifyLines, record, [&] { RunCommand(record); });
    }
  }
}

void CNotifyThread::RunCommand(const foundation::LINK_MSG& msg) {
  using namespace foundation;
  // The results of the sends are dropped here. A lost change is made good by the next full state,
  // which is built from the members and indexes that these sends update.
  switch (msg.code) {
    case NOTIFY_SEND_STATE: SendFullState(); break;
    case TERMINAL_BUSY: SendBusy(); break;
    case TERMINAL_FREE: SendFree(); break;
    case NOTIFY_CLEAR_PEERS: ClearPeers(); break;
    case RADIOSTATION_DOWN: SendStationDown(recordText(msg)); break;
    case RADIOSTATION_UP: SendStationUp(recordText(msg)); break;
    case NOTIFY_UPDATE_HOST_STATE: UpdateHostState(recordText(msg)); break;
    case NOTIFY_STATE_6: SendForwardingOn(recordText(msg)); break;
    case NOTIFY_STATE_7: SendForwardingOff(); break;
    case NOTIFY_EXT_LINE_BUSY: SendExtLineBusy(recordText(msg)); break;
    case NOTIFY_EXT_LINE_FREE: SendExtLineFree(recordText(msg)); break;
    case NOTIFY_RECEIVER_ON: SendReceiver(true, recordText(msg)); break;
    case NOTIFY_RECEIVER_OFF: SendReceiver(false, recordText(msg)); break;
    case NOTIFY_SQUELCH_ON:
    // Both codes carry the same record, and the code alone decides between on and off. A record
    // that does not yield the expected type is traced and dropped before any field is read.
    case NOTIFY_SQUELCH_OFF:
      if (const auto* record = msg.as<RADIO_RECEIVE_MSG>())
        SendSquelch(msg.code == NOTIFY_SQUELCH_ON, *record);
      else
        CTRACE(2, "Notify command 0x{:04X} dropped: {} bytes, {} expected", msg.code, msg.size, sizeof(RADIO_RECEIVE_MSG));
      break;
    case NOTIFY_FREQ_CHANGED:
      if (const auto* request = msg.as<RADIOSTATION_REQUEST_MSG>())
        SendFreqChanged(*request);
      else
        CTRACE(2, "Notify command 0x{:04X} dropped: {} bytes, {} expected", msg.code, msg.size,
               sizeof(RADIOSTATION_REQUEST_MSG));
      break;
    default: break;
  }
}

// Time, address and up time are read anew for each datagram built. A datagram that is sent twice
// keeps its first header, because the header is already part of its bytes.
Header CNotifyThread::makeHeader() {
  foundation::TIME_STAMP now{};
  foundation::GetTimeStamp(&now);
  return {now.timeStamp, m_env.ownAddress(), m_link.GetUpTime()};
}

bool CNotifyThread::sendOnce(const StateDatagram& d) {
  // Having no usable socket counts as a failed send, so broadcast handles a socket closed earlier
  // in the same way as one that fails now.
  return m_socket && !m_socket->IsInvalid() &&
         m_socket->SendBroadcast(d.bytes().data(), static_cast<int>(d.bytes().size()));
}

bool CNotifyThread::broadcast(const StateDatagram& d) {
  if (sendOnce(d)) return true;
  // A failed send has closed the socket: make it anew at once and send again, so that the change is not
  // lost and the sends after it do not go out on the closed socket.
  CTRACE(2, "State datagram of type {} not sent; the socket is made anew and the datagram sent again", d.type());
  // The result is not written to m_running. If this attempt fails, sendOnce below fails as well,
  // and Main finds no descriptor in its next round and tries again itself.
  InitSocket();
  if (sendOnce(d)) return true;
  CTRACE(2, "State datagram of type {} lost; peers learn the state from the next full state", d.type());
  return false;
}

void CNotifyThread::postInfo(const std::string& text) { postText(m_dialogQueue, foundation::INFO_MESSAGE, text); }

// Gathers this terminal's whole state from its indexes, the link thread and the station directory.
// The single-change sends update the same members, so a change whose own datagram was lost still
// goes out here.
bool CNotifyThread::SendFullState() {
  const std::uint32_t own = m_env.ownAddress();
  FullStateLists lists;
  lists.busyLines = m_busyLines.GetNamesOfHost(own);
  for (const std::string& station : m_takenStations.GetNamesOfHost(own)) {
    // Stations beyond kMaxListed are left off the list; the datagram is still sent.
    if (lists.taken.size() == kMaxListed) break;
    lists.taken.emplace_back(station, static_cast<std::uint8_t>(m_stations.Radiostation_GetPriority(station)));
  }
  for (const std::string& station : m_stations.Radiostation_GetAllowed()) {
    if (lists.stations.size() == kMaxListed) break;
    StationEntry e;
    // An empty id still adds a default entry, so the later stations keep their places: "A", "",
    // "B" gives three entries with B third.
    if (!station.empty()) {
      e.id = station;
      e.state = static_cast<std::uint8_t>(m_link.GetRadiostationState(station));
      e.flags = static_cast<std::uint8_t>(m_link.GetRadiostationFlags(station));
      e.frequency = m_stations.Radiostation_GetFreq(station);
    }
    lists.stations.push_back(std::move(e));
  }
  // A forwarding target that is not an IPv4 address is sent as 0, while the forwarding flag goes
  // out unchanged.
  const std::uint32_t target = ParseAddress(m_forwardTarget).value_or(0);
  return broadcast(MakeFullState(makeHeader(), m_busy, m_forwarding, target, lists));
}

bool CNotifyThread::SendBusy() {
  CTRACE(5, "Local terminal send BUSY");
  m_linkQueue.Post(foundation::LOCAL_BUSY_SENT);
  const bool sent = broadcast(MakeBusyState(makeHeader(), STATE_BUSY, true));
  // Set whatever the broadcast returned: the terminal is busy even if the datagram was lost, and
  // the next full state then says so.
  m_busy = true;
  return sent;
}

bool CNotifyThread::SendFree() {
  CTRACE(5, "Local terminal send FREE");
  m_linkQueue.Post(foundation::LOCAL_FREE_SENT);
  const bool sent = broadcast(MakeBusyState(makeHeader(), STATE_FREE, false));
  m_busy = false;
  return sent;
}

bool CNotifyThread::StartStationHold(const std::string& station) {
  // emplace keeps an existing entry, so a repeated press does not restart the count: down at 0 s,
  // down again at 2 s and up at 5 s gives a hold of 5000 ms. The result is false for the repeat.
  return m_holdTimes.emplace(station, m_env.clock->now()).second;
}

bool CNotifyThread::StopStationHold(const std::string& station, platform::Clock::time_point& start,
                                    std::chrono::milliseconds& held) {
  const auto it = m_holdTimes.find(station);
  // With no hold running, `start` and `held` stay as the caller set them, so callers must look at
  // the result first.
  if (it == m_holdTimes.end()) return false;
  start = it->second;
  held = std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock->now() - start);
  // The entry is removed so that a second release finds no hold and does not count the same time
  // twice.
  m_holdTimes.erase(it);
  return true;
}

bool CNotifyThread::SendStationDown(const std::string& station) {
  // The index is updated before the broadcast, so the station appears in the next full state even
  // when this datagram is lost.
  m_takenStations.Add(m_env.ownAddress(), station);
  StartStationHold(station);
  const auto priority = static_cast<std::uint8_t>(m_stations.Radiostation_GetPriority(station));
  return broadcast(MakeStationDown(makeHeader(), station, priority));
}

bool CNotifyThread::SendStationUp(const std::string& station) {
  m_takenStations.Remove(m_env.ownAddress(), station);
  // Zeroed at the start because the record is posted even when no hold was running; its duration
  // is then 0.
  foundation::RADIO_TRANSMIT_TIME_MSG record{};
  foundation::copyText(record.szStationId, station);
  platform::Clock::time_point start;
  std::chrono::milliseconds held{};
  if (StopStationHold(station, start, held)) {
    foundation::GetTimeStamp(&record.start);
    record.duration = static_cast<std::uint32_t>(held.count());
  }
  // Posted straight to the queue, not through postEvent, so kMaxBacklog does not hold back the
  // transmit time.
  m_linkQueue.Post(foundation::RADIOSTATION_TRANSMIT_TIME, sizeof record, &record);
  return broadcast(MakeStationUp(makeHeader(), station));
}

bool CNotifyThread::SendForwardingOn(const std::string& target) {
  // Flag and target are kept for SendFullState, which parses the stored text again for each full
  // state. SendForwardingOff clears both, so no old target is announced later.
  m_forwarding = true;
  m_forwardTarget = target;
  return broadcast(MakeForwarding(makeHeader(), m_busy, true, ParseAddress(target).value_or(0)));
}

bool CNotifyThread::SendForwardingOff() {
  m_forwarding = false;
  m_forwardTarget.clear();
  return broadcast(MakeForwarding(makeHeader(), m_busy, false, 0));
}

bool CNotifyThread::SendExtLineBusy(const std::string& line) {
  m_busyLines.Add(m_env.ownAddress(), line);
  const bool sent = broadcast(MakeExtLine(makeHeader(), true, line));
  info("Send ExtLine:{} BUSY\n", line);
  CTRACE(5, "Send ExtLine:{}\t BUSY", line);
  return sent;
}

bool CNotifyThread::SendExtLineFree(const std::string& line) {
  m_busyLines.Remove(m_env.ownAddress(), line);
  const StateDatagram d = MakeExtLine(makeHeader(), false, line);
  // The same datagram goes out twice, header included, so one copy lost on the network still
  // leaves the other. The method returns the result of the second send alone.
  broadcast(d);
  const bool sent = broadcast(d);
  info("Send ExtLine:{} FREE\n", line);
  CTRACE(5, "Send ExtLine:{}\t FREE", line);
  return sent;
}

bool CNotifyThread::SendSquelch(bool on, const foundation::RADIO_RECEIVE_MSG& record) {
  // The station id is needed just for the trace; the datagram is built from the record as it came.
  const std::string station(foundation::fieldText(record.szStationId));
  CTRACE(5, "{} ({}) {} шумоподавителя на {}", m_stations.Radiostation_GetDescription(station), station,
         on ? "ВКЛ " : "ВЫКЛ", record.channelKind == 1 ? "приём" : "передачу");
  return broadcast(MakeSquelch(makeHeader(), on, record));
}

bool CNotifyThread::SendReceiver(bool on, const std::string& station) {
  const auto priority = static_cast<std::uint8_t>(m_stations.Radiostation_GetPriority(station));
  // State and flags come from the link thread's view of the station, not from m_stationStates,
  // which holds what other senders reported.
  const auto state = static_cast<std::uint8_t>(m_link.GetRadiostationState(station));
  const auto flags = static_cast<std::uint8_t>(m_link.GetRadiostationFlags(station));
  const bool sent = broadcast(
      MakeStationReport(makeHeader(), on ? STATE_RECEIVER_ON : STATE_RECEIVER_OFF, station, priority, state, flags));
  info("Send RADIO:{} RECEIVER: {}\n", station, on ? "ON" : "OFF");
  CTRACE(5, "Send RADIO:{} RECEIVER:\t {}\t", station, on ? "ON" : "OFF");
  return sent;
}

bool CNotifyThread::SendFreqChanged(const foundation::RADIOSTATION_REQUEST_MSG& request) {
  const std::string station(foundation::fieldText(request.szStationId));
  const std::string text(foundation::fieldText(request.szText));
  const auto priority = static_cast<std::uint8_t>(m_stations.Radiostation_GetPriority(station));
  const auto state = static_cast<std::uint8_t>(m_link.GetRadiostationState(station));
  const auto flags = static_cast<std::uint8_t>(m_link.GetRadiostationFlags(station));
  // request.result carries the bits of a float, so they are reinterpreted, not converted:
  // 0x3F800000 becomes 1.0, where a conversion would give 1065353216.
  const bool sent = broadcast(MakeStationReport(makeHeader(), STATE_FREQ_CHANGED, station, priority, state, flags,
                                                std::bit_cast<float>(request.result)));
  info("Send RADIO:{} FREQ CHANGED: {}\n", station, text);
  CTRACE(5, "Send RADIO:{} FREQ CHANGED: {}", station, text);
  return sent;
}

bool CNotifyThread::hasRoom(foundation::Queue& queue) {
  // With 4095 records waiting there is room for one more; at 4096 the event is refused and
  // counted.
  if (queue.Count() < kMaxBacklog) return true;
  // The queue is recognised by its address: the link queue has its own counter, and any other
  // queue counts as the window's.
  ++(&queue == &m_linkQueue ? m_droppedLink : m_droppedWindow);
  return false;
}

bool CNotifyThread::postEvent(foundation::Queue& queue, std::uint32_t code, std::uint32_t size, const void* data,
                              Backlog backlog) {
  // Unbounded skips both the test and the drop counter, which suits callers that checked the room
  // before they changed a table.
  if (backlog == Backlog::Bounded && !hasRoom(queue)) return false;
  return queue.Post(code, size, data);
}

void CNotifyThread::postHostState(foundation::Queue& queue, std::uint32_t code, std::uint32_t living,
                                  std::uint32_t address, Backlog backlog) {
  foundation::HOST_STATE_MSG record{};
  record.living = living;
  record.address = address;
  // The stamp is the time of posting, not the time at which the peer was last heard.
  foundation::GetTimeStamp(&record.stamp);
  postEvent(queue, code, sizeof record, &record, backlog);
}

void CNotifyThread::postNameState(foundation::Queue& queue, std::uint32_t code, const std::string& name,
                                  std::uint8_t state, std::uint32_t value, Backlog backlog) {
  foundation::NAME_STATE_MSG record{};
  foundation::copyText(record.szName, name);
  record.state = state;
  foundation::GetTimeStamp(&record.stamp);
  record.value = value;
  postEvent(queue, code, sizeof record, &record, backlog);
}

void CNotifyThread::postText(foundation::Queue& queue, std::uint32_t code, const std::string& text) {
  // The size includes the terminating zero, so "R1" is posted as 3 bytes and an empty text as 1.
  postEvent(queue, code, static_cast<std::uint32_t>(text.size() + 1), text.c_str());
}

}  // namespace notify
