// engine/room_calls.h - CRoomCalls, the calls into this terminal's conference rooms: opening a room,
// inviting a subscriber into one, marking the room the next placed call joins, and, once the operator's
// call to a group or circular number is established, the calls that bring every member of that number
// into its room. The calls themselves are placed by the engine's call road.
//
// Threads: link thread only.
#pragma once

#include "engine/connection_begin_options.h"

#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Queue;
struct USER_REQUEST_MSG;
}  // namespace foundation

namespace engine {

class CToneSignals;
class EndPointPort;
class MainWindowPort;
struct OperatorMarks;

class CRoomCalls {
public:
  /// Places the call a request asks for with the given options; 1 when a new call was placed.
  using PlaceCall =
      std::function<int(const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options)>;
  /// Reports the button of `address` released, for the engine's own reason, to the main window only.
  using ReportReleased = std::function<void(const std::string& address)>;
  /// Makes room for the member calls: clears (true) or holds (false) the first established call.
  using MakeRoom = std::function<void(bool clear)>;

  /// Asks `mainWindow` for buttons and the dial string and posts the journal to `dialogQueue`; `endPoint`
  /// is the owner's slot of the endpoint, read at every use; `marks` keeps the room the next call joins.
  CRoomCalls(MainWindowPort& mainWindow, foundation::Queue& dialogQueue, const std::unique_ptr<EndPointPort>& endPoint,
             CToneSignals& toneSignals, OperatorMarks& marks, PlaceCall placeCall, ReportReleased reportReleased,
             MakeRoom makeRoom);
  CRoomCalls(const CRoomCalls&) = delete;
  CRoomCalls& operator=(const CRoomCalls&) = delete;

  /// Opens the room the request names (or the dial string's, or the endpoint's default room) by a call to
  /// it on this host; an error signal when the room exists already, nothing without a request.
  void Conference_OpenRoom(const foundation::USER_REQUEST_MSG* request);
  /// Invites the request's subscriber into `room` (or the dial string's, or the endpoint's default room);
  /// when the subscriber has no address or the room does not exist: the error signal, the released report
  /// and the journal.
  void Connection_InviteToConference(const foundation::USER_REQUEST_MSG& request, const std::string& room = {});
  /// Marks the dial string's room (or the endpoint's default room) as the room the next placed call joins.
  void Conference_PrepareJoin();
  /// The request of the main window's button with that address (or, with `byCaption`, that caption);
  /// false when there is none.
  bool MemberRequest(const std::string& member, bool byCaption, foundation::USER_REQUEST_MSG& request);

  // Group and circular member calls (group_numbers.cpp).
  void GroupNumber_CallMembers(const foundation::USER_REQUEST_MSG& request, const std::string& number);
  void CircularNumber_CallMembers(const foundation::USER_REQUEST_MSG& request, const std::string& number);

private:
  std::string ConferenceRoomName(const std::string& given);
  /// The address a conference invitation calls: the number plan's conversion of the request's address,
  /// else the address "@" gateway (or the address alone without a gateway).
  static std::string InviteAddress(const foundation::USER_REQUEST_MSG& request);
  void GroupNumber_CallMember(const foundation::USER_REQUEST_MSG& request, const std::string& number);
  void CircularNumber_CallMember(const foundation::USER_REQUEST_MSG& request, const std::string& number);
  /// Places one member's call into the room `number` with the given member flag.
  void CallRoomMember(const foundation::USER_REQUEST_MSG& given, const std::string& number,
                      ConnectionBeginOptions options);

  MainWindowPort& m_MainDialog;
  foundation::Queue& m_DialogQueue;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CToneSignals& m_ToneSignals;
  OperatorMarks& m_Marks;
  PlaceCall m_PlaceCall;
  ReportReleased m_ReportReleased;
  MakeRoom m_MakeRoom;
};

}  // namespace engine
