// ui/panel/button_section.cpp - The button key table and its reader and writer.
#include "ui/panel/button_section.h"

#include "foundation/record_text.h"
#include "platform/trace.h"

#include <array>
#include <cstring>
#include <string>

namespace ui {

namespace {

using foundation::BUTTON_PROPERTY_MSG;
using foundation::LOGFONT;
using Kind = ButtonKeyKind;

// Adds the position of the font inside the record, so font keys address their fields from the
// start of the record like all the other keys.
constexpr std::size_t fontField(std::size_t offsetInFont) { return offsetof(BUTTON_PROPERTY_MSG, font) + offsetInFont; }

// The order matters in two ways: the reader skips the first entry by position, and a page creating
// a button writes the first 22, which end at the height. A key inserted above that point moves
// another one out of the creation set. The names are the stored spelling, so a changed name makes
// existing sections read as the default. The kind must fit the field: Byte writes one byte, the
// other numbers four.
constexpr std::array<ButtonKey, kButtonKeyCount> kKeys = {{
    {"заголовок", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, caption), 0},
    {"адрес", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, address), 0},
    {"псевдоним", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, alias), 0},
    {"шлюз", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, gateway), 0},
    {"режим", Kind::Unsigned, offsetof(BUTTON_PROPERTY_MSG, mode), 0},
    {"тип", Kind::Unsigned, offsetof(BUTTON_PROPERTY_MSG, type), 0},
    {"Громкоговоритель/гарнитура", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, speaker), 0},
    {"Микрофон", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, microphone), 0},
    {"Additional Speaker", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, additionalSpeaker), 0},
    {"Additional Microphone", Kind::Text, offsetof(BUTTON_PROPERTY_MSG, additionalMicrophone), 0},
    {"Номер столбца расположения кнопки на странице", Kind::Signed, offsetof(BUTTON_PROPERTY_MSG, column), 0},
    {"Номер строки расположения кнопки на странице", Kind::Signed, offsetof(BUTTON_PROPERTY_MSG, row), 0},
    {"Автоматически отвечать на входные звонки по этой адресной кнопке", Kind::Boolean,
     offsetof(BUTTON_PROPERTY_MSG, autoAnswer), 0},
    {"Устанавливать симплексное соединение по этой адресной кнопке", Kind::Boolean,
     offsetof(BUTTON_PROPERTY_MSG, simplex), 0},
    {"Устанавливать дуплексное соединение по этой адресной кнопке с использованием телефонной тангенты",
     Kind::Boolean, offsetof(BUTTON_PROPERTY_MSG, duplexHandsetPtt), 0},
    {"Проключать громкоговоритель/гарнитуру", Kind::Boolean, offsetof(BUTTON_PROPERTY_MSG, connectSpeaker), 1},
    {"Проключать микрофон", Kind::Boolean, offsetof(BUTTON_PROPERTY_MSG, connectMicrophone), 1},
    {"Enabled second speaker/headset", Kind::Boolean, offsetof(BUTTON_PROPERTY_MSG, secondSpeakerEnabled), 1},
    {"Enabled second microphone", Kind::Boolean, offsetof(BUTTON_PROPERTY_MSG, secondMicrophoneEnabled), 1},
    {"Функция кнопки", Kind::Unsigned, offsetof(BUTTON_PROPERTY_MSG, function), 0},
    {"Ширина кнопки", Kind::Signed, offsetof(BUTTON_PROPERTY_MSG, width), 60},
    {"Высота кнопки", Kind::Signed, offsetof(BUTTON_PROPERTY_MSG, height), 50},
    {"lfHeight", Kind::Signed, fontField(offsetof(LOGFONT, lfHeight)), 10},
    {"lfWidth", Kind::Signed, fontField(offsetof(LOGFONT, lfWidth)), 0},
    {"lfEscapement", Kind::Signed, fontField(offsetof(LOGFONT, lfEscapement)), 0},
    {"lfWeight", Kind::Signed, fontField(offsetof(LOGFONT, lfWeight)), 400},
    {"lfItalic", Kind::Byte, fontField(offsetof(LOGFONT, lfItalic)), 0},
    {"lfUnderline", Kind::Byte, fontField(offsetof(LOGFONT, lfUnderline)), 0},
    {"lfStrikeOut", Kind::Byte, fontField(offsetof(LOGFONT, lfStrikeOut)), 0},
    {"lfCharSet", Kind::Byte, fontField(offsetof(LOGFONT, lfCharSet)), 204},
    {"lfOutPrecision", Kind::Byte, fontField(offsetof(LOGFONT, lfOutPrecision)), 2},
    {"lfClipPrecision", Kind::Byte, fontField(offsetof(LOGFONT, lfClipPrecision)), 0},
    {"lfQuality", Kind::Byte, fontField(offsetof(LOGFONT, lfQuality)), 0},
    {"lfPitchAndFamily", Kind::Byte, fontField(offsetof(LOGFONT, lfPitchAndFamily)), 0},
    {"lfFaceName", Kind::FaceName, fontField(offsetof(LOGFONT, lfFaceName)), 0},
    {"BkColor", Kind::Unsigned, offsetof(BUTTON_PROPERTY_MSG, bkColor), kDefaultButtonColour},
}};

// One size serves every Text key, so each field listed as Text must be a char array as long as the
// caption.
constexpr std::size_t kTextSize = sizeof(BUTTON_PROPERTY_MSG::caption);
constexpr std::size_t kFaceSize = sizeof(LOGFONT::lfFaceName);

// Returns a reference to the array rather than a pointer, so that its length N travels with it to
// copyText. Nothing checks the offset: it must be the start of a char array of N bytes.
template <std::size_t N>
char (&textField(BUTTON_PROPERTY_MSG& record, std::size_t offset))[N] {
  return *reinterpret_cast<char(*)[N]>(reinterpret_cast<char*>(&record) + offset);
}

template <std::size_t N>
const char (&textField(const BUTTON_PROPERTY_MSG& record, std::size_t offset))[N] {
  return *reinterpret_cast<const char(*)[N]>(reinterpret_cast<const char*>(&record) + offset);
}

template <class T>
void putNumber(BUTTON_PROPERTY_MSG& record, std::size_t offset, T value) {
  // The size of T decides how many bytes are written, so T must be as wide as the field; a 4-byte
  // value put into a one-byte font field would overwrite the three bytes after it. Copying bytes
  // also avoids reading the record through a pointer of another type.
  std::memcpy(reinterpret_cast<char*>(&record) + offset, &value, sizeof value);
}

template <class T>
T getNumber(const BUTTON_PROPERTY_MSG& record, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
  return value;
}

// Fills one field from its key. The casts fix the width that putNumber writes, so they must stay
// in step with the kinds in the table and with the types that writeKey reads back.
void readKey(const platform::Config& section, const ButtonKey& key, BUTTON_PROPERTY_MSG& record) {
  switch (key.kind) {
    case Kind::Text:
      foundation::copyText(textField<kTextSize>(record, key.offset), section.getString(key.name));
      return;
    case Kind::FaceName:
      foundation::copyText(textField<kFaceSize>(record, key.offset), section.getString(key.name, kDefaultFaceName));
      return;
    case Kind::Unsigned:
      // Read as 64 bits because the upper half of the unsigned range does not fit a signed int:
      // 4294967295 arrives whole and becomes 0xFFFFFFFF.
      putNumber(record, key.offset, static_cast<std::uint32_t>(section.getInt64(key.name, key.def)));
      return;
    case Kind::Signed:
      putNumber(record, key.offset, static_cast<std::int32_t>(section.getInteger(key.name, static_cast<int>(key.def))));
      return;
    case Kind::Boolean:
      // A flag takes four bytes in the record and is stored as exactly 0 or 1.
      putNumber(record, key.offset, static_cast<std::uint32_t>(section.getBoolean(key.name, key.def != 0)));
      return;
    case Kind::Byte: {
      std::int64_t value = section.getInt64(key.name, key.def);
      // Checked before the cast, which would keep only the low byte: 256 would become 0. For
      // lfCharSet such a value reads as 204 instead.
      if (value < 0 || value > 255) {
        CTRACE(2, "Button section [{}]: {}={} is outside 0..255, read as {}", section.section(), key.name, value, key.def);
        value = key.def;
      }
      putNumber(record, key.offset, static_cast<std::uint8_t>(value));
      return;
    }
  }
}

// The counterpart of readKey: each kind is taken from the record with the width it was put there
// with.
void writeKey(platform::Config& section, const ButtonKey& key, const BUTTON_PROPERTY_MSG& record) {
  switch (key.kind) {
    case Kind::Text: section.setString(key.name, foundation::fieldText(textField<kTextSize>(record, key.offset))); return;
    case Kind::FaceName: section.setString(key.name, foundation::fieldText(textField<kFaceSize>(record, key.offset))); return;
    // Widened to 64 bits so that a value with the top bit set, such as 0xFFFFFFFF, is written as
    // 4294967295 and not as -1.
    case Kind::Unsigned: section.setInt64(key.name, getNumber<std::uint32_t>(record, key.offset)); return;
    case Kind::Signed: section.setInteger(key.name, getNumber<std::int32_t>(record, key.offset)); return;
    // Any nonzero field counts as true, so a record filled elsewhere with a value other than 1 is
    // still written as a plain boolean.
    case Kind::Boolean: section.setBoolean(key.name, getNumber<std::uint32_t>(record, key.offset) != 0); return;
    case Kind::Byte: section.setInteger(key.name, getNumber<std::uint8_t>(record, key.offset)); return;
  }
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ButtonKey> ButtonKeys() { return kKeys; }

foundation::BUTTON_PROPERTY_MSG ReadButtonSection(const platform::Config& section) {
  // Starting from zeros matters for the fields that have no key, such as the button id and the
  // state: they stay 0.
  foundation::BUTTON_PROPERTY_MSG record{};
  // Starts at the second entry, because the caption is supplied by the caller.
  for (const ButtonKey& key : std::span(kKeys).subspan(1)) readKey(section, key, record);
  return record;
}

void WriteButtonSection(platform::Config& section, const foundation::BUTTON_PROPERTY_MSG& record, std::size_t keyCount) {
  // The count is capped since asking a span for more elements than it has is undefined. Unlike the
  // reader, this starts with the caption.
  for (const ButtonKey& key : std::span(kKeys).first(std::min(keyCount, kKeys.size()))) writeKey(section, key, record);
}

}  // namespace ui
