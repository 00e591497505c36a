/*
 * Plays the endpoint and its connections for the engine: requests are written to a log and
 * answered with results the test has set beforehand. Connections are kept by token, and a removed
 * one is set aside instead of destroyed, so pointers handed out earlier stay valid. Finding a
 * connection with lock or making a call counts a lock on it, Unlock() takes one off, and
 * openLocks() sums what is left. The endpoint's mutex guards the connection table and the
 * settings, which the test and the engine may reach from different threads.
 */
#include "engine/support/fake_endpoint.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine::test {

void FakeConnection::Unlock() {
  std::lock_guard lock(m_mutex);
  // The count does not stop at zero, so one unlock too many shows as a negative number.
  --m_locks;
}

void FakeConnection::SetButtonReference(const foundation::USER_REQUEST_MSG& request) {
  buttonReference = request;
  m_log.add("SetButtonReference");
}

int FakeConnection::HoldCall() {
  m_log.add("HoldCall");
  // A result of 0 stands for a refused hold: the attempt is logged, but `held` keeps its value.
  if (holdResult != 0) held = true;
  return holdResult;
}

int FakeConnection::RetrieveCall() {
  m_log.add("RetrieveCall");
  // Mirrors HoldCall: with retrieveResult 0 the call stays held.
  if (retrieveResult != 0) held = false;
  return retrieveResult;
}

void FakeConnection::SetEnforcedDurationLimit(unsigned seconds) { m_log.add(fmt::format("SetEnforcedDurationLimit {}", seconds)); }
void FakeConnection::SetOriginatingText(const std::string& text) { m_log.add("SetOriginatingText " + text); }
void FakeConnection::SetGgsControlAddress(const std::string& address) { m_log.add("SetGgsControlAddress " + address); }
// A bool is formatted as a word, so the line reads "SetGgsControlCall true"; the int of
// SetReverseMute appears as a number.
void FakeConnection::SetGgsControlCall(bool on) { m_log.add(fmt::format("SetGgsControlCall {}", on)); }
void FakeConnection::SetHuntingCall(bool on) { m_log.add(fmt::format("SetHuntingCall {}", on)); }
// As a real call, a call without a device to switch to keeps its old one and fails.
bool FakeConnection::SwitchReceiveDevice() {
  // Logged even when the switch fails; with no device the line ends in the blank after the name.
  m_log.add("SwitchReceiveDevice " + playDevice);
  return !playDevice.empty();
}
bool FakeConnection::SwitchTransmitDevice() {
  m_log.add("SwitchTransmitDevice " + recordDevice);
  return !recordDevice.empty();
}
void FakeConnection::SetReverseMute(int on) { m_log.add(fmt::format("SetReverseMute {}", on)); }
// The number in the name is not the group's: 01 sets group1On, 06 sets group2On and 11 sets
// group3On.
void FakeConnection::SendRadioControlState01(bool on) {
  group1On = on;
  m_log.add(fmt::format("SendRadioControlState01 {}", on));
}
void FakeConnection::SendRadioControlState06(bool on) {
  group2On = on;
  m_log.add(fmt::format("SendRadioControlState06 {}", on));
}
void FakeConnection::SendRadioControlState11(bool on) {
  group3On = on;
  m_log.add(fmt::format("SendRadioControlState11 {}", on));
}
// "SendUserInput" also begins the lines of the two tone methods below, so a search by prefix needs
// the trailing blank to find texts alone.
void FakeConnection::SendUserInput(const std::string& text) { m_log.add("SendUserInput " + text); }
void FakeConnection::SendUserInputTone(char tone, unsigned durationMs) {
  // The tone is written as a character: tone '5' for 100 ms gives "SendUserInputTone 5 100".
  m_log.add(fmt::format("SendUserInputTone {} {}", tone, durationMs));
}
void FakeConnection::SendUserInputIndicationTone(char tone, unsigned durationMs) {
  m_log.add(fmt::format("SendUserInputIndicationTone {} {}", tone, durationMs));
}

// A known token returns the connection it already has, with its state and locks unchanged. The
// reference survives later additions, since the table holds pointers to the connections.
FakeConnection& FakeEndPoint::addConnection(const std::string& token) {
  std::lock_guard lock(m_mutex);
  auto& slot = m_connections[token];
  if (!slot) slot = std::make_unique<FakeConnection>(token);
  return *slot;
}

void FakeEndPoint::removeConnection(const std::string& token) {
  std::lock_guard lock(m_mutex);
  const auto it = m_connections.find(token);
  if (it == m_connections.end()) return;
  // Keeps the object alive for an engine that still holds a pointer to it, and lets openLocks()
  // find a lock never given back. Adding the same token again creates a fresh connection.
  m_removed.push_back(std::move(it->second));
  m_connections.erase(it);
}

// For looking at a connection without counting a lock, so no Unlock() may follow. Unknown or
// removed tokens give null.
FakeConnection* FakeEndPoint::connection(const std::string& token) {
  std::lock_guard lock(m_mutex);
  const auto it = m_connections.find(token);
  return it == m_connections.end() ? nullptr : it->second.get();
}

int FakeEndPoint::openLocks() const {
  std::lock_guard lock(m_mutex);
  int locks = 0;
  for (const auto& [token, connection] : m_connections) locks += connection->lockCount();
  // Removed connections count too: one that was found twice, unlocked once and then removed still
  // adds 1.
  for (const auto& connection : m_removed) locks += connection->lockCount();
  return locks;
}

int FakeEndPoint::InitEndPoint() {
  m_log.add("InitEndPoint");
  return initResult;
}

ConnectionPort* FakeEndPoint::FindConnectionWithLock(const std::string& token) {
  std::lock_guard lock(m_mutex);
  const auto it = m_connections.find(token);
  if (it == m_connections.end()) return nullptr;
  // The lock is counted while the table is still guarded, so the connection cannot be removed
  // between being found and being locked. A null result carries no lock and needs no Unlock().
  it->second->addLock();
  return it->second.get();
}

bool FakeEndPoint::HasConnection(const std::string& token) {
  std::lock_guard lock(m_mutex);
  return m_connections.count(token) > 0;
}

std::vector<std::string> FakeEndPoint::GetAllConnections() {
  // The tokens are copied out, so the caller can walk the list while connections come and go.
  std::lock_guard lock(m_mutex);
  std::vector<std::string> tokens;
  for (const auto& [token, connection] : m_connections) tokens.push_back(token);
  return tokens;
}

bool FakeEndPoint::ClearCall(const std::string& token, int reason) {
  m_log.add(fmt::format("ClearCall {} {}", token, reason));
  // The answer only tells whether the token is known. The connection stays in the table until the
  // test calls removeConnection, as nothing here ends the call.
  return HasConnection(token);
}

// Common path of the Make... methods. The attempt is logged before the outcome is decided, so a
// refused call leaves its line too.
ConnectionPort* FakeEndPoint::makeCall(const char* kind, const foundation::USER_REQUEST_MSG& request,
                                       std::string& token) {
  m_log.add(fmt::format("{} {}", kind, foundation::fieldText(request.property.address)));
  // An empty nextCallToken makes the call fail: null is returned, `token` stays as the caller
  // passed it, and no lock is counted.
  if (nextCallToken.empty()) return nullptr;
  // nextCallToken is not used up. A second call without a new token gets the same connection,
  // which then holds the second request and two locks.
  token = nextCallToken;
  FakeConnection& connection = addConnection(token);
  connection.buttonReference = request;
  // The call is returned locked, as from FindConnectionWithLock, so the caller owes one Unlock().
  connection.addLock();
  return &connection;
}

// Each of these passes its own name as the kind, which tells the calls apart in the log, as in
// "MakeSimplexCall" followed by the address.
ConnectionPort* FakeEndPoint::MakeCallLocked(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeCallLocked", r, t); }
ConnectionPort* FakeEndPoint::MakeSimplexCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeSimplexCall", r, t); }
ConnectionPort* FakeEndPoint::MakeDuplexPttCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeDuplexPttCall", r, t); }
ConnectionPort* FakeEndPoint::MakeListeningCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeListeningCall", r, t); }
ConnectionPort* FakeEndPoint::MakeMixListeningCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeMixListeningCall", r, t); }
ConnectionPort* FakeEndPoint::MakeConferenceInviteCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeConferenceInviteCall", r, t); }
ConnectionPort* FakeEndPoint::MakeConferenceJoinCall(const foundation::USER_REQUEST_MSG& r, const std::string& room,
                                                     std::string& t) {
  // makeCall takes no room, so the room gets a line of its own, ahead of the call's line and
  // present even if the call is refused.
  m_log.add("JoinRoom " + room);
  return makeCall("MakeConferenceJoinCall", r, t);
}
ConnectionPort* FakeEndPoint::MakeCircularCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeCircularCall", r, t); }
ConnectionPort* FakeEndPoint::MakeRadiostationCall(const foundation::USER_REQUEST_MSG& r, std::string& t) { return makeCall("MakeRadiostationCall", r, t); }

int FakeEndPoint::AnswerCall(const std::string& token, const foundation::USER_REQUEST_MSG* request) {
  // The request may be null; the line records only whether one was given, as true or false.
  m_log.add(fmt::format("AnswerCall {} {}", token, request != nullptr));
  return answerResult;
}

// Returns the preset result and leaves the connections alone, whatever button the request names.
int FakeEndPoint::UserClearCall(const foundation::USER_REQUEST_MSG& request) {
  m_log.add(fmt::format("UserClearCall {}", request.property.buttonId));
  return userClearResult;
}

int FakeEndPoint::AttachButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) {
  m_log.add(fmt::format("AttachButtonReference {} {}", token, request.property.buttonId));
  // connection() has released the table's mutex by the time the request is stored. An unknown
  // token returns 0 and stores nothing, though the attempt is logged.
  FakeConnection* found = connection(token);
  if (found == nullptr) return 0;
  found->buttonReference = request;
  return 1;
}

// Unlike AttachButtonReference, this stores nothing: buttonReference keeps its earlier request,
// and the new button appears only in the log.
bool FakeEndPoint::UpdateButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) {
  m_log.add(fmt::format("UpdateButtonReference {} {}", token, request.property.buttonId));
  return connection(token) != nullptr;
}

void FakeEndPoint::ConsultationTransfer(const std::string& primaryToken, const std::string& secondaryToken) {
  m_log.add(fmt::format("ConsultationTransfer {} {}", primaryToken, secondaryToken));
}

void FakeEndPoint::EnableForwarding(const std::string& target) {
  m_log.add("EnableForwarding " + target);
  std::lock_guard lock(m_mutex);
  forwardingAddress = target;
}

void FakeEndPoint::DisableForwarding() {
  m_log.add("DisableForwarding");
  std::lock_guard lock(m_mutex);
  // No forwarding is represented by an empty address, which GetForwardingAddress then returns.
  forwardingAddress.clear();
}

std::string FakeEndPoint::GetForwardingAddress() {
  std::lock_guard lock(m_mutex);
  return forwardingAddress;
}

void FakeEndPoint::GatekeeperRequest() { m_log.add("GatekeeperRequest"); }

void FakeEndPoint::SetRadiostationState(const RadiostationStates& states) {
  m_log.add("SetRadiostationState");
  std::lock_guard lock(m_mutex);
  // Replaces the earlier states as a whole; radiostationStates() hands out a copy, so a later call
  // does not alter what a test has already read.
  m_stationStates = states;
}

RadiostationStates FakeEndPoint::radiostationStates() const {
  std::lock_guard lock(m_mutex);
  return m_stationStates;
}

// Reads of the settings are not logged, so they do not disturb a test that compares the log's
// lines.
std::string FakeEndPoint::GetDefaultSoundPlayDevice() {
  std::lock_guard lock(m_mutex);
  return defaultSoundPlayDevice;
}

bool FakeEndPoint::SetSoundTelefoneDocumentizeDevice(const std::string& device) {
  m_log.add("SetSoundTelefoneDocumentizeDevice " + device);
  std::lock_guard lock(m_mutex);
  telefoneDocumentizeDevice = device;
  // Reports success for whatever name it is given, the empty one included.
  return true;
}

std::string FakeEndPoint::GetSoundTelefoneDocumentizeDevice() {
  std::lock_guard lock(m_mutex);
  return telefoneDocumentizeDevice;
}

std::string FakeEndPoint::GetDefaultRoomName() {
  std::lock_guard lock(m_mutex);
  return defaultRoomName;
}

void FakeEndPoint::SetDefaultRoomName(const std::string& room) {
  m_log.add("SetDefaultRoomName " + room);
  std::lock_guard lock(m_mutex);
  defaultRoomName = room;
}

bool FakeEndPoint::McuIsContainsRoom(const std::string& room) {
  std::lock_guard lock(m_mutex);
  // The name must match exactly, case included; with no rooms set the answer is false.
  return std::find(rooms.begin(), rooms.end(), room) != rooms.end();
}

}  // namespace engine::test
