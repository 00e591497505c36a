// ui/panel/device_pictures.cpp - Device and mode pictures drawn as small labelled symbols.
#include "ui/panel/device_pictures.h"

#include <QPainterPath>

#include <array>

namespace ui {

namespace {

// Labels are drawn as an unfilled rounded frame with centred bold text. Pen, brush and font stay
// changed afterwards, so callers wrap the call in save() and restore().
void drawLabel(QPainter& painter, const QRect& rect, const QString& label, const QColor& colour) {
  painter.setPen(QPen(colour, 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline would spill past the right and bottom edges of the rectangle, so the frame
  // is made one pixel smaller on those sides.
  painter.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 3, 3);
  QFont font = painter.font();
  // Text height is two fifths of the picture's height, but at least 6 pixels: a height of 30 gives
  // 12, and a height of 10 gives 6 instead of 4.
  font.setPixelSize(std::max(6, rect.height() * 2 / 5));
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, label);
}

void drawCross(QPainter& painter, const QRect& rect) {
  painter.setPen(QPen(Qt::red, 2));
  const QRect inner = rect.adjusted(3, 3, -3, -3);
  painter.drawLine(inner.topLeft(), inner.bottomRight());
  painter.drawLine(inner.topRight(), inner.bottomLeft());
}

void drawLoudspeaker(QPainter& painter, const QRect& rect) {
  const QRectF r = QRectF(rect).adjusted(2, 3, -2, -3);
  QPainterPath cone;
  cone.moveTo(r.left(), r.center().y() - r.height() / 6);
  cone.lineTo(r.left() + r.width() / 3, r.center().y() - r.height() / 6);
  cone.lineTo(r.left() + r.width() * 2 / 3, r.top());
  cone.lineTo(r.left() + r.width() * 2 / 3, r.bottom());
  cone.lineTo(r.left() + r.width() / 3, r.center().y() + r.height() / 6);
  cone.lineTo(r.left(), r.center().y() + r.height() / 6);
  cone.closeSubpath();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(60, 60, 60));
  painter.drawPath(cone);
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, so this sweeps 120 degrees from -60 and bulges
  // to the right of the cone.
  painter.drawArc(QRectF(r.left() + r.width() / 2, r.top() + r.height() / 4, r.width() / 2, r.height() / 2), -60 * 16, 120 * 16);
}

}  // namespace

// Modes start at -1, so the table index is mode + 1: mode 3 reads entry 4 and gives picture 5. The
// range test comes first and keeps the index inside the table; the -1 for other modes makes
// DrawDevicePicture draw nothing.
int ReceiveModePicture(int mode) {
  constexpr std::array<int, 6> pictures = {0, 2, 3, 4, 5, 1};  // modes -1..4
  return mode >= -1 && mode <= 4 ? pictures[static_cast<std::size_t>(mode + 1)] : -1;
}

// Same scheme as ReceiveModePicture with two more modes: mode 2 reads entry 3 and gives picture 6,
// and mode 6 gives picture 1.
int TransmitModePicture(int mode) {
  constexpr std::array<int, 8> pictures = {0, 2, 3, 6, 7, 8, 5, 1};  // modes -1..6
  return mode >= -1 && mode <= 6 ? pictures[static_cast<std::size_t>(mode + 1)] : -1;
}

void DrawDevicePicture(QPainter& painter, int picture, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (picture) {
    case 0: drawCross(painter, rect); break;
    case 1: drawLabel(painter, rect, QStringLiteral("РЕЗ"), QColor(128, 0, 0)); break;
    case 2: drawLabel(painter, rect, QStringLiteral("Г1"), Qt::darkBlue); break;
    case 3: drawLabel(painter, rect, QStringLiteral("Г2"), Qt::darkBlue); break;
    case 4: drawLoudspeaker(painter, rect); break;
    case 5: drawLabel(painter, rect, QStringLiteral("ТР"), Qt::darkGreen); break;
    case 6: drawLabel(painter, rect, QStringLiteral("МН"), Qt::darkMagenta); break;
    case 7: drawLabel(painter, rect, QStringLiteral("М1"), Qt::darkMagenta); break;
    case 8: drawLabel(painter, rect, QStringLiteral("М2"), Qt::darkMagenta); break;
    case kPriorityPicture: drawLabel(painter, rect, QStringLiteral("ПТ"), Qt::red); break;
    default: break;
  }
  painter.restore();
}

void DrawModePicture(QPainter& painter, int which, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Zero selects the first text; any other value selects the second.
  drawLabel(painter, rect, which == 0 ? QStringLiteral("НС") : QStringLiteral("РС"), Qt::black);
  painter.restore();
}

}  // namespace ui
