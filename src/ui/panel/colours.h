// ui/panel/colours.h - Stored colours (0x00BBGGRR) and the system colours the panel draws with.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace ui {

/// A stored colour value, red in the low byte.
inline QColor ColourFromRef(std::uint32_t ref) {
  return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

inline std::uint32_t RefFromColour(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
         static_cast<std::uint32_t>(colour.blue()) << 16;
}

/// The face of buttons and tabs, their text, the highlight of a raised edge and greyed text.
inline QColor ButtonFaceColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Button); }
inline QColor ButtonTextColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::ButtonText); }
inline QColor ButtonHighlightColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Light); }
inline QColor GrayTextColour(const QPalette& palette) { return palette.color(QPalette::Disabled, QPalette::Text); }

}  // namespace ui
