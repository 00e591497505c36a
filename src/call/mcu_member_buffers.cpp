/*
 * Holds what the other members say to one call until that call's encoder reads it. Writers append
 * to the ring under their own token, and a read adds all rings together into one frame. The room
 * name sits under the same lock as the rings but does not affect the mixing.
 */
#include "call/mcu_member_buffers.h"

#include "foundation/globals.h"
#include "platform/trace.h"

#include <cstring>

namespace call {

void McuMemberBuffers::McuAddMember(const std::string& member) {
  CTRACE(3, "Enter - McuAddMember\tToken:{}", member);
  {
    std::lock_guard guard(m_mcuMutex);
    // The ring's size is read when it is created; a later change of g_PcmBufferBytes does not
    // resize it. An existing ring keeps its audio.
    m_mcuMemberBuffers.try_emplace(member, 2 * foundation::g_PcmBufferBytes.load());
  }
  CTRACE(3, "Exit - McuAddMember\tToken:{}", member);
}

void McuMemberBuffers::McuRemoveMember(const std::string& member) {
  CTRACE(3, "Enter - McuRemoveMember\tToken:{}", member);
  {
    std::lock_guard guard(m_mcuMutex);
    if (auto it = m_mcuMemberBuffers.find(member); it != m_mcuMemberBuffers.end()) m_mcuMemberBuffers.erase(it);
  }
  CTRACE(3, "Exit - McuRemoveMember\tToken:{}", member);
}

bool McuMemberBuffers::McuReadAudio(void* buffer, int length) {
  if (length <= 0) return true;
  std::lock_guard guard(m_mcuMutex);
  // ReadMix adds to what the buffer holds, so it must start as silence; with no rings that silence
  // is the result.
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  if (m_mcuMemberBuffers.empty()) {
    CTRACE(3, "Exit - McuReadAudio\tRoom:{}", m_room);
    return true;
  }
  for (auto& [member, ring] : m_mcuMemberBuffers) ring.ReadMix(static_cast<int16_t*>(buffer), length);
  return true;
}

bool McuMemberBuffers::McuWriteMemberAudio(const std::string& member, const void* data, int length) {
  std::lock_guard guard(m_mcuMutex);
  // Audio from a member without a ring is dropped and still reported as written, so a writer
  // cannot tell the difference.
  if (auto it = m_mcuMemberBuffers.find(member); it != m_mcuMemberBuffers.end()) it->second.Write(data, length);
  return true;
}

bool McuMemberBuffers::HasMember(const std::string& member) const {
  std::lock_guard guard(m_mcuMutex);
  return m_mcuMemberBuffers.contains(member);
}

void McuMemberBuffers::SetRoom(const std::string& room) {
  std::lock_guard guard(m_mcuMutex);
  m_room = room;
}

std::string McuMemberBuffers::GetRoom() const {
  std::lock_guard guard(m_mcuMutex);
  return m_room;
}

}  // namespace call
