/*
 * Holds the media-free defaults of a logical channel: the addresses are recorded and accepted, and
 * starting or closing just flips the atomic running flag.
 */
#include "h323stack/h323_channel.h"

namespace h323 {

H323Channel::H323Channel(H323Connection& connection, const AudioCapability& capability, Directions direction,
                         uint8_t sessionID)
    : m_connection(connection), m_capability(capability), m_direction(direction), m_sessionID(sessionID) {}

H323Channel::~H323Channel() = default;

bool H323Channel::SetRemoteAddresses(std::optional<TransportAddress> media, std::optional<TransportAddress> control) {
  m_remoteMediaAddress = media;
  m_remoteControlAddress = control;
  return true;
}

// An override calls this last, after its media has started, so that IsRunning() does not report a
// channel whose start failed.
bool H323Channel::Start() {
  m_running = true;
  return true;
}

void H323Channel::Close() { m_running = false; }

bool H323Channel::SendUserInputTone(char, unsigned) { return false; }

}  // namespace h323
