// call/conference_rooms.h - What placing and answering calls need of the terminal's conference rooms.
// The endpoint works without rooms (every room is unknown, every member is refused) until a room keeper
// is given to it.
#pragma once

#include <string>

namespace call {

class ConferenceRooms {
public:
  virtual ~ConferenceRooms() = default;
  virtual bool McuIsContainsRoom(const std::string& room) = 0;
  /// Adds the call `token` to `room`, creating the room when it does not exist; false when refused.
  virtual bool McuAddMember(const std::string& room, const std::string& token) = 0;
};

}  // namespace call
