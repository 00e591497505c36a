// call/mcu_member_buffers.h - The conference side of one call: a ring per other member of its room, filled
// with what that member says and mixed into what this call sends.
//
// Any thread: the media threads of every member write into the rings and the call's own encoder reads the
// mix. One lock guards the dictionary; each ring has its own lock (AudioBuffer). Nothing here takes another
// lock, so the rooms may call in while they hold the room lock.
#pragma once

#include "audio/audio_buffer.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace call {

class McuMemberBuffers {
public:
  /// A new empty ring of 2 x g_PcmBufferBytes for `member`; an existing ring for it is kept.
  void McuAddMember(const std::string& member);
  /// Drops the ring of `member` and what it held.
  void McuRemoveMember(const std::string& member);
  /// Zeroes `length` bytes of `buffer` and adds into it the oldest audio of every ring (saturating). True.
  bool McuReadAudio(void* buffer, int length);
  /// Appends `length` bytes to the ring of `member` (the oldest bytes give way); dropped without a ring. True.
  bool McuWriteMemberAudio(const std::string& member, const void* data, int length);
  /// Whether a ring for `member` exists.
  bool HasMember(const std::string& member) const;

  /// The room the call joined, kept here for the audio threads; empty before it joined one.
  void SetRoom(const std::string& room);
  std::string GetRoom() const;

private:
  mutable std::mutex m_mcuMutex;
  std::map<std::string, audio::AudioBuffer, std::less<>> m_mcuMemberBuffers;
  std::string m_room;
};

}  // namespace call
