// h323stack/h323_channel.h - One logical channel of a call, as H.245 and fast start open and close it.
//
// The signalling part negotiates the channel (number, direction, capability, transport addresses); the
// media part derives from this class to carry the audio (RTP session, codec, sound channel) and is created
// through H323Connection::CreateLogicalChannel. The base class carries no media.
#pragma once

#include "h323stack/h245_message.h"

#include <atomic>
#include <optional>

namespace h323 {

/// The RTP session of a call's audio, its only media: every channel of a call runs in it.
inline constexpr uint8_t kAudioSession = 1;

class H323Connection;

class H323Channel {
public:
  enum Directions { IsBidirectional, IsTransmitter, IsReceiver };

  H323Channel(H323Connection& connection, const AudioCapability& capability, Directions direction, uint8_t sessionID);
  virtual ~H323Channel();
  H323Channel(const H323Channel&) = delete;
  H323Channel& operator=(const H323Channel&) = delete;

  H323Connection& GetConnection() const { return m_connection; }
  Directions GetDirection() const { return m_direction; }
  uint16_t GetNumber() const { return m_number; }
  void SetNumber(uint16_t number) { m_number = number; }
  uint8_t GetSessionID() const { return m_sessionID; }
  const AudioCapability& GetCapability() const { return m_capability; }

  /// The local RTP address (meaningful for a receiving channel) and RTCP address offered to the far end.
  virtual std::optional<TransportAddress> GetLocalMediaAddress() const { return std::nullopt; }
  virtual std::optional<TransportAddress> GetLocalControlAddress() const { return std::nullopt; }
  /// The far end's RTP and RTCP addresses, from its OpenLogicalChannel or Ack. False rejects them.
  virtual bool SetRemoteAddresses(std::optional<TransportAddress> media, std::optional<TransportAddress> control);

  /// Starts the media of the channel; called once the channel is agreed on both sides.
  virtual bool Start();
  /// Stops the media; called once, before the channel is released.
  virtual void Close();
  bool IsRunning() const { return m_running; }

  /// Sends one user-input tone in the media stream (RFC 2833 events). The base class has no media stream
  /// and returns false.
  virtual bool SendUserInputTone(char tone, unsigned durationMs);

protected:
  std::optional<TransportAddress> m_remoteMediaAddress;
  std::optional<TransportAddress> m_remoteControlAddress;

private:
  H323Connection& m_connection;
  AudioCapability m_capability;
  Directions m_direction;
  uint8_t m_sessionID;
  uint16_t m_number = 0;
  std::atomic<bool> m_running{false};
};

}  // namespace h323
