// engine/peer_host_events.cpp - The notify thread's reports about other terminals: lost, state updated,
// busy and free. The free list and the call-back learn of each; the main window gets the report as a
// state of the call it has with that terminal, or as the terminal's own state when there is no call.
#include "engine/call_back.h"
#include "engine/call_sets.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/state_records.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace engine {
namespace {

/// The dotted text of an IPv4 address kept in network byte order.
std::string DottedAddress(std::uint32_t networkOrder) {
  unsigned char bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace

void CCallBack::Host_Busy(const foundation::HOST_STATE_MSG& record) {
  const std::string host = DottedAddress(record.address);
  OnHostState(false, host);
  if (m_CallSets.HasAddress(CallSet::Held, host) || m_CallSets.HasAddress(CallSet::OutgoingListening, host))
    m_DialogQueue.Post(foundation::HOST_BUSY, sizeof record, &record);
  else if (!m_CallSets.HasAddress(CallSet::Established, host))
    m_DialogQueue.Post(foundation::TERMINAL_BUSY, sizeof record, &record);
}

void CCallBack::Host_Free(const foundation::HOST_STATE_MSG& record) {
  const std::string host = DottedAddress(record.address);
  OnHostState(true, host);
  if (m_CallSets.HasCallWithHost(host))
    m_DialogQueue.Post(foundation::HOST_FREE, sizeof record, &record);
  else
    m_DialogQueue.Post(foundation::TERMINAL_FREE, sizeof record, &record);
}

void CCallBack::Host_StateUpdate(const foundation::HOST_STATE_MSG& record) {
  if (!m_CallSets.HasCallWithHost(DottedAddress(record.address)))
    m_DialogQueue.Post(foundation::HOST_STATE_UPDATE, sizeof record, &record);
}

void CCallBack::Host_Lost(const foundation::HOST_STATE_MSG& record) {
  if (!m_CallSets.HasCallWithHost(DottedAddress(record.address)))
    m_DialogQueue.Post(foundation::HOST_LOST, sizeof record, &record);
}

}  // namespace engine
