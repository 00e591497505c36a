// notify/notify_thread.h - CNotifyThread, the worker of the terminal state exchange. It broadcasts this
// terminal's state as the link thread and the main window command, reads the datagrams of the other
// terminals, line gateways and radio interface units, keeps a table of the peers it hears (a peer silent
// for more than 4000 ms is dropped and what it held released), posts the events to the link thread and
// the main window, and answers the queries of other threads.
//
// Threads: commands, sends and handlers run on the notify thread. The queries run on the caller's thread
// and take the notify lock, which guards the peer table and the station, line and unit tables; each
// CHostNameMap has its own lock, always taken after the notify lock.
#pragma once

#include "notify/broadcast_port.h"
#include "notify/frequency_pace.h"
#include "notify/host_name_map.h"
#include "notify/link_queries.h"
#include "notify/refusal_summary.h"
#include "notify/state_datagram.h"
#include "notify/station_directory.h"

#include "foundation/globals.h"
#include "foundation/my_thread.h"
#include "foundation/queue.h"
#include "foundation/state_records.h"

#include "platform/clock.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace notify {

/// How many full states of a peer have their lists read: a burst of kBurst, then one per kPace. A terminal
/// sends its full state once a second; a host flooding full states is heard, but its lists are read at
/// this pace, so that it costs little more than reading its datagrams.
struct FullStatePace {
  static constexpr std::uint32_t kBurst = 8;
  static constexpr std::chrono::milliseconds kPace{250};

  /// True when a full state heard at `now` has its lists read.
  bool Take(platform::Clock::time_point now);

  std::uint32_t budget = kBurst;
  platform::Clock::time_point refilled{};
};

/// A peer heard on the network, this terminal included.
struct PEER_RECORD {
  std::uint32_t address = 0;        // IPv4, network byte order
  std::uint32_t upTime = 0;
  std::uint32_t living = 0;
  std::uint32_t busy = 0;
  platform::Clock::time_point lastHeard{};
  std::uint32_t forwarding = 0;
  std::uint32_t forwardTarget = 0;  // IPv4, network byte order
  FullStatePace lists;
};

/// A reported station or line state.
struct CRadiostationState {
  int state = 0;
  int flags = 0;
};

/// Where the notify thread gets its time, its own address and its socket; tests replace them.
struct NotifyEnvironment {
  platform::Clock* clock = &platform::steadyClock();
  /// This terminal's IPv4 address, network byte order (0 when unknown).
  std::function<std::uint32_t()> ownAddress;
  /// Opens the bound broadcast socket.
  BroadcastPortFactory openSocket;
  /// True when one of the terminal's buttons calls the terminal at this IPv4 address (network byte
  /// order); empty: no button does. Called on the notify thread.
  std::function<bool(std::uint32_t)> isButtonAddress;
};

/// Section and key of the broadcast address setting; the default sends to every host on the network.
inline constexpr std::string_view kBroadcastSection = "Parameters";
inline constexpr std::string_view kBroadcastAddressKey = "StateBroadcastAddress";
inline constexpr std::string_view kDefaultBroadcastAddress = "255.255.255.255";

/// The terminal's broadcast socket: bound to 0.0.0.0 on kStatePort, 47104-byte buffers, sending to the
/// configured broadcast address. nullptr when the address setting is not a dotted IPv4 address or the
/// socket cannot be prepared.
std::unique_ptr<BroadcastPort> OpenStateSocket();

class CNotifyThread : public foundation::CMyThread {
public:
  static constexpr std::chrono::milliseconds kSilenceTimeout{4000};
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  /// Lines the line state table keeps at most; the ids come from the network.
  static constexpr std::size_t kMaxLineTable = 1024;
  /// Peers the peer table keeps at most. Source addresses can be forged: a host state from a new peer
  /// while the table is full is dropped (with nothing posted for it) until silent peers have gone, unless
  /// the peer is a terminal this one knows: a button's address or a configured station's host. That one
  /// takes the place of the unknown peer heard longest ago, which is released as if it had fallen silent.
  static constexpr std::size_t kMaxPeers = 1024;
  /// Names one peer may hold in each of the taken-station, busy-line and receiver indexes; the ids come
  /// from the network, and a name beyond them is dropped with nothing posted for it.
  static constexpr std::size_t kMaxNamesPerPeer = 1024;
  /// Names the three indexes hold together: room for one peer's names in each, and for every configured
  /// station and line to be held by many hosts. A name beyond them is dropped like one beyond a peer's,
  /// unless it is a station or line configured here: those are bounded by the per-peer bound already, and
  /// names made up by strangers must not lock them out.
  static constexpr std::size_t kMinNameRoom = 3 * kMaxNamesPerPeer;
  static constexpr std::size_t kNameRoomPerConfigured = 32;
  /// Records the notify thread lets wait in the link thread's queue and in the window's: an event that
  /// finds its queue holding this many is dropped and counted, so that datagrams arriving faster than
  /// those threads take their records cannot fill the memory. A frequency change is not dropped but waits;
  /// a peer's change of its names or busy state that finds no room is left out of the tables too, so that
  /// the peer's next full state brings it again. A peer's arrival and loss, with the releases of what it
  /// held, come once per peer and are bounded by the peer table: they are always posted.
  static constexpr std::size_t kMaxBacklog = 4096;

  /// Binds the socket at once (IsRunning tells whether that worked). The thread starts suspended; the
  /// port argument is not used, the socket always binds kStatePort. `link` and `stations` outlive it.
  CNotifyThread(LinkQueries& link, StationDirectory& stations, foundation::Queue& ownQueue,
                foundation::Queue& linkQueue, foundation::Queue& dialogQueue, int port = kStatePort,
                NotifyEnvironment environment = {});
  ~CNotifyThread() override;

  /// Replaces the socket with a newly bound one; true when that worked.
  bool InitSocket();
  bool IsRunning() const { return m_running.load(); }
  /// This terminal's busy state as last announced. Any thread, no lock.
  bool IsBusy() const { return m_busy.load(); }

  // Command side (notify thread).
  /// Takes the waiting thread messages, running one command per wake-up message.
  void ProcessCommands();
  /// Runs the command of one record of the own queue.
  void RunCommand(const foundation::LINK_MSG& msg);

  // Reception (notify thread).
  bool ReadDatagrams();
  /// Handles one received datagram from the UDP source `source` (network byte order). False when the
  /// reader should stop for this wake-up.
  bool HandleDatagram(std::span<const std::byte> received, std::uint32_t source,
                      std::chrono::milliseconds sinceRead = {});
  void CheckSilentHosts();
  /// Counts the events dropped since the last call and traces the summary of refused datagrams once its
  /// interval is over.
  void ReportRefusals();
  /// Passes on the waiting frequency changes whose pace allows it while the link thread's queue has room.
  void FlushFrequencies();
  /// Datagrams refused since the start: malformed, naming another sender, from senders the peer table
  /// does not hold, of stations not configured here, beyond the bounds of the tables, frequency changes
  /// replaced by newer ones, or full states whose lists the pace left unread (any thread).
  std::uint64_t RefusedCount() const;
  /// Events dropped since the start because the link thread's or the window's queue held kMaxBacklog.
  std::uint64_t DroppedEvents() const { return m_droppedLink.load() + m_droppedWindow.load(); }
  void ClearPeers();
  /// Peers in the table, this terminal included (any thread).
  std::size_t PeerCount() const;
  /// Entries of the taken-station, busy-line and receiver indexes together (any thread).
  std::size_t NameCount() const;
  /// The most entries the three indexes hold together before they refuse names of stations and lines
  /// not configured here (notify thread).
  std::size_t NameBound();

  // Queries (any thread).
  bool UpdateHostState(const std::string& address);
  bool IsHostBusy(const std::string& address);
  bool IsForwardingAllowed(const std::string& address);
  bool IsRadiostationUsedByOtherHost(const std::string& station);
  std::vector<std::uint32_t> GetRadiostationUsers(const std::string& station);
  /// The priority does not change the result.
  bool IsRadiostationFree(const std::string& station, std::uint8_t priority = 0);
  bool IsRadioReceiverIdle(const std::string& station);
  int GetRadiostationState(const std::string& station);
  int GetBsrChannelState(const std::string& station);

  /// The fourth host-name index, which the engine's list test reaches through its port.
  CHostNameMap& HostNameMap() { return m_spareIndex; }

protected:
  int Main() override;
  bool InitInstance() override;

private:
  // Sends (notify thread); each returns the result of its broadcast.
  bool SendFullState();
  bool SendBusy();
  bool SendFree();
  bool SendStationDown(const std::string& station);
  bool SendStationUp(const std::string& station);
  bool SendForwardingOn(const std::string& target);
  bool SendForwardingOff();
  bool SendExtLineBusy(const std::string& line);
  bool SendExtLineFree(const std::string& line);
  bool SendSquelch(bool on, const foundation::RADIO_RECEIVE_MSG& record);
  bool SendReceiver(bool on, const std::string& station);
  bool SendFreqChanged(const foundation::RADIOSTATION_REQUEST_MSG& request);
  /// Sends one datagram; on failure makes the socket anew and sends it once more. False when both failed.
  bool broadcast(const StateDatagram& d);
  bool sendOnce(const StateDatagram& d);
  Header makeHeader();
  bool StartStationHold(const std::string& station);
  bool StopStationHold(const std::string& station, platform::Clock::time_point& start,
                       std::chrono::milliseconds& held);

  // Handlers (notify thread).
  /// Updates the sender's entry in the peer table, unless it is new, the table is full and the sender is
  /// no terminal this one knows; a busy or free state is announced too.
  void OnHostState(const StateDatagram& d);
  /// Station taken or released, line busy or free, receiver on or off: handled only when the sender is
  /// in the peer table or is this terminal.
  void OnNameState(const StateDatagram& d);
  /// How a post meets kMaxBacklog: dropped there, or posted whatever waits (an event whose room was
  /// checked before its table changed, or one the peer table bounds).
  enum class Backlog { Bounded, Unbounded };
  void OnHostBusy(std::uint32_t address, std::uint32_t living, Backlog backlog = Backlog::Bounded);
  void OnHostFree(std::uint32_t address, std::uint32_t living, Backlog backlog = Backlog::Bounded);
  void announceBusy(const PEER_RECORD& peer, Backlog backlog);
  void OnStationDown(std::uint32_t address, const std::string& station, std::uint8_t priority);
  void OnStationUp(std::uint32_t address, const std::string& station);
  void OnExtLineBusy(std::uint32_t address, const std::string& line);
  void OnExtLineFree(std::uint32_t address, const std::string& line);
  void OnReceiverOn(std::uint32_t address, const std::string& station);
  void OnReceiverOff(std::uint32_t address, const std::string& station);
  void OnFreqChanged(std::uint32_t address, const std::string& station, float frequency);
  /// A frequency change (type 18) or squelch report (types 10, 11): obeyed only from a peer of the table
  /// and for a station configured here.
  void OnFreqReport(std::uint32_t address, const std::string& station, float frequency);
  void OnSquelch(std::uint32_t type, const SQUELCH_STATE_MSG& record);
  bool isAdmittedStationReport(std::uint32_t address, const std::string& station);
  /// A peer's frequency for a configured station, passed on at the station's pace (under the notify lock).
  void offerFrequency(std::uint32_t address, const std::string& station, float frequency);
  /// True when the peer holds the name in `index` already, may take one more, and the indexes together
  /// have room for it or it is a station or line configured here.
  bool hasRoomForName(const CHostNameMap& index, std::uint32_t address, const std::string& name);
  /// True when each queue has room for the events of a change `address` reports, or when `address` has
  /// left the peer table (its releases are always posted); otherwise counts a drop for each full queue.
  bool hasRoomForChange(std::uint32_t address, std::initializer_list<foundation::Queue*> queues);
  /// True when the queue holds fewer than kMaxBacklog records; otherwise counts a drop.
  bool hasRoom(foundation::Queue& queue);
  /// Counts a refused datagram for the summary; `line` is its trace line when it has one.
  void refuse(std::uint32_t source, Refusal reason, std::string_view line = {});
  void releasePeer(const PEER_RECORD& peer);
  /// Makes room in the full peer table for `address` when it is a known terminal; false when it is not
  /// or every peer is known.
  bool makeRoomForKnownPeer(std::uint32_t address);
  /// What the notify thread checks reports against, read from the configuration at most once a silence
  /// time-out: a flood of reports asks for it with every one.
  struct ConfiguredView {
    std::set<std::string> stations;
    std::set<std::uint32_t> stationHosts;
    std::set<std::string> lines;
  };
  const ConfiguredView& configured();
  void releaseUnlisted(std::uint32_t address, const StateDatagram& d, const FullStateLists& lists);
  std::uint32_t GetForwardTarget(std::uint32_t address);

  // Remote station, line and unit state (notify thread, under the notify lock).
  void UpdateStationTable(const std::string& station, int state, int flags);
  void OnLineStateList(const StateDatagram& d);
  void OnLineBusy(std::uint32_t address, const std::string& line);
  void OnLineFree(std::uint32_t address, const std::string& line);
  void OnBsrStatus(std::uint32_t unit, const std::array<std::byte, kStatusBytes>& status);
  void ReportRadiostationState(const std::string& station, int state);
  void ReportLineState(const std::string& line, int state);
  void ReportBsrState(const std::string& station, int state);
  int GetBsrChannelStateElsewhere(const std::string& station, const std::string& unitKey);

  // Posting. Events go to the link thread's and the window's queues through postEvent, which drops what
  // finds a queue at kMaxBacklog unless told otherwise.
  bool postEvent(foundation::Queue& queue, std::uint32_t code, std::uint32_t size, const void* data,
                 Backlog backlog = Backlog::Bounded);
  void postHostState(foundation::Queue& queue, std::uint32_t code, std::uint32_t living, std::uint32_t address,
                     Backlog backlog = Backlog::Bounded);
  void postNameState(foundation::Queue& queue, std::uint32_t code, const std::string& name, std::uint8_t state,
                     std::uint32_t value = 0, Backlog backlog = Backlog::Bounded);
  void postText(foundation::Queue& queue, std::uint32_t code, const std::string& text);
  /// Shows the formatted text in the main window's information window while the terminal is in test mode;
  /// otherwise formats nothing.
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) {
    if (foundation::g_bTerminalTestMode.load() != 0) postInfo(fmt::format(format, std::forward<Args>(args)...));
  }
  void postInfo(const std::string& text);
  bool isOwn(std::uint32_t address) { return address == m_env.ownAddress(); }

  LinkQueries& m_link;
  StationDirectory& m_stations;
  foundation::Queue& m_ownQueue;
  foundation::Queue& m_linkQueue;
  foundation::Queue& m_dialogQueue;
  NotifyEnvironment m_env;

  std::map<std::string, platform::Clock::time_point> m_holdTimes;  // notify thread only
  std::map<std::string, CRadiostationState> m_stationStates;      // under m_lock
  std::map<std::string, CRadiostationState> m_lineStates;         // under m_lock
  std::map<std::string, std::array<std::byte, kStatusBytes>> m_unitStates;  // under m_lock
  CHostNameMap m_busyLines;
  CHostNameMap m_takenStations;
  CHostNameMap m_receivers;
  CHostNameMap m_spareIndex;
  CMySaveList m_priorityList;
  std::map<std::uint32_t, PEER_RECORD> m_peers;  // under m_lock
  RefusalSummary m_refusals;                      // under m_lock
  ConfiguredView m_configured;                    // notify thread only
  std::optional<platform::Clock::time_point> m_configuredRead;
  /// The frequencies each peer reported last, of configured stations: only a change is passed on.
  std::map<std::uint32_t, std::map<std::string, float>> m_peerFrequencies;  // under m_lock
  FrequencyPace m_frequencyPace;                                           // under m_lock
  std::atomic<std::uint64_t> m_droppedLink{0};
  std::atomic<std::uint64_t> m_droppedWindow{0};
  std::uint64_t m_countedLink = 0;  // notify thread only: the drops already counted in m_refusals
  std::uint64_t m_countedWindow = 0;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_busy{false};
  bool m_forwarding = false;
  std::string m_forwardTarget;
  std::unique_ptr<BroadcastPort> m_socket;
  std::vector<std::byte> m_receiveBuffer;
  mutable std::recursive_mutex m_lock;
};

}  // namespace notify
