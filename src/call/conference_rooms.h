// call/conference_rooms.h - What the endpoint and its calls need of the terminal's conference rooms.
// McuRooms (mcu_rooms.h) keeps them; tests may give the endpoint a stand-in.
#pragma once

#include <string>
#include <vector>

namespace call {

class ConferenceRooms {
public:
  virtual ~ConferenceRooms() = default;
  virtual bool McuIsContainsRoom(const std::string& room) = 0;
  /// Adds the call `token` to `room`, creating the room when it does not exist; false when refused.
  virtual bool McuAddMember(const std::string& room, const std::string& token) = 0;
  /// Takes the call `token` out of `room`; the room goes when its last member left.
  virtual void McuRemoveMember(const std::string& room, const std::string& token) = 0;
  /// Clears every call of `room` and drops the room.
  virtual void McuCloseAllConnectionsInRoom(const std::string& room) = 0;
  /// Asks the link thread to hold (retrieve) every member of `room` but `token`; false without such a room.
  virtual bool McuHoldAllMember(const std::string& room, const std::string& token) = 0;
  virtual bool McuRetrieveAllMember(const std::string& room, const std::string& token) = 0;
  /// A copy of the room's tokens in joining order; empty without such a room.
  virtual std::vector<std::string> McuGetAllMember(const std::string& room) = 0;
  /// The mix `token` hears, `length` bytes into `buffer`; false when it is no member of an existing `room`.
  virtual bool ReadAudio(const std::string& token, void* buffer, int length, const std::string& room) = 0;
  /// Hands what `token` said to the other members of `room`; false without such a room.
  virtual bool WriteAudio(const std::string& token, const void* buffer, int length, const std::string& room) = 0;
};

}  // namespace call
