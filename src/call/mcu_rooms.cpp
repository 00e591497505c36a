/*
 * Keeps the conference rooms as lists of call tokens, each with a weak link to that call's rings,
 * and routes audio between them. Joining and leaving wire and unwire rings on both sides;
 * WriteAudio then fills the listeners' rings and ReadAudio mixes the reader's own. One lock guards
 * the rooms. Calls into the endpoint and posts to the link thread are made with it free, while
 * ring operations may run under it, so the order is room lock first, then a call's ring lock.
 */
#include "call/mcu_rooms.h"

#include "foundation/call_records.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>

namespace call {

bool McuRooms::McuIsContainsRoom(const std::string& room) {
  CTRACE(3, "Enter - McuIsContainsRoom\tRoom:{}", room);
  std::lock_guard guard(m_roomMutex);
  return m_rooms.contains(room);
}

std::string McuRooms::roomOfKey(const std::string& key) {
  // Adding and removing both translate the key here, so a local GGS control joins and leaves the
  // default room. The other methods take the room name as given.
  return foundation::IsLocalGgsControl(key) ? m_calls.GetDefaultRoomName() : key;
}

bool McuRooms::McuAddMember(const std::string& roomKey, const std::string& token) {
  const std::string room = roomOfKey(roomKey);
  CTRACE(3, "Enter - McuAddMember\tRoom:{}\tToken:{}", room, token);
  // Looked up before the room lock is taken, so the endpoint is not called under it. The result
  // may be null.
  std::shared_ptr<McuMemberBuffers> joining = m_calls.FindConferenceMember(token);
  std::lock_guard guard(m_roomMutex);
  // Creates the room when it is missing; the push at the end gives it its first member.
  Room& members = m_rooms[room];
  if (std::ranges::any_of(members, [&](const Member& m) { return m.token == token; })) {
    CTRACE(3, "Exit - McuAddMember\tRoom:{}\tToken:{} already a member", room, token);
    return true;
  }
  // Tested after the duplicate check, so a call already in a full room still gets true.
  if (members.size() >= kMaxMembers) {
    CTRACE(3, "Exit - McuAddMember\tRoom:{}\tToken:{} refused: the room is full", room, token);
    return false;
  }
  if (joining) joining->SetRoom(room);
  // Wires both directions. When C joins A and B, A and B each get a ring for C, and C gets rings
  // for A and B. A member whose call is gone is skipped on both sides.
  for (const Member& other : members) {
    if (auto buffers = other.buffers.lock()) {
      buffers->McuAddMember(token);
      if (joining) joining->McuAddMember(other.token);
    }
  }
  if (joining && room == kLoopbackRoom) joining->McuAddMember(token);
  // Added after the loop, so the newcomer is not wired to itself there. A token without buffers
  // still takes a place in the room but exchanges no audio.
  members.push_back({token, joining});
  CTRACE(3, "Exit - McuAddMember\tRoom:{}\tToken:{}", room, token);
  return true;
}

void McuRooms::McuRemoveMember(const std::string& roomKey, const std::string& token) {
  const std::string room = roomOfKey(roomKey);
  CTRACE(3, "Enter - McuRemoveMember\tRoom:{}\tToken:{}", room, token);
  std::lock_guard guard(m_roomMutex);
  const auto found = m_rooms.find(room);
  if (room.empty() || found == m_rooms.end()) {
    CTRACE(3, "Exit - McuRemoveMember\tRoom:{}\tToken:{} no such room", room, token);
    return;
  }
  Room& members = found->second;
  const auto leaving = std::ranges::find(members, token, &Member::token);
  if (leaving == members.end()) {
    CTRACE(3, "Exit - McuRemoveMember\tRoom:{}\tToken:{} no member", room, token);
    return;
  }
  // Null when the call is already gone; the others still drop their rings for it and the entry is
  // still removed.
  const std::shared_ptr<McuMemberBuffers> leavingBuffers = leaving->buffers.lock();
  for (const Member& other : members) {
    if (other.token == token) continue;
    if (auto buffers = other.buffers.lock()) {
      buffers->McuRemoveMember(token);
      if (leavingBuffers) leavingBuffers->McuRemoveMember(other.token);
    }
  }
  // It hears the room no more (nor itself, had it a ring of its own): its reads give silence.
  if (leavingBuffers) {
    leavingBuffers->McuRemoveMember(token);
    leavingBuffers->SetRoom({});
  }
  // Erased only after the loop, because erasing moves the vector's elements and would invalidate
  // the iterator. If the room goes too, members is a dangling reference from then on.
  members.erase(leaving);
  if (members.empty()) m_rooms.erase(found);
  CTRACE(3, "Exit - McuRemoveMember\tRoom:{}\tToken:{}", room, token);
}

void McuRooms::McuCloseAllConnectionsInRoom(const std::string& room) {
  CTRACE(3, "Enter - McuCloseAllConnectionsInRoom\tRoom:{}", room);
  if (room.empty()) return;
  const std::vector<std::string> tokens = McuGetAllMember(room);
  // Clearing locks each call: done on the copy, with the room lock free.
  for (const std::string& token : tokens)
    if (!token.empty()) m_calls.RetrieveAndClearCall(token);
  {
    std::lock_guard guard(m_roomMutex);
    // Clearing does not wait for the calls to end, so members may still be listed; they go with
    // the room. The room is looked up again because it may have vanished while the lock was free.
    if (auto found = m_rooms.find(room); found != m_rooms.end() && !found->second.empty()) m_rooms.erase(found);
  }
  CTRACE(3, "Exit - McuCloseAllConnectionsInRoom\tRoom:{}", room);
}

bool McuRooms::postToOthers(std::uint32_t code, const std::string& room, const std::string& token) {
  if (room.empty()) return false;
  std::vector<std::string> tokens;
  {
    std::lock_guard guard(m_roomMutex);
    const auto found = m_rooms.find(room);
    if (found == m_rooms.end()) return false;
    // Tokens are copied so that posting happens without the room lock. A room holding only the
    // excepted token posts nothing and still returns true.
    for (const Member& m : found->second) tokens.push_back(m.token);
  }
  for (const std::string& other : tokens) {
    if (other.empty() || other == token) continue;
    // Zero-initialised because the whole record is posted, including the bytes behind the token's
    // text.
    foundation::TOKEN_STAMP_MSG record{};
    foundation::GetTimeStamp(&record.stamp);
    foundation::copyText(record.szToken, other);
    m_linkQueue.Post(code, sizeof record, &record);
  }
  return true;
}

bool McuRooms::McuHoldAllMember(const std::string& room, const std::string& token) {
  CTRACE(3, "Enter - McuHoldAllMember\tRoom:{}\tToken:{}", room, token);
  const bool known = postToOthers(foundation::HOLD_CONFERENCE_CALL, room, token);
  CTRACE(3, "Exit - McuHoldAllMember\tRoom:{}\tToken:{}", room, token);
  return known;
}

bool McuRooms::McuRetrieveAllMember(const std::string& room, const std::string& token) {
  CTRACE(3, "Enter - McuRetrieveAllMember\tRoom:{}\tToken:{}", room, token);
  const bool known = postToOthers(foundation::RETRIEVE_CONFERENCE_CALL, room, token);
  CTRACE(3, "Exit - McuRetrieveAllMember\tRoom:{}\tToken:{}", room, token);
  return known;
}

std::vector<std::string> McuRooms::McuGetAllMember(const std::string& room) {
  CTRACE(3, "Enter - McuGetAllMember\tRoom:{}", room);
  std::vector<std::string> tokens;
  std::lock_guard guard(m_roomMutex);
  if (auto found = m_rooms.find(room); found != m_rooms.end())
    for (const Member& m : found->second) tokens.push_back(m.token);
  CTRACE(3, "Exit - McuGetAllMember\tRoom:{}", room);
  return tokens;
}

bool McuRooms::ReadAudio(const std::string& token, void* buffer, int length, const std::string& room) {
  std::shared_ptr<McuMemberBuffers> reader;
  {
    std::lock_guard guard(m_roomMutex);
    const auto found = m_rooms.find(room);
    if (found == m_rooms.end()) return false;
    const auto member = std::ranges::find(found->second, token, &Member::token);
    if (member == found->second.end()) return false;
    // The strong pointer keeps the rings alive after the lock is released, so mixing does not hold
    // up other threads that need the rooms. If the call is gone, the read returns false.
    reader = member->buffers.lock();
  }
  return reader && reader->McuReadAudio(buffer, length);
}

bool McuRooms::WriteAudio(const std::string& token, const void* buffer, int length, const std::string& room) {
  // The lock is held for the whole delivery, so membership cannot change midway. With A, B and C
  // in a room, A's audio lands in the rings for A at B and C, while A's own buffers have no such
  // ring and drop it.
  std::lock_guard guard(m_roomMutex);
  const auto found = m_rooms.find(room);
  if (found == m_rooms.end()) return false;
  // Only the room "loopback" gives a call a ring for itself, so writing to every member is enough.
  for (const Member& m : found->second)
    if (auto buffers = m.buffers.lock()) buffers->McuWriteMemberAudio(token, buffer, length);
  return true;
}

}  // namespace call
