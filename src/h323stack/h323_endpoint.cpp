/*
 * Runs the endpoint's three kinds of thread and the tables they share. The listener thread accepts
 * connections, holds them until their Setup arrives and passes each to startIncomingCall, while
 * MakeCallLocked places outgoing calls from the caller's own thread. Both ways meet in
 * addConnection, which files the call under its token, and startThread, which gives it a
 * signalling thread. When that thread ends, threadEnded queues it for the cleaner thread, which
 * joins it, runs the clean-up hooks and takes the call out of the registry. m_registryMutex guards
 * the calls by token and m_threadMutex the thread entries.
 */
#include "h323stack/h323_endpoint.h"

#include "h323stack/media/h323_capabilities.h"
#include "h323stack/media/rtp_data_frame.h"

#include "h323stack/descriptor_reserve.h"
#include "h323stack/incoming_connections.h"
#include "h323stack/party_address.h"
#include "h323stack/signal_tap.h"
#include "platform/contained_work.h"
#include "platform/trace.h"

#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

namespace h323 {

namespace {

// Falls back to "user" when the password database has no entry or no name for this uid, so the
// result is not empty.
std::string defaultUserName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "user";
}

/// Listener address texts: "*", "ip$*:port", "ip$host:port", "host:port" or "host".
std::optional<platform::SocketAddress> listenerAddress(std::string_view text) {
  // The prefix is optional and is dropped first, so "ip$*:1721" and "*:1721" take the same path
  // below.
  if (text.starts_with("ip$")) text.remove_prefix(3);
  if (text == "*") return platform::SocketAddress{0, kDefaultSignalPort};
  if (text.starts_with("*:")) return platform::SocketAddress::parse("0.0.0.0" + std::string(text.substr(1)), kDefaultSignalPort);
  return platform::SocketAddress::parse(text, kDefaultSignalPort);
}

/// Accepted connections may wait this long, and this many at once, for their first message (the Setup).
constexpr size_t kMaxConnectionsWithoutSetup = 256;
constexpr auto kFirstMessageTime = std::chrono::seconds(5);
/// How often a listener out of descriptors tries again.
constexpr int kDescriptorRetryMs = 100;
/// The stack of a call's signalling thread: room for the deepest message the PER decoder accepts and the
/// application's call-backs.
constexpr size_t kSignallingThreadStack = 1024 * 1024;

}  // namespace

bool IsListenerAddress(std::string_view text) { return listenerAddress(text).has_value(); }

std::optional<platform::SocketAddress> ParseListenerAddress(std::string_view text) { return listenerAddress(text); }

// Seeds one alias, because GetLocalUserName reads the front of the list without checking that
// there is one. The cleaner starts last, in the body, when the members it uses have been
// constructed.
H323EndPoint::H323EndPoint() : m_threadsForCalls(systemThreadsForCalls()) {
  m_aliases.push_back(defaultUserName());
  m_capabilities = {{AudioCodec::G711Alaw64k, 10}, {AudioCodec::G711Ulaw64k, 10}};
  m_cleanerThread = std::thread([this] { cleanerMain(); });
}

H323EndPoint::~H323EndPoint() { ShutDown(); }

void H323EndPoint::ShutDown() {
  {
    // Whoever sets m_shutDown first does the work; a later call, such as the destructor's after an
    // explicit ShutDown, returns here.
    std::lock_guard guard(m_threadMutex);
    if (m_shutDown) return;
    m_shutDown = true;
  }
  RemoveListeners();
  {
    std::lock_guard guard(m_registryMutex);
    // addConnection tests m_stopping under this same mutex. Once this block is left no call can
    // enter the registry, so the list ClearAllCalls takes next is complete.
    m_stopping = true;
  }
  ClearAllCalls(EndedByNoEndPoint, true);
  RemoveGatekeeper();
  {
    std::lock_guard guard(m_threadMutex);
    // The cleaner leaves only when this is set and no thread entry remains, so the join below also
    // waits for calls still being cleaned up.
    m_cleanerStop = true;
  }
  m_threadCondition.notify_all();
  if (m_cleanerThread.joinable()) m_cleanerThread.join();
}

// ----- Options.

std::string H323EndPoint::GetLocalUserName() const {
  std::lock_guard guard(m_aliasMutex);
  return m_aliases.front();
}

std::vector<std::string> H323EndPoint::GetAliasNames() const {
  std::lock_guard guard(m_aliasMutex);
  return m_aliases;
}

void H323EndPoint::SetLocalUserName(const std::string& name) {
  if (name.empty()) return;
  std::lock_guard guard(m_aliasMutex);
  // Erasing first keeps the name from standing in the list twice: with {a, b, c} and the name b,
  // the list becomes {a, c} and then {b, c}.
  m_aliases.erase(std::remove(m_aliases.begin(), m_aliases.end(), name), m_aliases.end());
  // Empty only when the name was the sole alias; front() must not be called on an empty vector.
  if (m_aliases.empty())
    m_aliases.push_back(name);
  else
    m_aliases.front() = name;
}

bool H323EndPoint::AddAliasName(const std::string& name) {
  std::lock_guard guard(m_aliasMutex);
  // Empty names and names already in the list are refused, which keeps the entries distinct.
  if (name.empty() || std::find(m_aliases.begin(), m_aliases.end(), name) != m_aliases.end()) return false;
  m_aliases.push_back(name);
  return true;
}

bool H323EndPoint::RemoveAliasName(const std::string& name) {
  std::lock_guard guard(m_aliasMutex);
  // The last alias stays, since GetLocalUserName needs one. Removing the first makes the second
  // the local user name.
  if (m_aliases.size() < 2) return false;
  auto it = std::find(m_aliases.begin(), m_aliases.end(), name);
  if (it == m_aliases.end()) return false;
  m_aliases.erase(it);
  return true;
}

std::vector<AudioCapability> H323EndPoint::GetAudioCapabilities() const {
  std::lock_guard guard(m_capabilityMutex);
  return m_capabilities;
}

VendorIdentity H323EndPoint::GetVendor() const {
  std::lock_guard guard(m_vendorMutex);
  return m_vendor;
}

void H323EndPoint::SetVendor(const VendorIdentity& vendor) {
  std::lock_guard guard(m_vendorMutex);
  m_vendor = vendor;
}

void H323EndPoint::SetAudioCapabilities(std::vector<AudioCapability> capabilities) {
  std::lock_guard guard(m_capabilityMutex);
  m_capabilities = std::move(capabilities);
}

// Keeps the order of the table. An entry whose payload type is not PCMA is entered as mu-law.
void H323EndPoint::SetCapabilities(const H323Capabilities& table) {
  std::vector<AudioCapability> capabilities;
  for (std::size_t i = 0; i < table.GetSize(); ++i) {
    const bool alaw = table[i].GetPayloadType() == RTP_DataFrame::PCMA;
    capabilities.push_back({alaw ? AudioCodec::G711Alaw64k : AudioCodec::G711Ulaw64k, table[i].GetTxFramesInPacket()});
  }
  SetAudioCapabilities(std::move(capabilities));
}

void H323EndPoint::tapData(const platform::TcpSocket& socket, bool sent, std::span<const uint8_t> bytes) const {
  // Loaded once, so the null test and the use below see the same pointer even if the tap is
  // changed meanwhile.
  SignalTap* tap = m_tap.load();
  if (!tap) return;
  auto local = socket.localAddress();
  auto remote = socket.remoteAddress();
  if (!local || !remote) return;
  // The tap takes the source address first and the destination second, so the two change places
  // with the direction.
  if (sent)
    tap->onTcpData(*local, *remote, bytes);
  else
    tap->onTcpData(*remote, *local, bytes);
}

// ----- Listeners.

bool H323EndPoint::StartListener(const std::string& address) {
  auto local = listenerAddress(address);
  if (!local) {
    CTRACE(1, "H323\tListener address \"{}\" is not valid", address);
    return false;
  }
  int error = 0;
  // Opened before the running listener thread is touched: an address that cannot be bound leaves
  // the present listeners at work.
  platform::TcpListener socket = platform::TcpListener::listen(*local, error);
  if (!socket.isOpen()) {
    CTRACE(1, "H323\tCannot listen on {}: {}", local->text(), std::strerror(error));
    return false;
  }
  // listenerMain builds its poll set once, at its start, and indexes m_listeners by it. The thread
  // must therefore be stopped before the list changes and a new one started afterwards.
  stopListenerThread();
  {
    std::lock_guard guard(m_listenerMutex);
    // Read back from the socket, so that the listed address shows the port really bound.
    auto bound = socket.localAddress();
    m_listeners.push_back({std::move(socket), "ip$" + (bound ? bound->text() : local->text())});
    CTRACE(3, "H323\tListening on {}", m_listeners.back().address);
  }
  m_listenerThread = std::thread([this] { listenerMain(); });
  return true;
}

// The flag is set before the wake-up, so the thread finds it when poll returns. After the join
// nobody reads the event, and clearing it and the flag lets the next thread start without stopping
// at once. Call this without m_listenerMutex, which the thread takes in its loop and would wait
// for.
void H323EndPoint::stopListenerThread() {
  if (!m_listenerThread.joinable()) return;
  m_listenerStop = true;
  m_listenerWake.signal();
  m_listenerThread.join();
  m_listenerWake.clear();
  m_listenerStop = false;
}

void H323EndPoint::RemoveListeners() {
  // The thread goes first, because it polls the descriptors of the sockets that clear() destroys.
  stopListenerThread();
  std::lock_guard guard(m_listenerMutex);
  m_listeners.clear();
}

std::vector<std::string> H323EndPoint::GetListenerAddresses() const {
  std::lock_guard guard(m_listenerMutex);
  std::vector<std::string> addresses;
  for (const Listener& listener : m_listeners) addresses.push_back(listener.address);
  return addresses;
}

void H323EndPoint::listenerMain() {
  platform::trace::setThreadName("H323 Listener");
  IncomingConnections incoming(*this, kMaxConnectionsWithoutSetup, kFirstMessageTime);
  std::vector<pollfd> listenerFds;
  {
    std::lock_guard guard(m_listenerMutex);
    // Entry 0 is the wake-up event, so listener i stands at entry i + 1; the accept loop below
    // relies on this when it uses m_listeners[i - 1].
    listenerFds.push_back({m_listenerWake.fd(), POLLIN, 0});
    for (const Listener& listener : m_listeners) listenerFds.push_back({listener.socket.fd(), POLLIN, 0});
  }
  bool outOfDescriptors = false;
  std::vector<pollfd> fds;
  while (!m_listenerStop) {
    // Also gives the poll time-out until the next waiting connection is due; a negative value
    // means poll without limit.
    int timeout = incoming.expire();
    fds = listenerFds;
    // Out of descriptors, the listeners stay readable: look again shortly instead of spinning.
    if (outOfDescriptors) {
      // Entry 0 keeps its events, so stopListenerThread still gets through at once. The time-out
      // becomes 100 ms when it was unlimited or 5000, and stays 40 when it was 40.
      for (size_t i = 1; i < fds.size(); ++i) fds[i].events = 0;
      timeout = timeout < 0 ? kDescriptorRetryMs : std::min(timeout, kDescriptorRetryMs);
    }
    // Entries from here on belong to the connections waiting for their Setup; those before are the
    // wake-up event and the listeners.
    const size_t firstPending = fds.size();
    incoming.addPollFds(fds);
    const int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      CTRACE(1, "H323\tListener poll failed: {}", std::strerror(errno));
      return;
    }
    if (m_listenerStop) return;
    // The flag lasts for one round: after the pause it is cleared and the listeners are polled
    // again.
    const bool wasOut = std::exchange(outOfDescriptors, false);
    {
      std::lock_guard guard(m_listenerMutex);
      for (size_t i = 1; i < firstPending; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        int error = 0;
        // When accept fails for want of a descriptor the connection stays queued in the system.
        // Once dropOne has freed one, the next poll reports the listener readable again and the
        // accept is repeated.
        platform::TcpSocket socket = m_listeners[i - 1].socket.accept(&error);
        // dropOne is reached only for a descriptor inside the reserve. If it drops a waiting
        // connection this test fails and the next branch keeps the new socket; if there was none
        // to drop, the new socket closes at the end of this pass.
        if (socket.isOpen() && inDescriptorReserve(socket.fd()) && !incoming.dropOne("descriptors kept for media")) {
          // Nothing waits that could give its place: the descriptors are the calls' own.
          if (!wasOut) CTRACE(2, "H323\tConnection on {} closed: descriptors kept for media", m_listeners[i - 1].address);
          outOfDescriptors = true;
        } else if (socket.isOpen()) {
          if (!m_stopping) incoming.add(std::move(socket));
        } else if (error == EMFILE || error == ENFILE) {
          // Give the oldest waiting connection's descriptor to the new one; with none waiting, wait.
          if (!incoming.dropOne("out of descriptors")) {
            if (!wasOut) CTRACE(1, "H323\tCannot accept on {}: {}", m_listeners[i - 1].address, std::strerror(error));
            outOfDescriptors = true;
          }
        }
      }
    }
    // Runs after m_listenerMutex is released, so that CreateConnection, which the application may
    // override, is not called with it held.
    for (auto& arrived : incoming.onPoll(std::span(fds).subspan(firstPending))) {
      // A caller that sent its Setup comes before connections that have sent nothing yet.
      for (size_t missing = descriptorShortfall(); missing > 0 && incoming.dropOne("descriptors for a call"); --missing) {
      }
      // Copied because the lambda moves `arrived` away while the text is still in use.
      const std::string peer = arrived.peer;
      platform::runContained(peer, "An incoming call", [&] { startIncomingCall(std::move(arrived)); });
    }
  }
}

void H323EndPoint::SetMaxCalls(size_t total, size_t incoming) {
  // Incoming calls never get more than the total: (50, 80) is stored as 50 and 50.
  m_maxCalls = total;
  m_maxIncomingCalls = std::min(incoming, total);
}

size_t H323EndPoint::GetMaxCalls() const { return std::min<size_t>(m_maxCalls, callsWithinThreadLimit()); }

// Scales the incoming limit down in proportion when threads allow fewer calls than configured:
// with a total of 100, 80 of them incoming, and threads for 50 calls, 50 * 80 / 100 gives 40. A
// total of 0 has returned before the division.
size_t H323EndPoint::GetMaxIncomingCalls() const {
  const size_t total = m_maxCalls;
  const size_t within = callsWithinThreadLimit();
  if (within >= total) return m_maxIncomingCalls;
  return within * m_maxIncomingCalls / total;
}

// Keeps a quarter of the limit, and at least one place, out of reach of a single source: 100 gives
// 75, 4 gives 3, 2 gives 1. Limits of 0 and 1 cannot be split and are returned as they are.
size_t H323EndPoint::GetSourceShare(size_t incomingLimit) {
  if (incomingLimit <= 1) return incomingLimit;
  return incomingLimit - std::max<size_t>(1, incomingLimit / 4);
}

void H323EndPoint::SetThreadsForCalls(ThreadsForCalls threadsForCalls) {
  std::lock_guard guard(m_budgetMutex);
  m_threadsForCalls = std::move(threadsForCalls);
}

size_t H323EndPoint::callsWithinThreadLimit() const {
  std::lock_guard guard(m_budgetMutex);
  const size_t threads = m_threadsForCalls();
  // SIZE_MAX stands for no limit and must not be divided. Otherwise the division rounds down, so
  // fewer threads than one call needs allow no call at all.
  return threads == SIZE_MAX ? SIZE_MAX : threads / kThreadsPerCall;
}

size_t H323EndPoint::liveCallCount() {
  std::lock_guard guard(m_threadMutex);
  // An ended thread stays in m_threads until the cleaner takes it, so it is subtracted: 5 entries
  // with 2 ended are 3 live calls. Each id in m_ended has its entry in m_threads, and the cleaner
  // removes both under this mutex, so the result cannot go below zero.
  return m_threads.size() - m_ended.size();
}

// An entry without a source never equals one, so such calls are not counted here.
size_t H323EndPoint::liveCallsFrom(uint32_t source) {
  std::lock_guard guard(m_threadMutex);
  return static_cast<size_t>(std::ranges::count_if(
      m_threads, [&](const auto& entry) { return !entry.second.ended && entry.second.source == source; }));
}

// Answers on the bare socket, without a connection object. If the message cannot be encoded, the
// channel is shut down without one.
void H323EndPoint::refuseIncomingCall(IncomingConnections::Arrived& arrived, CallEndReason reason, const std::string& why) {
  CTRACE(2, "H225\tIncoming call from {} refused ({}): {}", arrived.peer, callEndReasonName(reason), why);
  SignalPdu release = SignalPdu::build(Q931::MsgType::ReleaseComplete, arrived.setup.q931().callReference(), true);
  const ReleaseInfo info = releaseInfoFor(reason);
  if (info.cause) release.q931().setCause(*info.cause);
  if (info.reason) release.body().field("reason").selectIndex(static_cast<size_t>(*info.reason));
  // The caller's own identifier goes back, when its Setup had one, so that it can match the
  // release to its call.
  if (const AsnValue* setup = arrived.setup.body("setup"))
    if (const AsnValue* id = setup->find("callIdentifier")) release.body().field("callIdentifier") = *id;
  std::vector<uint8_t> message;
  if (release.encode(message)) {
    const auto packet = tpktFrame(message);
    tapData(arrived.socket, true, packet);
    arrived.socket.writeAll(packet);
  }
  arrived.socket.shutdown();
}

// The limits are tested before CreateConnection, so a refused call costs no connection object.
// With a limit of 8 the share is 6: a source with 6 live calls is refused the next, while other
// sources can still use the remaining 2.
void H323EndPoint::startIncomingCall(IncomingConnections::Arrived arrived) {
  if (m_stopping) return;
  const size_t limit = GetMaxIncomingCalls();
  if (const size_t calls = liveCallCount(); calls >= limit) {
    refuseIncomingCall(arrived, EndedByLocalCongestion,
                       fmt::format("{} calls, the limit for incoming calls is {}", calls, limit));
    return;
  }
  if (const size_t calls = liveCallsFrom(arrived.source), share = GetSourceShare(limit); calls >= share) {
    refuseIncomingCall(arrived, EndedByLocalCongestion,
                       fmt::format("{} calls from its address, the share of one source is {}", calls, share));
    return;
  }
  if (descriptorShortfall() > 0) {
    refuseIncomingCall(arrived, EndedByLocalCongestion, "it would take the descriptors kept for media");
    return;
  }
  auto connection = CreateConnection(arrived.setup.q931().callReference());
  if (!connection) {
    refuseIncomingCall(arrived, EndedByLocalCongestion, "no connection was made for it");
    return;
  }
  connection->StartIncoming(std::move(arrived.socket), std::move(arrived.setup), std::move(arrived.stream));
  // Registered before its thread starts. The other way round, a call that ended at once could be
  // removed by the cleaner before it was added, and would then stay in the registry.
  const bool added = addConnection(connection);
  if (added && startThread(connection, arrived.source)) {
    CTRACE(3, "H225\tIncoming call {} from {}", connection->GetCallToken(), arrived.peer);
    return;
  }
  if (added) removeConnection(connection);
  // The call never ran: its channel and Setup come back for the Release Complete.
  arrived.socket = std::move(connection->m_signal);
  arrived.setup = std::move(connection->m_setupPDU);
  refuseIncomingCall(arrived, EndedByLocalCongestion,
                     added ? "no thread for it" : "its token is in use or the endpoint is stopping");
}

// ----- Threads and clean-up.

bool H323EndPoint::startThread(const std::shared_ptr<H323Connection>& connection, std::optional<uint32_t> source) {
  // Held until entry.thread is assigned. A call that ends at once blocks in threadEnded until
  // then, so the cleaner never takes an entry whose thread is not yet filled in.
  std::lock_guard guard(m_threadMutex);
  const uint64_t id = ++m_nextThreadId;
  ThreadEntry& entry = m_threads[id];
  entry.connection = connection;
  entry.source = source;
  try {
    entry.thread = platform::StoppableThread(kSignallingThreadStack, [this, id, connection] {
      platform::trace::setThreadName("H225 Call");
      connection->RunSignalling();
      threadEnded(id);
    });
  } catch (const std::system_error& e) {
    // Out of threads: this call is refused, the endpoint and its other calls go on.
    CTRACE(1, "H323\tNo signalling thread for call {}: {}", connection->GetCallToken(), e.what());
    // Without this the entry would count as a live call, and the cleaner, which waits for
    // m_threads to be empty, could not finish.
    m_threads.erase(id);
    return false;
  }
  return true;
}

// Last act of a signalling thread, which cannot join itself. Both marks are set under one lock, so
// liveCallCount and liveCallsFrom stop counting the call together.
void H323EndPoint::threadEnded(uint64_t id) {
  {
    std::lock_guard guard(m_threadMutex);
    m_threads[id].ended = true;
    m_ended.push_back(id);
  }
  m_threadCondition.notify_all();
}

void H323EndPoint::cleanerMain() {
  m_cleanerId = std::this_thread::get_id();
  platform::trace::setThreadName("H323 Cleaner");
  std::unique_lock guard(m_threadMutex);
  for (;;) {
    // A stop request alone does not end the wait while entries remain; calls still running are
    // collected first.
    m_threadCondition.wait(guard, [this] { return !m_ended.empty() || (m_cleanerStop && m_threads.empty()); });
    if (m_ended.empty()) return;
    const uint64_t id = m_ended.front();
    m_ended.pop_front();
    // Taken out whole under the mutex, so that the slow part below runs without it and other calls
    // can start and end meanwhile.
    ThreadEntry entry = std::move(m_threads[id]);
    m_threads.erase(id);
    guard.unlock();
    // Joined before the clean-up, so no code of the signalling thread runs beside the hooks.
    if (entry.thread.joinable()) entry.thread.join();
    if (auto connection = std::move(entry.connection)) {
      {
        // Takes the mutex itself, because Lock() fails once clearing has begun.
        std::lock_guard lock(connection->m_lock);
        platform::runContained(connection->GetCallToken(), "The clean-up", [&] { connection->CleanUpOnCallEnd(); });
        platform::runContained(connection->GetCallToken(), "The cleared report", [&] { connection->OnCleared(); });
      }
      // After the hooks, so that OnCleared can still look the call up by its token, and before
      // MarkCleanedUp, so that whoever waited for the clean-up finds the token gone.
      removeConnection(connection);
      CTRACE(4, "H323\tCall {} cleaned up", connection->GetCallToken());
      connection->MarkCleanedUp();
    }
    guard.lock();
  }
}

// ----- Registry.

unsigned H323EndPoint::nextCallReference() {
  std::lock_guard guard(m_registryMutex);
  for (;;) {
    // Runs from 1 to 32767 and never gives 0: 5 is followed by 6, and 32767 % 32767 + 1 is 1.
    // References whose token belongs to a registered call are passed over.
    m_lastCallReference = m_lastCallReference % 32767 + 1;
    if (!m_connections.contains("ip$localhost/" + std::to_string(m_lastCallReference))) return m_lastCallReference;
  }
}

void H323EndPoint::removeConnection(const std::shared_ptr<H323Connection>& connection) {
  std::lock_guard guard(m_registryMutex);
  auto it = m_connections.find(connection->GetCallToken());
  // The pointer is compared too, so a connection whose token was already taken cannot remove the
  // call that owns it.
  if (it != m_connections.end() && it->second == connection) m_connections.erase(it);
}

bool H323EndPoint::addConnection(const std::shared_ptr<H323Connection>& connection) {
  std::lock_guard guard(m_registryMutex);
  // Tested under the mutex that ShutDown holds to set it: a call is either in the list that is
  // cleared or refused here.
  if (m_stopping) return false;
  auto [it, inserted] = m_connections.emplace(connection->GetCallToken(), connection);
  if (!inserted) CTRACE(2, "H323\tCall token {} is already in use", connection->GetCallToken());
  return inserted;
}

LockedConnection H323EndPoint::MakeCallLocked(const std::string& remoteParty, std::string& token) {
  auto party = PartyAddress::parse(remoteParty);
  if (!party) {
    CTRACE(2, "H323\tCannot call \"{}\": not a party address", remoteParty);
    return {};
  }
  if (const size_t calls = liveCallCount(), limit = GetMaxCalls(); calls >= limit) {
    CTRACE(2, "H323\tCall to \"{}\" refused: {} calls, the limit is {}", remoteParty, calls, limit);
    return {};
  }
  // Under a gatekeeper a party that is neither an address nor "alias@host" is an alias it resolves.
  if (party->alias.empty() && !party->address && IsRegisteredWithGatekeeper()) {
    // For "bob", parsed as a host without an address, the alias becomes "bob" and the host is left
    // empty; the address then comes from the gatekeeper at admission.
    party->alias = std::move(party->host);
    party->host.clear();
  }
  auto connection = CreateConnection(nextCallReference());
  if (!connection) return {};
  connection->StartOutgoing(party->alias, party->host, party->port);
  // Locked before the call is registered or has a thread, so the caller can set it up before
  // anything that needs the lock gets in. Each failure below unlocks by hand; on success the
  // LockedConnection returned takes the lock over.
  connection->m_lock.lock();
  if (!addConnection(connection)) {
    connection->m_lock.unlock();
    return {};
  }
  CTRACE(3, "H323\tPlacing call {} to {}", connection->GetCallToken(), remoteParty);
  if (!startThread(connection)) {
    removeConnection(connection);
    connection->m_lock.unlock();
    return {};
  }
  // Set on success only; after a failure the caller's string is unchanged.
  token = connection->GetCallToken();
  return LockedConnection(connection);
}

std::shared_ptr<H323Connection> H323EndPoint::MakeCall(const std::string& remoteParty, std::string& token) {
  // The lock is given up on return, so the call may have moved on, or even ended, by the time the
  // caller uses it.
  LockedConnection locked = MakeCallLocked(remoteParty, token);
  return locked ? locked.shared() : nullptr;
}

bool H323EndPoint::HasConnection(const std::string& token) const {
  std::lock_guard guard(m_registryMutex);
  return m_connections.contains(token);
}

std::shared_ptr<H323Connection> H323EndPoint::FindConnectionWithoutLocks(const std::string& token) const {
  std::lock_guard guard(m_registryMutex);
  auto it = m_connections.find(token);
  return it == m_connections.end() ? nullptr : it->second;
}

LockedConnection H323EndPoint::FindConnectionWithLock(const std::string& token) const {
  // The registry mutex is already released when Lock() is called. Keep it so: MakeCallLocked takes
  // that mutex while holding a connection's lock, and the opposite order could deadlock.
  auto connection = FindConnectionWithoutLocks(token);
  if (!connection || !connection->Lock()) return {};
  return LockedConnection(std::move(connection));
}

std::vector<std::string> H323EndPoint::GetAllConnections() const {
  std::lock_guard guard(m_registryMutex);
  std::vector<std::string> tokens;
  tokens.reserve(m_connections.size());
  for (const auto& [token, connection] : m_connections) tokens.push_back(token);
  return tokens;
}

size_t H323EndPoint::GetConnectionCount() const {
  std::lock_guard guard(m_registryMutex);
  return m_connections.size();
}

bool H323EndPoint::ClearCall(const std::string& token, CallEndReason reason) {
  auto connection = FindConnectionWithoutLocks(token);
  if (!connection) return false;
  // Only starts the clearing; true means that the call was found, not that it has ended.
  connection->ClearCall(reason);
  return true;
}

bool H323EndPoint::ClearCallSynchronous(const std::string& token, CallEndReason reason) {
  auto connection = FindConnectionWithoutLocks(token);
  if (!connection) return false;
  connection->ClearCall(reason);
  // The clean-up needs the signalling thread to end and then runs on the cleaner thread, so either
  // of them would be waiting for itself.
  if (IsCleanerThread() || connection->onSignallingThread()) return true;
  // The cleaner locks the connection for the clean-up, so a caller that kept that lock while
  // waiting would block it for good.
  ConnectionLocksReleased released;
  connection->WaitForCleanUp();
  return true;
}

void H323EndPoint::ClearAllCalls(CallEndReason reason, bool wait) {
  std::vector<std::shared_ptr<H323Connection>> connections;
  {
    // Copies the pointers and lets the mutex go, because removeConnection needs it while this
    // thread waits.
    std::lock_guard guard(m_registryMutex);
    for (const auto& [token, connection] : m_connections) connections.push_back(connection);
  }
  // All calls are told before the first wait, so they end side by side and not one after another.
  for (const auto& connection : connections) connection->ClearCall(reason);
  if (!wait || IsCleanerThread()) return;
  ConnectionLocksReleased released;
  for (const auto& connection : connections)
    if (!connection->onSignallingThread()) connection->WaitForCleanUp();
}

// ----- Default hooks.

std::shared_ptr<H323Connection> H323EndPoint::CreateConnection(unsigned callReference) {
  // An override may return nullptr to have no call: an incoming one is then refused with
  // EndedByLocalCongestion, and MakeCallLocked returns an empty result.
  return std::make_shared<H323Connection>(*this, callReference);
}

bool H323EndPoint::OnIncomingCall(H323Connection&, const H323SignalPDU&, H323SignalPDU&) { return true; }

H323Connection::AnswerCallResponse H323EndPoint::OnAnswerCall(H323Connection&, const std::string&, const H323SignalPDU&,
                                                              H323SignalPDU&) {
  return H323Connection::AnswerCallNow;
}

bool H323EndPoint::OnAlerting(H323Connection&, const H323SignalPDU&, const std::string&) { return true; }

void H323EndPoint::OnConnectionEstablished(H323Connection&, const std::string&) {}

void H323EndPoint::OnConnectionCleared(H323Connection&, const std::string&) {}

void H323EndPoint::OnRTPStatistics(const H323Connection&, const RTP_Session&) const {}

void H323EndPoint::SetAudioJitterDelay(unsigned minimumMs, unsigned maximumMs) {
  // Capped first, since clamp needs its lower bound not above the upper one. (50, 20) gives 50 and
  // 50; (20000, 30000) gives 10000 and 10000.
  minimumMs = std::min(minimumMs, 10000u);
  m_minJitterDelay = minimumMs;
  m_maxJitterDelay = std::clamp(maximumMs, minimumMs, 10000u);
}

bool H323EndPoint::OnConnectionForwarded(H323Connection&, const std::string&, const H323SignalPDU&) { return false; }

bool H323EndPoint::ForwardConnection(H323Connection& connection, const std::string& forwardParty, const H323SignalPDU&) {
  std::string token;
  // The old call has not been cleared yet and still counts against GetMaxCalls here. It ends with
  // EndedByCallForwarded in either case; the result tells whether the new call was placed.
  auto forwarded = MakeCall(forwardParty, token);
  connection.ClearCall(EndedByCallForwarded);
  return forwarded != nullptr;
}

bool H323EndPoint::OnConferenceInvite(bool, H323Connection&, const H323SignalPDU&) { return false; }

}  // namespace h323
