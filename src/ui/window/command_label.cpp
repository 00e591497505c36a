// ui/window/command_label.cpp - Fitting a command label to its button.
#include "ui/window/command_label.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QStringList>

namespace ui {

namespace {

/// The room the button's bevel and margins take on each side.
constexpr int kFaceMargin = 4;
// Shrinking ends here even if the text still does not fit; LabelFits then returns false.
constexpr int kSmallestPixelSize = 7;

QSize FaceOf(const QPushButton& button) {
  return QSize(button.width() - 2 * kFaceMargin, button.height() - 2 * kFaceMargin);
}

// Lines count by full line spacing, so three lines at a spacing of 12 need a face 36 high. Empty
// text still counts as one line.
bool Fits(const QString& text, const QFont& font, QSize face) {
  const QFontMetrics metrics(font);
  const QStringList lines = text.split(QLatin1Char('\n'));
  if (metrics.lineSpacing() * lines.size() > face.height()) return false;
  for (const QString& line : lines)
    if (metrics.horizontalAdvance(line) > face.width()) return false;
  return true;
}

}  // namespace

void FitCommandLabel(QPushButton& button, const QString& text) {
  const QSize face = FaceOf(button);
  QFont font = button.font();
  // One line when it fits, else one word a line.
  QString label = text;
  // simplified() trims the ends and collapses runs of blanks, so no empty line uses up height;
  // breaks already in the text count as blanks too.
  if (!Fits(label, font, face)) label = text.simplified().replace(QLatin1Char(' '), QLatin1Char('\n'));
  // QFontInfo gives a real pixel size even for a font set in points, where QFont::pixelSize() is
  // -1.
  for (int pixels = QFontInfo(font).pixelSize(); !Fits(label, font, face) && pixels > kSmallestPixelSize;)
    font.setPixelSize(--pixels);
  button.setFont(font);
  button.setText(label);
}

void EnableNamedKey(QPushButton& key, bool enable) {
  const bool named = !key.text().trimmed().isEmpty();
  key.setEnabled(enable && named);
  QPalette palette = key.palette();
  // A key that has gained a name takes the application's disabled colour again, which undoes an
  // earlier grey.
  const QColor face = named ? QApplication::palette(&key).color(QPalette::Disabled, QPalette::Button) : QColor(Qt::gray);
  if (palette.color(QPalette::Disabled, QPalette::Button) != face) {
    palette.setColor(QPalette::Disabled, QPalette::Button, face);
    key.setPalette(palette);
  }
}

bool LabelFits(const QPushButton& button) { return Fits(button.text(), button.font(), FaceOf(button)); }

}  // namespace ui
