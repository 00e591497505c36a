// foundation/state_records.h - Records of the terminal state exchange and of the radio stations: peer
// host states, named station and line states, receive and transmit events, station requests, and the
// best-signal voter's configuration and selection.
#pragma once

#include "foundation/time_stamp.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace foundation {

/// The state of a peer terminal, 24 bytes.
struct HOST_STATE_MSG {
  std::uint32_t living;
  std::uint32_t address;            // IPv4, network byte order
  TIME_STAMP stamp;
};
static_assert(sizeof(HOST_STATE_MSG) == 24);
static_assert(offsetof(HOST_STATE_MSG, stamp) == 8);

/// A station, line or node name with its state, 160 bytes. Producers may fill the name to its last
/// byte without a terminator.
struct NAME_STATE_MSG {
  char szName[128];
  std::uint8_t state;
  std::uint8_t reserved[7];
  TIME_STAMP stamp;
  std::uint32_t value;              // by code: the peer's priority in the low 8 bits for a taken station;
                                    // the line mode in bits 8-15 for a line state
  std::uint32_t reserved2;
};
static_assert(sizeof(NAME_STATE_MSG) == 160);
static_assert(offsetof(NAME_STATE_MSG, state) == 128);
static_assert(offsetof(NAME_STATE_MSG, stamp) == 136);
static_assert(offsetof(NAME_STATE_MSG, value) == 152);

/// A receive (squelch) event of a radio station, 152 bytes. Also called SQUELCH_STATE_MSG, the form
/// it has in the state datagrams.
struct RADIO_RECEIVE_MSG {
  std::uint32_t hostAddress;        // the reporting terminal's IPv4; 0 in records the engine builds
  char szStationId[128];
  std::uint32_t channelKind;        // 1 a receive event; any other value transmit
  TIME_STAMP stamp;
};
static_assert(sizeof(RADIO_RECEIVE_MSG) == 152);
static_assert(offsetof(RADIO_RECEIVE_MSG, szStationId) == 4);
static_assert(offsetof(RADIO_RECEIVE_MSG, channelKind) == 132);
static_assert(offsetof(RADIO_RECEIVE_MSG, stamp) == 136);

/// How long this terminal held a station's transmitter, 160 bytes.
struct RADIO_TRANSMIT_TIME_MSG {
  std::uint32_t reserved;
  char szStationId[128];
  std::uint32_t reserved2;
  TIME_STAMP start;                 // zero when the station was never taken
  std::uint32_t duration;           // milliseconds
  std::uint32_t reserved3;
};
static_assert(sizeof(RADIO_TRANSMIT_TIME_MSG) == 160);
static_assert(offsetof(RADIO_TRANSMIT_TIME_MSG, szStationId) == 4);
static_assert(offsetof(RADIO_TRANSMIT_TIME_MSG, start) == 136);
static_assert(offsetof(RADIO_TRANSMIT_TIME_MSG, duration) == 152);

/// A frequency or state request for a radio station and its result, 160 bytes.
struct RADIOSTATION_REQUEST_MSG {
  char szStationId[4];              // at most three characters
  char szText[128];                 // the frequency text, three decimals in a result
  std::int32_t result;              // 0 or more success (the float bits of the frequency), else a failure code
  std::uint8_t kind;                // 1 read the frequency, 2 set it, 3 read the station's state
  std::uint8_t reserved[7];
  TIME_STAMP stamp;
};
static_assert(sizeof(RADIOSTATION_REQUEST_MSG) == 160);
static_assert(offsetof(RADIOSTATION_REQUEST_MSG, szText) == 4);
static_assert(offsetof(RADIOSTATION_REQUEST_MSG, result) == 132);
static_assert(offsetof(RADIOSTATION_REQUEST_MSG, kind) == 136);
static_assert(offsetof(RADIOSTATION_REQUEST_MSG, stamp) == 144);

/// Upper bound of radio-control units in a voter's configuration and selection.
inline constexpr std::size_t kBssMaxDevices = 16;

/// One radio-control unit in the voter's configuration or selection: its name and the state of its
/// eight channels (configuration: 2 candidate, 3 unused; selection: 0 candidate, 1 selected, 3 unused).
struct BSS_DEVICE_CHANNELS {
  char szDevice[64];
  std::uint32_t channelState[8];
};
static_assert(sizeof(BSS_DEVICE_CHANNELS) == 96);

/// The best-signal voter's configuration, 1552 bytes.
struct BSS_CONFIG_MSG {
  std::uint32_t count;              // 1..16
  std::uint32_t hangTime;           // milliseconds
  std::uint32_t earlyDecisionTime;
  std::uint32_t resetTime;
  BSS_DEVICE_CHANNELS devices[kBssMaxDevices];
};
static_assert(sizeof(BSS_CONFIG_MSG) == 16 + 16 * 96);
static_assert(offsetof(BSS_CONFIG_MSG, devices) == 16);

/// The voter's selection, 1540 bytes.
struct BSS_SELECTION_MSG {
  std::uint32_t count;              // 1..16
  BSS_DEVICE_CHANNELS devices[kBssMaxDevices];
};
static_assert(sizeof(BSS_SELECTION_MSG) == 1540);
static_assert(offsetof(BSS_SELECTION_MSG, devices) == 4);

/// The station selected in a radio group, 272 bytes; an empty station clears the group's selection.
struct RADIO_GROUP_SELECTION_MSG {
  TIME_STAMP stamp;
  char szGroupId[128];
  char szStationId[128];
};
static_assert(sizeof(RADIO_GROUP_SELECTION_MSG) == 272);
static_assert(offsetof(RADIO_GROUP_SELECTION_MSG, szGroupId) == 16);
static_assert(offsetof(RADIO_GROUP_SELECTION_MSG, szStationId) == 144);

static_assert(std::is_trivially_copyable_v<NAME_STATE_MSG> && std::is_standard_layout_v<NAME_STATE_MSG>);
static_assert(std::is_trivially_copyable_v<BSS_SELECTION_MSG> && std::is_standard_layout_v<BSS_SELECTION_MSG>);

}  // namespace foundation
