// ui/panel/log_font.cpp - Stored caption fonts as Qt fonts.
#include "ui/panel/log_font.h"

#include "foundation/record_text.h"
#include "ui/panel/button_section.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

QFont FontFromLogFont(const foundation::LOGFONT& font) {
  QFont result;
  const std::string_view face = foundation::fieldText(font.lfFaceName);
  result.setStyleHint(QFont::SansSerif);
  // An empty face or the old default face takes the generic family instead; the style hint above
  // steers Qt's substitute when a named family is missing.
  if (!face.empty() && face != kDefaultFaceName) result.setFamily(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  else result.setFamily(QStringLiteral("Sans Serif"));
  // A zero height leaves the size Qt chose, and a zero weight below leaves the normal weight.
  if (font.lfHeight != 0) result.setPixelSize(std::abs(font.lfHeight));
  // Qt accepts weights from 1 to 1000, so a stored 1200 becomes 1000.
  if (font.lfWeight > 0) result.setWeight(static_cast<QFont::Weight>(std::clamp(font.lfWeight, 1, 1000)));
  result.setItalic(font.lfItalic != 0);
  result.setUnderline(font.lfUnderline != 0);
  result.setStrikeOut(font.lfStrikeOut != 0);
  return result;
}

void UpdateLogFont(foundation::LOGFONT& font, const QFont& from) {
  // Heights are written as negative pixels. A font sized in points reports a pixel size of -1 and
  // is converted at 96 dots per inch, rounded to the nearest pixel: 12 points give -16, 10 points
  // give -13.
  if (from.pixelSize() > 0) font.lfHeight = -from.pixelSize();
  else if (from.pointSizeF() > 0) font.lfHeight = -static_cast<std::int32_t>(from.pointSizeF() * 96.0 / 72.0 + 0.5);
  font.lfWeight = from.weight();
  font.lfItalic = from.italic() ? 1 : 0;
  font.lfUnderline = from.underline() ? 1 : 0;
  font.lfStrikeOut = from.strikeOut() ? 1 : 0;
  foundation::copyText(font.lfFaceName, from.family().toStdString());
}

foundation::LOGFONT MakeLogFont(int height, int width, int weight) {
  foundation::LOGFONT font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfWeight = weight;
  font.lfCharSet = 204;
  font.lfOutPrecision = 2;
  foundation::copyText(font.lfFaceName, kDefaultFaceName);
  return font;
}

}  // namespace ui
