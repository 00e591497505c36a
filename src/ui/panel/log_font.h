// ui/panel/log_font.h - Conversion between the stored font record of a caption and a Qt font.
#pragma once

#include "foundation/button_records.h"

#include <QFont>

namespace ui {

/// The font a record describes: the height in pixels (either sign), weight, italic, underline,
/// strike-out and face. The old default face "MS Sans Serif" is not installed here; it falls back to
/// the system's sans-serif face.
QFont FontFromLogFont(const foundation::LOGFONT& font);
/// Writes the fields a Qt font carries into `font`, leaving the others (character set, precisions,
/// quality, pitch and family, escapement and orientation) as they were.
void UpdateLogFont(foundation::LOGFONT& font, const QFont& from);
/// A record with the given height, width and weight, character set 204, output precision 2 and the
/// face "MS Sans Serif".
foundation::LOGFONT MakeLogFont(int height, int width, int weight);

}  // namespace ui
