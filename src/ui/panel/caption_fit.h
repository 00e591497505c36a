// ui/panel/caption_fit.h - A call button's caption in the room it is drawn in: word-wrapped, set smaller
// when a word or the lines do not fit, and a word that fits at no size cut short with an ellipsis, so that
// no glyph is ever cut at the button's edge.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace ui {

struct FittedCaption {
  QFont font;
  QString text;
};

/// The smallest size a caption is set in before its too wide words are shortened.
inline constexpr int kSmallestCaptionPixels = 8;

/// `caption` as it is drawn word-wrapped in `room`: in `font`, or in the largest smaller font (not below
/// kSmallestCaptionPixels) in which every word is as narrow as the room and the lines as low; at that
/// smallest size each word still wider than the room ends in an ellipsis.
FittedCaption FitCaption(const QFont& font, const QRect& room, const QString& caption);

/// Whether every word of a fitted caption is as narrow as `room` in its font.
bool CaptionWordsFit(const FittedCaption& fitted, const QRect& room);

}  // namespace ui
