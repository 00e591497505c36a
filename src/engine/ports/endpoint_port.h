// engine/ports/endpoint_port.h - What the engine uses of the terminal's H.323 endpoint (CMyEndPoint over
// H323EndPoint). The link thread owns the endpoint and calls it directly; the endpoint reports back by
// posting records to the link queue.
#pragma once

#include "engine/ports/connection_port.h"
#include "engine/ports/radiostation_state.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class EndPointPort {
public:
  virtual ~EndPointPort() = default;

  /// Starts the listeners (and the gatekeeper registration); the result is returned by Initialise.
  virtual int InitEndPoint() = 0;

  // Connections by call token. A found connection comes back locked; ConnectionLock unlocks it.
  virtual ConnectionPort* FindConnectionWithLock(const std::string& token) = 0;
  virtual bool HasConnection(const std::string& token) = 0;
  virtual std::vector<std::string> GetAllConnections() = 0;
  /// Clears the call asynchronously; false when no connection has the token.
  virtual bool ClearCall(const std::string& token, int reason) = 0;

  ConnectionLock FindConnection(const std::string& token) { return ConnectionLock(FindConnectionWithLock(token)); }

  // Placing calls: each gives the new connection locked (the caller unlocks it) and its token, or none.
  virtual ConnectionPort* MakeCallLocked(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeSimplexCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeDuplexPttCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeMixListeningCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeConferenceInviteCall(const foundation::USER_REQUEST_MSG& request,
                                                   std::string& token) = 0;
  virtual ConnectionPort* MakeConferenceJoinCall(const foundation::USER_REQUEST_MSG& request,
                                                 const std::string& room, std::string& token) = 0;
  virtual ConnectionPort* MakeCircularCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;
  virtual ConnectionPort* MakeRadiostationCall(const foundation::USER_REQUEST_MSG& request, std::string& token) = 0;

  /// Answers the offered call; `request` may be null (the connection keeps the one it holds).
  virtual int AnswerCall(const std::string& token, const foundation::USER_REQUEST_MSG* request) = 0;
  virtual int UserClearCall(const foundation::USER_REQUEST_MSG& request) = 0;
  virtual int AttachButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) = 0;
  virtual bool UpdateButtonReference(const std::string& token, const foundation::USER_REQUEST_MSG& request) = 0;
  virtual void ConsultationTransfer(const std::string& primaryToken, const std::string& secondaryToken) = 0;

  // Forwarding.
  virtual void EnableForwarding(const std::string& target) = 0;
  virtual void DisableForwarding() = 0;
  virtual std::string GetForwardingAddress() = 0;
  /// The first of the endpoint's local alias names; empty when it has none.
  virtual std::string GetFirstLocalAliasName() = 0;

  virtual void GatekeeperRequest() = 0;

  /// Replaces the endpoint's copy of the engine's radio-station state table (under the copy's own lock).
  virtual void SetRadiostationState(const RadiostationStates& states) = 0;

  // Settings of "EndPointParameters".
  virtual std::string GetDefaultSoundPlayDevice() = 0;
  virtual bool SetSoundTelefoneDocumentizeDevice(const std::string& device) = 0;
  virtual std::string GetSoundTelefoneDocumentizeDevice() = 0;
  virtual int GetIncomingQueueSize() = 0;
  virtual int GetTerminalAutoAnswerOnBysyMode() = 0;
  virtual int GetTerminalHungoffMode() = 0;

  // Conference rooms.
  virtual std::string GetDefaultRoomName() = 0;
  virtual void SetDefaultRoomName(const std::string& room) = 0;
  virtual bool McuIsContainsRoom(const std::string& room) = 0;
};

/// The call's connection, locked, in the owner's endpoint slot; empty without an endpoint or a connection of
/// that token.
inline ConnectionLock FindCall(const std::unique_ptr<EndPointPort>& endPoint, const std::string& token) {
  if (!endPoint) return {};
  return endPoint->FindConnection(token);
}

}  // namespace engine
