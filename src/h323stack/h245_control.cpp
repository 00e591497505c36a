/*
 * Works out one call's H.245 capability exchange and master/slave determination without any I/O of
 * its own. configure() sets our side, start() appends our opening messages, and handle() turns
 * each arriving message into state changes plus the replies the caller has to send in order. The
 * two procedures run side by side and either may finish first, so each has its own state. Failure
 * is a flag next to that state, which reset() clears with the rest of the negotiation.
 */
#include "h323stack/h245_control.h"

#include "platform/trace.h"

#include <algorithm>
#include <random>

namespace h323 {

namespace {
// Determination numbers are 24 bits wide, and differences between them wrap at the same width.
constexpr uint32_t kNumberMask = 0xFFFFFF;
constexpr unsigned kMaxDeterminationRetries = 10;

/// A fresh determination number after a clash; both ends pick anew, so it must not be derived from the old one.
uint32_t freshNumber() {
  // One generator per thread, so calls on different threads need no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  return random() & kNumberMask;
}

// The decision in an Ack describes its receiver, so callers pass the opposite of our own status.
H245Message ack(bool receiverIsMaster) {
  H245Message m = H245Message::make(H245Message::Kind::MasterSlaveDeterminationAck);
  m.decisionMaster = receiverIsMaster;
  return m;
}
}  // namespace

void H245Control::configure(unsigned terminalType, std::vector<AudioCapability> localCapabilities,
                            uint32_t determinationNumber) {
  m_terminalType = terminalType;
  m_local = std::move(localCapabilities);
  m_number = determinationNumber & kNumberMask;
}

void H245Control::reset() {
  H245Control fresh;
  // The default-built object clears the sequence, retries and flags, while the current number is
  // carried over, even one picked after a Reject.
  fresh.configure(m_terminalType, std::move(m_local), m_number);
  *this = std::move(fresh);
}

H245Message H245Control::makeDetermination() const {
  H245Message m = H245Message::make(H245Message::Kind::MasterSlaveDetermination);
  m.terminalType = m_terminalType;
  m.statusDeterminationNumber = m_number;
  return m;
}

void H245Control::start(std::vector<H245Message>& out) {
  if (m_started) return;
  m_started = true;
  H245Message tcs = H245Message::make(H245Message::Kind::TerminalCapabilitySet);
  // The first set carries 1; handle() compares the far end's Ack with this value.
  tcs.sequenceNumber = ++m_sequence;
  tcs.audioCapabilities = m_local;
  tcs.userInputBasicString = true;
  tcs.userInputDtmf = true;
  tcs.userInputHookflash = true;
  out.push_back(std::move(tcs));
  // A determination that arrived before start() has already moved the state on, and then ours is
  // not sent.
  if (m_msd == MsdState::Idle) {
    out.push_back(makeDetermination());
    m_msd = MsdState::OutgoingAwaitingResponse;
  }
}

H245Control::MasterSlave H245Control::decide(unsigned remoteType, uint32_t remoteNumber) const {
  if (remoteType < m_terminalType) return MasterSlave::Master;
  if (remoteType > m_terminalType) return MasterSlave::Slave;
  // The distance is taken modulo 2^24. With ours 0xFFFFFF and theirs 5 it is 6, so we are master;
  // the far end computes 0xFFFFFA and becomes slave. Distances 0 and 0x800000 look the same from
  // both ends and settle nothing.
  const uint32_t diff = (remoteNumber - m_number) & kNumberMask;
  if (diff == 0 || diff == 0x800000) return MasterSlave::Indeterminate;
  return diff < 0x800000 ? MasterSlave::Master : MasterSlave::Slave;
}

std::optional<AudioCapability> H245Control::commonCapability() const {
  // The outer loop gives our order priority. Local 20 frames against remote 10 yields 10, and a
  // remote 0 is raised to 1.
  for (const AudioCapability& local : m_local)
    for (const AudioCapability& remote : m_remote)
      if (local.codec == remote.codec)
        return AudioCapability{local.codec, std::max(1u, std::min(local.framesPerPacket, remote.framesPerPacket))};
  return std::nullopt;
}

bool H245Control::handle(const H245Message& in, std::vector<H245Message>& out) {
  using K = H245Message::Kind;
  switch (in.kind) {
    case K::TerminalCapabilitySet: {
      m_remote = in.audioCapabilities;
      m_remoteBasicString = in.userInputBasicString;
      m_remoteDtmf = in.userInputDtmf;
      m_remoteCapabilitiesReceived = true;
      H245Message reply = H245Message::make(K::TerminalCapabilitySetAck);
      reply.sequenceNumber = in.sequenceNumber;
      out.push_back(reply);
      return true;
    }
    case K::TerminalCapabilitySetAck:
      // An Ack for another sequence number changes nothing but still counts as handled.
      if (in.sequenceNumber == m_sequence) m_localCapabilitiesAcked = true;
      return true;
    case K::TerminalCapabilitySetReject:
      CTRACE(2, "H245\tCapability set rejected by the far end");
      m_failed = true;
      return true;
    case K::MasterSlaveDetermination: {
      MasterSlave status = decide(in.terminalType, in.statusDeterminationNumber);
      if (status == MasterSlave::Indeterminate) {
        out.push_back(H245Message::make(K::MasterSlaveDeterminationReject));
        return true;
      }
      // Our verdict stays pending until the far end's Ack confirms it. This also covers both ends
      // having sent determinations at once.
      m_pendingStatus = status;
      out.push_back(ack(status == MasterSlave::Slave));
      m_msd = MsdState::IncomingAwaitingResponse;
      return true;
    }
    case K::MasterSlaveDeterminationAck: {
      const MasterSlave told = in.decisionMaster ? MasterSlave::Master : MasterSlave::Slave;
      if (m_msd == MsdState::OutgoingAwaitingResponse) {
        m_status = told;
        // The far end holds its own result pending and needs this Ack to finish.
        out.push_back(ack(told == MasterSlave::Slave));
        m_msd = MsdState::Done;
      } else if (m_msd == MsdState::IncomingAwaitingResponse) {
        if (told != m_pendingStatus) {
          CTRACE(2, "H245\tMaster/slave acknowledgement contradicts the determination");
          m_failed = true;
        }
        m_status = m_pendingStatus;
        m_msd = MsdState::Done;
      }
      return true;
    }
    case K::MasterSlaveDeterminationReject:
      // Ten Rejects are retried; the eleventh fails the negotiation.
      if (++m_retries > kMaxDeterminationRetries) {
        m_failed = true;
        return true;
      }
      m_number = freshNumber();
      out.push_back(makeDetermination());
      m_msd = MsdState::OutgoingAwaitingResponse;
      return true;
    case K::MasterSlaveDeterminationRelease:
      CTRACE(3, "H245\tMaster/slave determination released by the far end");
      m_msd = MsdState::Idle;
      return true;
    default:
      return false;
  }
}

}  // namespace h323
