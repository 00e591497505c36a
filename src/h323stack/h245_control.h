// h323stack/h245_control.h - Master-slave determination and capability exchange of one call's H.245.
//
// Pure logic: each operation appends the messages to send to `out`. The connection feeds it what arrives
// and sends what it returns, over the tunnel or the separate H.245 channel.
#pragma once

#include "h323stack/h245_message.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace h323 {

class H245Control {
public:
  enum class MasterSlave { Indeterminate, Master, Slave };

  /// `determinationNumber` is the random 24-bit number of the determination (tests fix it).
  void configure(unsigned terminalType, std::vector<AudioCapability> localCapabilities, uint32_t determinationNumber);

  /// Forgets the negotiation (keeping the configuration), for a restart on another channel.
  void reset();
  /// Our TerminalCapabilitySet and MasterSlaveDetermination (once).
  void start(std::vector<H245Message>& out);
  /// Handles a negotiation message; false when `in` is not one (the caller handles it).
  bool handle(const H245Message& in, std::vector<H245Message>& out);

  bool started() const { return m_started; }
  bool capabilitiesReceived() const { return m_remoteCapabilitiesReceived; }
  bool capabilitiesAcknowledged() const { return m_localCapabilitiesAcked; }
  bool capabilityExchangeDone() const { return m_remoteCapabilitiesReceived && m_localCapabilitiesAcked; }
  MasterSlave masterSlave() const { return m_status; }
  bool masterSlaveDone() const { return m_status != MasterSlave::Indeterminate; }
  /// True when the far end rejected our capabilities or the determination failed too often.
  bool failed() const { return m_failed; }

  const std::vector<AudioCapability>& localCapabilities() const { return m_local; }
  const std::vector<AudioCapability>& remoteCapabilities() const { return m_remote; }
  bool remoteUserInputString() const { return m_remoteBasicString; }
  bool remoteUserInputDtmf() const { return m_remoteDtmf; }

  /// Our transmit capability: the first local capability the far end can receive, in local order, with no
  /// more frames in a packet than the far end said it can take.
  std::optional<AudioCapability> commonCapability() const;

private:
  enum class MsdState { Idle, OutgoingAwaitingResponse, IncomingAwaitingResponse, Done };

  MasterSlave decide(unsigned remoteType, uint32_t remoteNumber) const;
  H245Message makeDetermination() const;

  unsigned m_terminalType = 50;
  uint32_t m_number = 0;
  std::vector<AudioCapability> m_local;
  std::vector<AudioCapability> m_remote;
  bool m_remoteBasicString = false;
  bool m_remoteDtmf = false;
  bool m_started = false;
  bool m_remoteCapabilitiesReceived = false;
  bool m_localCapabilitiesAcked = false;
  uint8_t m_sequence = 0;
  MsdState m_msd = MsdState::Idle;
  MasterSlave m_status = MasterSlave::Indeterminate;
  MasterSlave m_pendingStatus = MasterSlave::Indeterminate;
  unsigned m_retries = 0;
  bool m_failed = false;
};

}  // namespace h323
