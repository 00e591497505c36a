// foundation/call_records.h - Records about calls: the call data that travels in the call set-up, and
// the reports and requests that the call layer, the engine and the main window exchange about a call.
//
// Every record is zero-filled before it is written; call tokens, addresses and names are texts of at most
// 127 bytes in 128-byte fields (record_text.h).
#pragma once

#include "foundation/button_records.h"
#include "foundation/time_stamp.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace foundation {

/// The terminal's own call data, 816 bytes. It is carried byte for byte in the call set-up between
/// terminals, so every offset is a wire format. Flags are 32-bit, 0 or 1.
struct CALL_PROPERTY_DATA {
  std::uint32_t bAnsweringSide;     // this terminal answered the call; never set in a set-up
  std::uint32_t bMixListeningCall;
  std::uint32_t bSimplexCall;
  std::uint32_t bListeningCall;
  std::uint32_t bOnHold;            // held by the far end
  std::uint32_t bCallDataText;
  char szCallDataText[128];         // the originating text the engine attached to the call
  std::uint32_t bLineCall;
  char szLineAddress[128];          // channel address of the local line the call is placed for
  std::uint32_t bGgsLineCall;
  char szGgsLineAddress[128];       // channel address of the local intercom control channel
  std::uint32_t bSwitchAddress;
  char szSwitchAddress[128];        // switch address; without the flag, the room name of an invite call
  std::uint32_t bFromGgsLine;       // line-release flag
  std::uint32_t bDuplexPttCall;     // duplex with handset push-to-talk
  std::uint32_t bExternalLine;      // the far address begins with an external line prefix
  char szLinePrefix[128];
  char szLineNumber[128];           // the digits between the prefix and the "@"
};
static_assert(sizeof(CALL_PROPERTY_DATA) == 816);
static_assert(offsetof(CALL_PROPERTY_DATA, bListeningCall) == 12);
static_assert(offsetof(CALL_PROPERTY_DATA, bCallDataText) == 20);
static_assert(offsetof(CALL_PROPERTY_DATA, szCallDataText) == 24);
static_assert(offsetof(CALL_PROPERTY_DATA, bLineCall) == 152);
static_assert(offsetof(CALL_PROPERTY_DATA, szLineAddress) == 156);
static_assert(offsetof(CALL_PROPERTY_DATA, bGgsLineCall) == 284);
static_assert(offsetof(CALL_PROPERTY_DATA, szGgsLineAddress) == 288);
static_assert(offsetof(CALL_PROPERTY_DATA, bSwitchAddress) == 416);
static_assert(offsetof(CALL_PROPERTY_DATA, szSwitchAddress) == 420);
static_assert(offsetof(CALL_PROPERTY_DATA, bFromGgsLine) == 548);
static_assert(offsetof(CALL_PROPERTY_DATA, bDuplexPttCall) == 552);
static_assert(offsetof(CALL_PROPERTY_DATA, bExternalLine) == 556);
static_assert(offsetof(CALL_PROPERTY_DATA, szLinePrefix) == 560);
static_assert(offsetof(CALL_PROPERTY_DATA, szLineNumber) == 688);

/// An offered or answered incoming call, 1344 bytes.
struct INCOMING_CALL_PROPERTY_MSG {
  char szToken[128];
  char szAddress[128];              // the caller: call address and "@" when there is one, then the remote address
  char szRemoteName[128];
  char szRemoteNumber[128];
  CALL_PROPERTY_DATA callData;
  TIME_STAMP stamp;
};
static_assert(sizeof(INCOMING_CALL_PROPERTY_MSG) == 1344);
static_assert(offsetof(INCOMING_CALL_PROPERTY_MSG, szAddress) == 128);
static_assert(offsetof(INCOMING_CALL_PROPERTY_MSG, callData) == 512);
static_assert(offsetof(INCOMING_CALL_PROPERTY_MSG, stamp) == 1328);

/// An established call, 2408 bytes. Records the engine builds itself fill only the remote name, the
/// request and the stamp.
struct CONNECTION_ESTABLISHED_PROPERTY_MSG {
  char szToken[128];
  char szRemoteName[128];           // the far party's address
  CALL_PROPERTY_DATA callData;
  USER_REQUEST_MSG request;
  TIME_STAMP stamp;
};
static_assert(sizeof(CONNECTION_ESTABLISHED_PROPERTY_MSG) == 2408);
static_assert(offsetof(CONNECTION_ESTABLISHED_PROPERTY_MSG, szRemoteName) == 128);
static_assert(offsetof(CONNECTION_ESTABLISHED_PROPERTY_MSG, callData) == 256);
static_assert(offsetof(CONNECTION_ESTABLISHED_PROPERTY_MSG, request) == 1072);
static_assert(offsetof(CONNECTION_ESTABLISHED_PROPERTY_MSG, stamp) == 2392);

/// A cleared call, 2560 bytes. The engine's own reports carry reason 255.
struct CONNECTION_CLEARED_PROPERTY_MSG {
  char szToken[128];
  char szAddress[128];
  std::uint32_t callEndReason;      // the H.323 call end reason number
  std::uint32_t duration;           // milliseconds, 0 when the call never started
  USER_REQUEST_MSG request;
  CALL_PROPERTY_DATA callData;
  std::uint32_t bAudioPaired;
  std::uint32_t bTransferred;       // transferred, or switched away by the engine
  std::uint32_t bTransferring;
  std::uint32_t bTransferSucceeded; // the secondary call of a completed consultation transfer
  std::uint8_t reserved[128];
  TIME_STAMP stamp;
};
static_assert(sizeof(CONNECTION_CLEARED_PROPERTY_MSG) == 2560);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, callEndReason) == 256);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, duration) == 260);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, request) == 264);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, callData) == 1584);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, bAudioPaired) == 2400);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, bTransferred) == 2404);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, bTransferring) == 2408);
static_assert(offsetof(CONNECTION_CLEARED_PROPERTY_MSG, stamp) == 2544);

/// The main window's report that a button could not be attached to a call, 1096 bytes.
struct CONNECTION_CLEARED_SHORT_MSG {
  char szToken[128];
  char szAddress[128];
  std::uint32_t callEndReason;      // 4
  std::uint32_t duration;           // 0
  std::uint8_t reserved[816];
  TIME_STAMP stamp;
};
static_assert(sizeof(CONNECTION_CLEARED_SHORT_MSG) == 1096);
static_assert(offsetof(CONNECTION_CLEARED_SHORT_MSG, callEndReason) == 256);
static_assert(offsetof(CONNECTION_CLEARED_SHORT_MSG, stamp) == 1080);

/// The far end is alerting, 1472 bytes.
struct ALERTING_PROPERTY_MSG {
  TIME_STAMP stamp;
  USER_REQUEST_MSG request;
  std::uint32_t bAlerting;          // 1 when the alerting message qualifies
  char szToken[128];
  std::uint32_t reserved;
};
static_assert(sizeof(ALERTING_PROPERTY_MSG) == 1472);
static_assert(offsetof(ALERTING_PROPERTY_MSG, request) == 16);
static_assert(offsetof(ALERTING_PROPERTY_MSG, bAlerting) == 1336);
static_assert(offsetof(ALERTING_PROPERTY_MSG, szToken) == 1340);

/// The far end is proceeding with the call, 1464 bytes.
struct CALL_PROGRESS_PROPERTY_MSG {
  TIME_STAMP stamp;
  USER_REQUEST_MSG request;
  char szToken[128];
};
static_assert(sizeof(CALL_PROGRESS_PROPERTY_MSG) == 1464);
static_assert(offsetof(CALL_PROGRESS_PROPERTY_MSG, szToken) == 1336);

/// A call was forwarded, 784 bytes.
struct FORWARD_CALL_PROPERTY_MSG {
  char szToken[128];
  char szForwardParty[256];         // the address the call is forwarded to
  char szRemoteAddress[256];
  char szOrigin[144];               // the connection's recorded origin, else the remote address
};
static_assert(sizeof(FORWARD_CALL_PROPERTY_MSG) == 784);
static_assert(offsetof(FORWARD_CALL_PROPERTY_MSG, szForwardParty) == 128);
static_assert(offsetof(FORWARD_CALL_PROPERTY_MSG, szRemoteAddress) == 384);
static_assert(offsetof(FORWARD_CALL_PROPERTY_MSG, szOrigin) == 640);

/// Two calls whose audio is joined, 272 bytes.
struct TOKEN_PAIR_MSG {
  char szToken[128];
  char szPairedToken[128];
  std::uint8_t reserved[16];
};
static_assert(sizeof(TOKEN_PAIR_MSG) == 272);
static_assert(offsetof(TOKEN_PAIR_MSG, szPairedToken) == 128);

/// A call token with a time stamp, 144 bytes: remote hold and retrieve, room hold and retrieve.
/// Also called CALL_TOKEN_MSG.
struct TOKEN_STAMP_MSG {
  TIME_STAMP stamp;
  char szToken[128];
};
static_assert(sizeof(TOKEN_STAMP_MSG) == 144);
static_assert(offsetof(TOKEN_STAMP_MSG, szToken) == 16);

/// A held, retrieved or refused call, 1592 bytes.
struct HOLD_STATE_PROPERTY_MSG {
  TIME_STAMP stamp;
  USER_REQUEST_MSG request;
  char szToken[128];
  char szAddress[128];
};
static_assert(sizeof(HOLD_STATE_PROPERTY_MSG) == 1592);
static_assert(offsetof(HOLD_STATE_PROPERTY_MSG, request) == 16);
static_assert(offsetof(HOLD_STATE_PROPERTY_MSG, szToken) == 1336);
static_assert(offsetof(HOLD_STATE_PROPERTY_MSG, szAddress) == 1464);

/// The main window's answer to an offered call, 2408 bytes: attach a button to it, or answer it with
/// that button. Also called INCOMING_ANSWER_MSG. The request is all zero when no button was found.
struct BUTTON_ATTACH_MSG {
  char szToken[128];
  char szAddress[128];
  CALL_PROPERTY_DATA callData;      // zero
  TIME_STAMP stamp;                 // the offered call's stamp
  USER_REQUEST_MSG request;
};
static_assert(sizeof(BUTTON_ATTACH_MSG) == 2408);
static_assert(offsetof(BUTTON_ATTACH_MSG, szAddress) == 128);
static_assert(offsetof(BUTTON_ATTACH_MSG, stamp) == 1072);
static_assert(offsetof(BUTTON_ATTACH_MSG, request) == 1088);

/// A call's sound device could not be opened, 280 bytes.
struct SOUND_DEVICE_MSG {
  char szToken[128];
  char szDevice[128];
  std::uint32_t value;              // 1
  std::uint8_t reserved[20];
};
static_assert(sizeof(SOUND_DEVICE_MSG) == 280);
static_assert(offsetof(SOUND_DEVICE_MSG, value) == 256);

static_assert(std::is_trivially_copyable_v<CALL_PROPERTY_DATA> && std::is_standard_layout_v<CALL_PROPERTY_DATA>);
static_assert(std::is_trivially_copyable_v<CONNECTION_CLEARED_PROPERTY_MSG>);
static_assert(std::is_trivially_copyable_v<BUTTON_ATTACH_MSG>);

}  // namespace foundation
