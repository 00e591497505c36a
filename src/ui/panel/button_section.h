// ui/panel/button_section.h - The stored form of one call button: the 36 keys of its section, in the
// order every writer writes them, with the defaults a reader takes for missing keys.
#pragma once

#include "foundation/button_records.h"
#include "platform/config_store.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace ui {

enum class ButtonKeyKind { Text, FaceName, Unsigned, Signed, Boolean, Byte };

struct ButtonKey {
  std::string_view name;
  ButtonKeyKind kind;
  std::size_t offset;     // of the field in BUTTON_PROPERTY_MSG
  std::int64_t def;       // default of a number; texts default to empty, the face name to kDefaultFaceName
};

inline constexpr std::string_view kDefaultFaceName = "MS Sans Serif";
inline constexpr std::uint32_t kDefaultButtonColour = 0xC8D0D4;
/// All keys of a button section.
inline constexpr std::size_t kButtonKeyCount = 36;
/// The keys a page writes whenever it creates a button: caption to height, without font and colour.
inline constexpr std::size_t kButtonCreationKeyCount = 22;

/// The 36 keys in writing order; key 1 ("заголовок") repeats the caption and is never read.
std::span<const ButtonKey> ButtonKeys();

/// A zeroed record filled from the section with the defaults for missing keys; the caption is left
/// empty (the caller knows it from the page's list). Texts longer than their field are cut on a
/// character boundary; a byte-wide font value outside 0..255 reads as its default, with a trace line.
foundation::BUTTON_PROPERTY_MSG ReadButtonSection(const platform::Config& section);
/// Writes the first `keyCount` keys of the table from the record, in table order.
void WriteButtonSection(platform::Config& section, const foundation::BUTTON_PROPERTY_MSG& record,
                        std::size_t keyCount = kButtonKeyCount);

}  // namespace ui
