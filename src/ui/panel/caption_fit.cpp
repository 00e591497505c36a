/*
 * Shrinks a caption pixel by pixel until it fits a rectangle, and shortens words only when the
 * smallest size still fails. FitCaption tests each size with Fits and returns font and text as a
 * pair, which must be drawn together. Nothing is kept between calls but the compiled pattern for
 * blanks.
 */
#include "ui/panel/caption_fit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ui {

namespace {

QStringList Words(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.split(blanks, Qt::SkipEmptyParts);
}

bool Fits(const QFont& font, const QRect& room, const QString& caption) {
  const QFontMetrics metrics(font);
  // Wrapping breaks between words only, so one long word must be checked by its own width.
  for (const QString& word : Words(caption))
    if (metrics.horizontalAdvance(word) > room.width()) return false;
  // The very tall rectangle leaves the wrapped height unrestricted for the comparison.
  const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, caption);
  return needed.height() <= room.height();
}

int PixelSize(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

/// Each word wider than the room shortened to fit it with an ellipsis; blanks and line breaks are kept.
QString ElideWords(const QFont& font, int width, const QString& caption) {
  const QFontMetrics metrics(font);
  QString result;
  QString word;
  const auto flush = [&] {
    result += metrics.horizontalAdvance(word) > width ? metrics.elidedText(word, Qt::ElideRight, width) : word;
    word.clear();
  };
  for (const QChar c : caption) {
    if (c.isSpace()) {
      flush();
      result += c;
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to flush it.
  flush();
  return result;
}

}  // namespace

FittedCaption FitCaption(const QFont& font, const QRect& room, const QString& caption) {
  if (room.width() <= 0 || Fits(font, room, caption)) return {font, caption};
  QFont smaller = font;
  // From 12 pixels this tries 11, 10, 9 and 8.
  for (int pixels = PixelSize(font) - 1; pixels >= kSmallestCaptionPixels; --pixels) {
    smaller.setPixelSize(pixels);
    if (Fits(smaller, room, caption)) return {smaller, caption};
  }
  // A 6 pixel font stays at 6 instead of growing to 8.
  smaller.setPixelSize(std::min(PixelSize(font), kSmallestCaptionPixels));
  return {smaller, ElideWords(smaller, room.width(), caption)};
}

bool CaptionWordsFit(const FittedCaption& fitted, const QRect& room) {
  const QFontMetrics metrics(fitted.font);
  for (const QString& word : Words(fitted.text))
    if (metrics.horizontalAdvance(word) > room.width()) return false;
  return true;
}

}  // namespace ui
