// engine/connection_begin_options.h - what a call set-up is asked to do beside the button's request.
#pragma once

#include <string>

namespace engine {

/// What Connection_Begin is asked to do beside the request.
struct ConnectionBeginOptions {
  std::string token;             // an offered call to answer; empty for a new call
  bool mixListening = false;
  bool listening = false;        // no outgoing-call report to the main window and no ring-back
  bool conferenceInvite = false;
  bool circularMember = false;   // a member call of a circular number
  bool groupMember = false;      // a member call of a group number
  bool hunting = false;          // a member call of a hunting group
  std::string originatingText;   // carried in the new call's record when not empty
  std::string conferenceRoom;    // the room of a new circular or group member call
  bool radiostationCall = false;
};

}  // namespace engine
