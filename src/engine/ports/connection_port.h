// engine/ports/connection_port.h - What the engine uses of one H.323 call (CMyConnection over
// H323Connection). The engine reaches a connection only through a ConnectionLock from
// EndPointPort::FindConnectionWithLock and drops the lock before its operation returns.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace foundation {
struct USER_REQUEST_MSG;
struct CALL_PROPERTY_DATA;
}  // namespace foundation

namespace engine {

class ConnectionPort {
public:
  virtual ~ConnectionPort() = default;

  /// Releases the lock that FindConnectionWithLock or a Make...Call took.
  virtual void Unlock() = 0;

  virtual std::string GetCallToken() const = 0;

  // The button request bound to the call.
  virtual void SetButtonReference(const foundation::USER_REQUEST_MSG& request) = 0;
  virtual void GetButtonReference(foundation::USER_REQUEST_MSG& out) const = 0;
  virtual bool GetButtonSimplexMode() const = 0;

  // Call data and addresses.
  virtual void FillCallPropertyData(foundation::CALL_PROPERTY_DATA& out) const = 0;
  virtual std::string GetCallAddress() const = 0;
  virtual std::string GetRemoteAddress() const = 0;
  virtual std::string GetRemotePartyNumber() const = 0;
  virtual std::string GetConferenceRoom() const = 0;
  virtual std::string GetRadiostationIdf() const = 0;
  /// Seconds since 1970 at which the call was connected.
  virtual std::time_t GetConnectionStartTime() const = 0;

  // Kind of call.
  virtual bool IsMcuMember() const = 0;
  virtual bool IsAnsweringSide() const = 0;
  virtual bool IsMixListeningCall() const = 0;
  virtual bool IsSimplexCall() const = 0;
  virtual bool IsListeningCall() const = 0;
  virtual bool IsConferenceInviteCall() const = 0;
  virtual bool IsConferenceJoinCall() const = 0;
  virtual bool IsAudioPaired() const = 0;
  virtual bool IsLocalGroup1Call() const = 0;
  virtual bool IsLocalGroup2Call() const = 0;
  virtual bool IsLocalGroup3Call() const = 0;
  virtual bool IsLocalGroupChannelCall() const = 0;

  // Hold.
  virtual int HoldCall() = 0;
  virtual int RetrieveCall() = 0;
  virtual bool IsHeld() const = 0;
  virtual bool IsRemoteHold() const = 0;

  // Connection switching.
  virtual void SetSwitchedAway(bool on) = 0;
  virtual void SetSwitchedIn(bool on) = 0;
  virtual void SetSwitchAddress(const std::string& address) = 0;
  virtual bool HasSwitchAddress() const = 0;
  virtual void SetEnforcedDurationLimit(unsigned seconds) = 0;

  // Call marks carried in the call data or kept by the connection.
  virtual void SetOriginatingText(const std::string& text) = 0;
  virtual void SetGgsControlAddress(const std::string& address) = 0;
  virtual void SetGgsControlCall(bool on) = 0;
  virtual void SetConferenceRoom(const std::string& room) = 0;
  virtual void SetHuntingCall(bool on) = 0;

  // Sound devices.
  virtual void SetSoundPlayDevice(const std::string& device) = 0;
  virtual void SetSoundRecordDevice(const std::string& device) = 0;
  virtual std::string GetSecondSoundPlayDevice() const = 0;
  virtual std::string GetSecondSoundRecordDevice() const = 0;
  virtual void SetSecondSoundPlayDevice(const std::string& device) = 0;
  virtual void SetSecondSoundRecordDevice(const std::string& device) = 0;
  virtual bool SwitchReceiveDevice() = 0;
  virtual bool SwitchTransmitDevice() = 0;
  /// May throw; the engine catches per call.
  virtual void SetReverseMute(int on) = 0;

  // Radio-control user input.
  virtual void SendRadioControlState01(bool on) = 0;
  virtual void SendRadioControlState06(bool on) = 0;
  virtual void SendRadioControlState11(bool on) = 0;
  virtual bool IsGroup2ControlOn() const = 0;
  virtual bool IsGroup3ControlOn() const = 0;
  virtual int GetRadioControlOnCount() const = 0;
  virtual std::string GetRadioControlAddress() const = 0;
  virtual std::string GetRadioControlAddressBlock1() const = 0;
  virtual std::string GetRadioControlAddressBlock2() const = 0;

  // User input.
  virtual void SendUserInput(const std::string& text) = 0;
  virtual void SendUserInputTone(char tone, unsigned durationMs) = 0;
  virtual void SendUserInputIndicationTone(char tone, unsigned durationMs) = 0;
};

/// A connection held under its lock; the lock is released when the handle goes away. Empty when no
/// connection had the token.
class ConnectionLock {
public:
  ConnectionLock() = default;
  /// Takes over a connection that is already locked (or none).
  explicit ConnectionLock(ConnectionPort* locked) : m_connection(locked) {}
  ~ConnectionLock() { reset(); }
  ConnectionLock(ConnectionLock&& other) noexcept : m_connection(other.m_connection) { other.m_connection = nullptr; }
  ConnectionLock& operator=(ConnectionLock&& other) noexcept {
    if (this != &other) {
      reset();
      m_connection = other.m_connection;
      other.m_connection = nullptr;
    }
    return *this;
  }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

  explicit operator bool() const { return m_connection != nullptr; }
  ConnectionPort* operator->() const { return m_connection; }
  ConnectionPort& operator*() const { return *m_connection; }
  ConnectionPort* get() const { return m_connection; }

  void reset() {
    if (m_connection != nullptr) {
      m_connection->Unlock();
      m_connection = nullptr;
    }
  }

private:
  ConnectionPort* m_connection = nullptr;
};

}  // namespace engine
