// foundation/device_records.h - Records exchanged with the USB device threads: channel events and
// commands, device reports, line and terminal state, station volumes, best-signal commands and levels,
// and the per-thread traffic statistics.
#pragma once

#include "foundation/time_stamp.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace foundation {

/// An event of a control device's channel, or a command to it, 152 bytes.
/// Events: 1 busy, 2 free, 3 incoming call, 4 call ended, 8 status report; commands: 3 press, 4 release.
struct INTERFACE_CHANNEL_MSG {
  std::uint32_t event;
  std::uint32_t channel;
  char szDevice[128];
  TIME_STAMP stamp;
};
static_assert(sizeof(INTERFACE_CHANNEL_MSG) == 152);
static_assert(offsetof(INTERFACE_CHANNEL_MSG, channel) == 4);
static_assert(offsetof(INTERFACE_CHANNEL_MSG, szDevice) == 8);
static_assert(offsetof(INTERFACE_CHANNEL_MSG, stamp) == 136);

/// A device name or an address with a time stamp, 144 bytes.
struct ADDRESS_MSG {
  char szAddress[128];
  TIME_STAMP stamp;
};
static_assert(sizeof(ADDRESS_MSG) == 144);
static_assert(offsetof(ADDRESS_MSG, stamp) == 128);

/// The line-state words of a radio-control unit, 176 bytes.
struct LINE_STATUS_MSG {
  TIME_STAMP stamp;
  char szDevice[128];
  std::uint16_t lineState[11];
  std::uint16_t reserved;
  std::uint32_t index;              // line number 1..8, or the unit's station interface number; 0 for words 8-10
  std::uint32_t reserved2;
};
static_assert(sizeof(LINE_STATUS_MSG) == 176);
static_assert(offsetof(LINE_STATUS_MSG, szDevice) == 16);
static_assert(offsetof(LINE_STATUS_MSG, lineState) == 144);
static_assert(offsetof(LINE_STATUS_MSG, index) == 168);

/// The terminal-state words of an intercom-line unit, 160 bytes: interfaces 1 to 4, then the common
/// words A and B. Also called TERMINAL_STATUS_MSG and GGS_TERMINAL_STATE_MSG.
struct TERMINAL_STATE_MSG {
  TIME_STAMP stamp;
  char szDevice[128];
  std::uint16_t state[6];
  std::uint32_t interfaceNumber;    // 1..4; 0 before the first interface report
};
static_assert(sizeof(TERMINAL_STATE_MSG) == 160);
static_assert(offsetof(TERMINAL_STATE_MSG, szDevice) == 16);
static_assert(offsetof(TERMINAL_STATE_MSG, state) == 144);
static_assert(offsetof(TERMINAL_STATE_MSG, interfaceNumber) == 156);

/// A level for one channel of a radio-control unit, 160 bytes.
struct RADIOSTATION_VOLUME_MSG {
  std::uint32_t kind;               // 5
  std::uint32_t channel;
  char szDevice[128];
  double level;
  TIME_STAMP stamp;
};
static_assert(sizeof(RADIOSTATION_VOLUME_MSG) == 160);
static_assert(offsetof(RADIOSTATION_VOLUME_MSG, szDevice) == 8);
static_assert(offsetof(RADIOSTATION_VOLUME_MSG, level) == 136);
static_assert(offsetof(RADIOSTATION_VOLUME_MSG, stamp) == 144);

/// Switches best-signal measurement of a station's channel on (kind 6) or off (kind 7), 280 bytes.
struct BSS_COMMAND_MSG {
  std::uint32_t kind;
  std::uint32_t channel;            // the station's control channel on the unit
  char szDevice[128];
  char szGroupId[128];              // radio group id
  TIME_STAMP stamp;
};
static_assert(sizeof(BSS_COMMAND_MSG) == 280);
static_assert(offsetof(BSS_COMMAND_MSG, szGroupId) == 136);
static_assert(offsetof(BSS_COMMAND_MSG, stamp) == 264);

/// Signal levels of a radio-control unit's eight channels, 96 bytes; a level above 0 means a signal.
struct BSS_RESULT_MSG {
  char szDevice[64];
  float levels[8];                  // station indexes 1..8
};
static_assert(sizeof(BSS_RESULT_MSG) == 96);
static_assert(offsetof(BSS_RESULT_MSG, levels) == 64);

/// Frame counts of one USB frame identifier in the statistics record.
struct USB_FRAME_COUNTS {
  std::uint32_t lastSequence;
  std::uint32_t reserved;
  std::uint64_t frames;
  std::uint64_t skippedTotal;       // the thread's skipped total when the last such frame passed
};
static_assert(sizeof(USB_FRAME_COUNTS) == 24);

/// Traffic statistics of one USB device thread, 4312 bytes, posted whole every second.
struct USB_STATISTIC_MSG {
  char szDevice[254];
  char serialNumber[10];            // zero-terminated only when shorter than the field
  std::uint32_t productId;
  std::uint32_t vendorId;
  std::int64_t averageStart;        // microseconds since 1970
  std::uint64_t bytesReceived;
  std::uint64_t bytesSent;
  std::uint64_t audioBytesReceived;
  std::uint64_t audioBytesSent;
  std::uint32_t receiveRate;        // bytes per second, now and on average
  std::uint32_t averageReceiveRate;
  std::uint32_t sendRate;
  std::uint32_t averageSendRate;
  std::uint32_t audioReceiveRate;
  std::uint32_t averageAudioReceiveRate;
  std::uint32_t audioSendRate;
  std::uint32_t averageAudioSendRate;
  std::uint64_t reserved;
  std::uint32_t lastReadLength;
  std::uint32_t tickInterval;       // milliseconds since the previous statistics tick
  std::uint32_t receivePacketLength;
  std::uint32_t sendPacketLength;
  std::uint64_t reserved2;
  USB_FRAME_COUNTS received[82];    // frame identifier 0x1000 + index
  USB_FRAME_COUNTS sent[82];
};
static_assert(sizeof(USB_STATISTIC_MSG) == 4312);
static_assert(offsetof(USB_STATISTIC_MSG, productId) == 264);
static_assert(offsetof(USB_STATISTIC_MSG, averageStart) == 272);
static_assert(offsetof(USB_STATISTIC_MSG, receiveRate) == 312);
static_assert(offsetof(USB_STATISTIC_MSG, lastReadLength) == 352);
static_assert(offsetof(USB_STATISTIC_MSG, received) == 376);
static_assert(offsetof(USB_STATISTIC_MSG, sent) == 2344);

static_assert(std::is_trivially_copyable_v<INTERFACE_CHANNEL_MSG> && std::is_standard_layout_v<INTERFACE_CHANNEL_MSG>);
static_assert(std::is_trivially_copyable_v<USB_STATISTIC_MSG> && std::is_standard_layout_v<USB_STATISTIC_MSG>);

}  // namespace foundation
