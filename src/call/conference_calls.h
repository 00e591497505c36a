// call/conference_calls.h - What the conference rooms need of the endpoint: the conference side of a call,
// clearing a call, and the default room name.
#pragma once

#include "call/mcu_member_buffers.h"

#include <memory>
#include <string>

namespace call {

class ConferenceCalls {
public:
  virtual ~ConferenceCalls() = default;
  /// The member rings of the call `token`, kept alive by the pointer; none when the library has no such call.
  virtual std::shared_ptr<McuMemberBuffers> FindConferenceMember(const std::string& token) = 0;
  /// Takes the call off hold and asks the library to clear it (EndedByLocalUser) without waiting.
  virtual void RetrieveAndClearCall(const std::string& token) = 0;
  virtual std::string GetDefaultRoomName() = 0;
};

}  // namespace call
