// call/mcu_rooms.h - The terminal's conference rooms: named lists of at most 17 calls whose members hear
// each other (and, in the room "loopback", themselves).
//
// Any thread. The room lock guards the lists and is held only for short work that takes no connection
// lock: a room remembers each member's rings (McuMemberBuffers, whose locks come after the room lock), and
// work that must lock or clear calls (closing a room) runs on a copy of the list taken under the room lock.
// So the media threads never wait under the room lock for a call's lock, whatever that call's threads hold.
#pragma once

#include "call/conference_calls.h"
#include "call/conference_rooms.h"
#include "foundation/queue.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace call {

class McuRooms final : public ConferenceRooms {
public:
  static constexpr std::size_t kMaxMembers = 17;
  static constexpr const char* kLoopbackRoom = "loopback";

  /// `calls` and `linkQueue` outlive the rooms.
  McuRooms(ConferenceCalls& calls, foundation::Queue& linkQueue) : m_calls(calls), m_linkQueue(linkQueue) {}

  bool McuIsContainsRoom(const std::string& room) override;
  /// A room key that is a local GGS control address means the default room.
  bool McuAddMember(const std::string& roomKey, const std::string& token) override;
  void McuRemoveMember(const std::string& roomKey, const std::string& token) override;
  void McuCloseAllConnectionsInRoom(const std::string& room) override;
  bool McuHoldAllMember(const std::string& room, const std::string& token) override;
  bool McuRetrieveAllMember(const std::string& room, const std::string& token) override;
  std::vector<std::string> McuGetAllMember(const std::string& room) override;
  bool ReadAudio(const std::string& token, void* buffer, int length, const std::string& room) override;
  bool WriteAudio(const std::string& token, const void* buffer, int length, const std::string& room) override;

private:
  struct Member {
    std::string token;
    std::weak_ptr<McuMemberBuffers> buffers;  // expired once the call is gone
  };
  using Room = std::vector<Member>;

  std::string roomOfKey(const std::string& key);
  /// Posts `code` with every token of `room` but `token`; false without such a room.
  bool postToOthers(std::uint32_t code, const std::string& room, const std::string& token);

  ConferenceCalls& m_calls;
  foundation::Queue& m_linkQueue;
  std::mutex m_roomMutex;
  std::map<std::string, Room, std::less<>> m_rooms;
};

}  // namespace call
