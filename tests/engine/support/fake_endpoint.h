// engine/support/fake_endpoint.h - The H.323 endpoint and its connections as the engine's tests need them:
// connections added by token, a lock count per connection (so a test can prove every lock was released),
// settable answers, and a log of the calls.
#pragma once

#include "engine/ports/endpoint_port.h"
#include "engine/support/call_log.h"
#include "foundation/records.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::test {

// Gives the engine's tests a telephone endpoint made of plain data. FakeEndPoint owns
// FakeConnection objects by call token and presents them to the engine as ConnectionPort pointers.
// A test fills the public fields first; the inline getters return them unchanged, and the inline
// setters write them, so the test can read back what the engine set. Each connection carries its
// own lock count and log, apart from the endpoint's log. The inline accessors touch the public
// fields without m_mutex, so a test must set them before the engine runs, or order the accesses in
// some other way.
class FakeConnection final : public ConnectionPort {
public:
  explicit FakeConnection(std::string token) : m_token(std::move(token)) {}

  /// Locks taken and not yet released.
  int lockCount() const {
    // Taken even for a plain read, because a test may ask for the count while an engine thread is
    // still changing it.
    std::lock_guard lock(m_mutex);
    return m_locks;
  }
  // Counts rather than sets a flag, so two locks with no release give lockCount() 2 and one
  // forgotten release among several still shows.
  void addLock() {
    std::lock_guard lock(m_mutex);
    ++m_locks;
  }
  // The reference lives only as long as the connection, so don't keep it beyond the endpoint that
  // owns both.
  CallLog& log() { return m_log; }

  // State a test sets up; read by the engine only while it holds the lock.
  std::string callAddress;
  std::string remoteAddress;
  std::string remotePartyNumber;
  std::string conferenceRoom;
  std::string radiostationIdf;
  std::time_t connectionStartTime = 0;
  // These flags are independent: nothing here keeps a combination consistent, so a test must set
  // every flag that the scenario relies on.
  bool mcuMember = false, answeringSide = false, mixListening = false, simplex = false, listening = false;
  bool conferenceInvite = false, conferenceJoin = false, audioPaired = false;
  // IsLocalGroupChannelCall is worked out from these three, so there is no fourth flag to keep in
  // step.
  bool localGroup1 = false, localGroup2 = false, localGroup3 = false;
  int holdResult = 1, retrieveResult = 1;
  bool held = false, remoteHold = false;
  // Written through SetSwitchedAway and SetSwitchedIn; the class has no getter for them, so a test
  // checks the fields directly.
  bool switchedAway = false, switchedIn = false;
  // Empty means that no switch address is set; HasSwitchAddress relies on that.
  std::string switchAddress;
  // The second and third flags have queries of their own, while group1On reaches the engine
  // through GetRadioControlOnCount.
  bool group1On = false, group2On = false, group3On = false;
  std::string radioControlAddress, radioControlBlock1, radioControlBlock2;
  // Value-initialised, like callData below, so that a test which never fills the record doesn't
  // hand indeterminate values to the engine.
  foundation::USER_REQUEST_MSG buttonReference{};
  foundation::CALL_PROPERTY_DATA callData{};
  std::string playDevice, recordDevice, secondPlayDevice, secondRecordDevice;

  void Unlock() override;
  std::string GetCallToken() const override { return m_token; }
  void SetButtonReference(const foundation::USER_REQUEST_MSG& request) override;
  // Copies the whole record, so later changes to the caller's copy don't reach the connection.
  void GetButtonReference(foundation::USER_REQUEST_MSG& out) const override { out = buttonReference; }
  // Reads the mode from the button record, not from the simplex field. With simplex true and
  // buttonReference.property.simplex 0, IsSimplexCall() is true and this is false; set both if a
  // test needs them to agree.
  bool GetButtonSimplexMode() const override { return buttonReference.property.simplex != 0; }
  void FillCallPropertyData(foundation::CALL_PROPERTY_DATA& out) const override { out = callData; }
  std::string GetCallAddress() const override { return callAddress; }
  std::string GetRemoteAddress() const override { return remoteAddress; }
  std::string GetRemotePartyNumber() const override { return remotePartyNumber; }
  std::string GetConferenceRoom() const override { return conferenceRoom; }
  std::string GetRadiostationIdf() const override { return radiostationIdf; }
  std::time_t GetConnectionStartTime() const override { return connectionStartTime; }
  bool IsMcuMember() const override { return mcuMember; }
  bool IsAnsweringSide() const override { return answeringSide; }
  bool IsMixListeningCall() const override { return mixListening; }
  bool IsSimplexCall() const override { return simplex; }
  bool IsListeningCall() const override { return listening; }
  bool IsConferenceInviteCall() const override { return conferenceInvite; }
  bool IsConferenceJoinCall() const override { return conferenceJoin; }
  bool IsAudioPaired() const override { return audioPaired; }
  bool IsLocalGroup1Call() const override { return localGroup1; }
  bool IsLocalGroup2Call() const override { return localGroup2; }
  bool IsLocalGroup3Call() const override { return localGroup3; }
  // One flag is enough: localGroup2 alone makes this true.
  bool IsLocalGroupChannelCall() const override { return localGroup1 || localGroup2 || localGroup3; }
  int HoldCall() override;
  int RetrieveCall() override;
  bool IsHeld() const override { return held; }
  bool IsRemoteHold() const override { return remoteHold; }
  void SetSwitchedAway(bool on) override { switchedAway = on; }
  void SetSwitchedIn(bool on) override { switchedIn = on; }
  void SetSwitchAddress(const std::string& address) override { switchAddress = address; }
  // Passing an empty string to SetSwitchAddress therefore clears the address.
  bool HasSwitchAddress() const override { return !switchAddress.empty(); }
  void SetEnforcedDurationLimit(unsigned seconds) override;
  void SetOriginatingText(const std::string& text) override;
  void SetGgsControlAddress(const std::string& address) override;
  void SetGgsControlCall(bool on) override;
  // Overwrites the field that GetConferenceRoom reads, so the engine sees its own change and the
  // value set up by the test is gone.
  void SetConferenceRoom(const std::string& room) override { conferenceRoom = room; }
  void SetHuntingCall(bool on) override;
  // The first play and record devices can only be set through this interface; a test reads
  // playDevice and recordDevice to see the result.
  void SetSoundPlayDevice(const std::string& device) override { playDevice = device; }
  void SetSoundRecordDevice(const std::string& device) override { recordDevice = device; }
  std::string GetSecondSoundPlayDevice() const override { return secondPlayDevice; }
  std::string GetSecondSoundRecordDevice() const override { return secondRecordDevice; }
  // Unlike the first pair, the second devices can be read back by the engine, so a value set here
  // changes what GetSecondSoundPlayDevice answers next.
  void SetSecondSoundPlayDevice(const std::string& device) override { secondPlayDevice = device; }
  void SetSecondSoundRecordDevice(const std::string& device) override { secondRecordDevice = device; }
  bool SwitchReceiveDevice() override;
  bool SwitchTransmitDevice() override;
  void SetReverseMute(int on) override;
  void SendRadioControlState01(bool on) override;
  void SendRadioControlState06(bool on) override;
  void SendRadioControlState11(bool on) override;
  bool IsGroup2ControlOn() const override { return group2On; }
  bool IsGroup3ControlOn() const override { return group3On; }
  // Ranges from 0 to 3. With group1On and group3On set and group2On clear, the sum is 1 + 0 + 1 =
  // 2.
  int GetRadioControlOnCount() const override { return (group1On ? 1 : 0) + (group2On ? 1 : 0) + (group3On ? 1 : 0); }
  std::string GetRadioControlAddress() const override { return radioControlAddress; }
  std::string GetRadioControlAddressBlock1() const override { return radioControlBlock1; }
  std::string GetRadioControlAddressBlock2() const override { return radioControlBlock2; }
  void SendUserInput(const std::string& text) override;
  void SendUserInputTone(char tone, unsigned durationMs) override;
  void SendUserInputIndicationTone(char tone, unsigned durationMs) override;

private:
  // Const, so GetCallToken can read it from any thread without taking m_mutex.
  const std::string m_token;
  // Mutable so that lockCount(), a const method, can lock it.
  mutable std::mutex m_mutex;
  int m_locks = 0;
  CallLog m_log;
};

// Owns every connection in its two containers; the pointers and references it gives out are
// borrowed and must never be deleted by the engine or a test.
class FakeEndPoint final : public EndPointPort {
public:
  /// Adds a connection the engine can find by its token.
  FakeConnection& addConnection(const std::string& token);
  /// Removes it, as the stack does once a call is cleaned up; a test holding a pointer must drop it.
  void removeConnection(const std::string& token);
  // Returns the concrete class instead of ConnectionPort, which lets a test reach the fields, the
  // lock count and the log.
  FakeConnection* connection(const std::string& token);
  /// Locks taken on all connections and not released.
  int openLocks() const;
  // Holds the endpoint's own log; what is recorded on a connection must be looked up in that
  // connection's log.
  CallLog& log() { return m_log; }

  // Answers a test sets up.
  int initResult = 1;
  std::string defaultSoundPlayDevice = "headset #1";
  std::string telefoneDocumentizeDevice;
  int incomingQueueSize = 3;
  int autoAnswerOnBusyMode = 0;
  int hungoffMode = 0;
  std::string defaultRoomName;
  std::vector<std::string> rooms;
  std::string forwardingAddress;
  std::string firstAliasName = "operator";
  /// The token a Make...Call gives its new connection; empty: the call cannot be placed.
  std::string nextCallToken;
  int answerResult = 1;
  int userClearResult = 1;

  int InitEndPoint() override;
  ConnectionPort* FindConnectionWithLock(const std::string& token) override;
  bool HasConnection(const std::string& token) override;
  std::vector<std::string> GetAllConnections() override;
  bool ClearCall(const std::string& token, int reason) override;
  ConnectionPort* MakeCallLocked(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeSimplexCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeDuplexPttCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeMixListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeConferenceInviteCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeConferenceJoinCall(const foundation::USER_REQUEST_MSG& request, const std::string& room,
                                         std::string& token) override;
  ConnectionPort* MakeCircularCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  ConnectionPort* MakeRadiostationCall(const foundation::USER_REQUEST_MSG& request, std::string& token) override;
  int AnswerCall(const std::string& token, const foundation::USER_REQUEST_MSG* request) override;
  int UserClearCall(const foundation::USER_REQUEST_MSG& request) override;
  int AttachButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) override;
  bool UpdateButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) override;
  void ConsultationTransfer(const std::string& primaryToken, const std::string& secondaryToken) override;
  void EnableForwarding(const std::string& target) override;
  void DisableForwarding() override;
  std::string GetForwardingAddress() override;
  std::string GetFirstLocalAliasName() override { return firstAliasName; }
  void GatekeeperRequest() override;
  void SetRadiostationState(const RadiostationStates& states) override;
  /// The last table the engine handed over.
  RadiostationStates radiostationStates() const;
  std::string GetDefaultSoundPlayDevice() override;
  bool SetSoundTelefoneDocumentizeDevice(const std::string& device) override;
  std::string GetSoundTelefoneDocumentizeDevice() override;
  int GetIncomingQueueSize() override { return incomingQueueSize; }
  // The spelling follows the port's method name. Correcting it here alone would break the build,
  // because override needs an exact match.
  int GetTerminalAutoAnswerOnBysyMode() override { return autoAnswerOnBusyMode; }
  int GetTerminalHungoffMode() override { return hungoffMode; }
  std::string GetDefaultRoomName() override;
  void SetDefaultRoomName(const std::string& room) override;
  bool McuIsContainsRoom(const std::string& room) override;

private:
  ConnectionPort* makeCall(const char* kind, const foundation::USER_REQUEST_MSG& request, std::string& token);

  mutable std::mutex m_mutex;
  // The unique_ptr keeps each connection at a fixed address. Adding other tokens, or moving the
  // pointer into m_removed, leaves a ConnectionPort pointer held by the engine valid; the
  // connection itself holds a mutex and could not be moved.
  std::map<std::string, std::unique_ptr<FakeConnection>> m_connections;
  // A vector rather than a map by token, so two removed connections that used the same token can
  // both be kept. They are destroyed with the endpoint at the latest.
  std::vector<std::unique_ptr<FakeConnection>> m_removed;  // kept: the engine may still hold a lock
  RadiostationStates m_stationStates;
  CallLog m_log;
};

}  // namespace engine::test
