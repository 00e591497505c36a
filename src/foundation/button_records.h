// foundation/button_records.h - The call button's record and the request a button posts, plus the small
// records of the page editor.
//
// All records between threads are flat, little-endian and copied by value into the queues; their sizes
// and field offsets are fixed and checked below. Texts are zero-terminated in their fields (record_text.h).
#pragma once

#include "foundation/time_stamp.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace foundation {

static_assert(std::endian::native == std::endian::little, "records are laid out little-endian");

/// A button caption's font, laid out as the 60-byte font record of the original stored settings.
struct LOGFONT {
  std::int32_t lfHeight;
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 60);
static_assert(offsetof(LOGFONT, lfItalic) == 20);
static_assert(offsetof(LOGFONT, lfFaceName) == 28);

/// Set on the id of every button that carries a function number (`function` not 0 when it was created).
inline constexpr std::uint32_t kSpecialButtonIdBit = 0x80000000u;

/// Everything about one call button, 1300 bytes. Writers clear the whole record before filling it.
struct BUTTON_PROPERTY_MSG {
  std::uint32_t buttonId;        // bit 31: function button
  std::uint32_t mode;            // blink mode in the low four bits
  std::uint32_t type;            // 1 momentary, 2 latching, 4 switched off
  std::uint32_t function;        // 0 address button, 1..27 function number
  std::uint32_t state;           // display state 0..10 (5: the button of a held call)
  char speaker[128];             // play device
  char microphone[128];          // record device
  char additionalSpeaker[128];   // second play device
  char additionalMicrophone[128];  // second record device
  char caption[128];
  char address[128];
  char alias[128];
  char gateway[128];             // full address: address, or address "@" gateway
  std::int32_t column;
  std::int32_t row;
  std::uint32_t autoAnswer;
  std::uint32_t connectSpeaker;
  std::uint32_t connectMicrophone;
  std::uint32_t secondSpeakerEnabled;
  std::uint32_t secondMicrophoneEnabled;
  std::uint32_t simplex;
  std::uint32_t duplexHandsetPtt;
  std::uint32_t fromButton;      // 1 in requests built by a button or a dialer
  std::int32_t width;
  std::int32_t height;
  LOGFONT font;
  std::uint32_t isStation;       // the address is a channel of a radio station (groups 1-3)
  std::uint32_t isStationControl;  // group 3, the station's control channel
  std::uint32_t isStationGroup1;   // group 1, receive
  std::uint32_t isStationGroup2;   // group 2, transmit
  char stationId[128];
  std::uint32_t bkColor;         // 0x00BBGGRR
};
static_assert(sizeof(BUTTON_PROPERTY_MSG) == 1300);
static_assert(offsetof(BUTTON_PROPERTY_MSG, type) == 8);
static_assert(offsetof(BUTTON_PROPERTY_MSG, function) == 12);
static_assert(offsetof(BUTTON_PROPERTY_MSG, state) == 16);
static_assert(offsetof(BUTTON_PROPERTY_MSG, speaker) == 20);
static_assert(offsetof(BUTTON_PROPERTY_MSG, microphone) == 148);
static_assert(offsetof(BUTTON_PROPERTY_MSG, additionalSpeaker) == 276);
static_assert(offsetof(BUTTON_PROPERTY_MSG, additionalMicrophone) == 404);
static_assert(offsetof(BUTTON_PROPERTY_MSG, caption) == 532);
static_assert(offsetof(BUTTON_PROPERTY_MSG, address) == 660);
static_assert(offsetof(BUTTON_PROPERTY_MSG, alias) == 788);
static_assert(offsetof(BUTTON_PROPERTY_MSG, gateway) == 916);
static_assert(offsetof(BUTTON_PROPERTY_MSG, column) == 1044);
static_assert(offsetof(BUTTON_PROPERTY_MSG, autoAnswer) == 1052);
static_assert(offsetof(BUTTON_PROPERTY_MSG, simplex) == 1072);
static_assert(offsetof(BUTTON_PROPERTY_MSG, duplexHandsetPtt) == 1076);
static_assert(offsetof(BUTTON_PROPERTY_MSG, fromButton) == 1080);
static_assert(offsetof(BUTTON_PROPERTY_MSG, width) == 1084);
static_assert(offsetof(BUTTON_PROPERTY_MSG, font) == 1092);
static_assert(offsetof(BUTTON_PROPERTY_MSG, isStation) == 1152);
static_assert(offsetof(BUTTON_PROPERTY_MSG, isStationControl) == 1156);
static_assert(offsetof(BUTTON_PROPERTY_MSG, isStationGroup1) == 1160);
static_assert(offsetof(BUTTON_PROPERTY_MSG, isStationGroup2) == 1164);
static_assert(offsetof(BUTTON_PROPERTY_MSG, stationId) == 1168);
static_assert(offsetof(BUTTON_PROPERTY_MSG, bkColor) == 1296);

/// The request of a call button, 1320 bytes: the button as it was at the press, then the time stamp.
struct USER_REQUEST_MSG {
  BUTTON_PROPERTY_MSG property;
  std::uint8_t reserved[4];      // zero; puts the stamp on its 8-byte boundary
  TIME_STAMP stamp;
};
static_assert(sizeof(USER_REQUEST_MSG) == 1320);
static_assert(offsetof(USER_REQUEST_MSG, stamp) == 1304);

/// True for the id of a function button.
constexpr bool IsSpecialButtonId(std::uint32_t buttonId) { return (buttonId & kSpecialButtonIdBit) != 0; }

/// The page menu's request to add a button at a cell, 16 bytes.
struct ADD_BUTTON_REQUEST {
  std::uint32_t pageId;
  std::int32_t column;
  std::int32_t row;
  std::uint32_t kind;            // 0 ordinary, 1 radio, 2 intercom-line button
};
static_assert(sizeof(ADD_BUTTON_REQUEST) == 16);

/// A page added to a panel (or refused because a page of that name exists), 144 bytes, zero-filled.
struct PAGE_RECORD {
  std::uint32_t panelId;
  std::uint32_t pageId;
  std::int32_t rows;
  std::int32_t columns;
  char name[128];                // at most 63 characters, zero-terminated
};
static_assert(sizeof(PAGE_RECORD) == 144);
static_assert(offsetof(PAGE_RECORD, name) == 16);

static_assert(std::is_trivially_copyable_v<BUTTON_PROPERTY_MSG> && std::is_standard_layout_v<BUTTON_PROPERTY_MSG>);
static_assert(std::is_trivially_copyable_v<USER_REQUEST_MSG> && std::is_standard_layout_v<USER_REQUEST_MSG>);

}  // namespace foundation
