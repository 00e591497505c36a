// ui/panel/call_button_paint.cpp - Drawing a call button: frame, face by state and blink phase, device
// pictures, caption and marks.
#include "ui/panel/call_button.h"

#include "ui/panel/button_face.h"
#include "ui/panel/caption_fit.h"
#include "ui/panel/colours.h"
#include "ui/panel/device_pictures.h"
#include "ui/panel/panel_services.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace ui {

namespace {

constexpr int kPicture = 20;
constexpr int kLargePicture = 32;
const QColor kFrameRed(255, 0, 0);
const QColor kFrameGreen(0, 255, 0);

void drawFrame(QPainter& painter, const QRect& rect, const QColor& colour, int width) {
  // Saving and restoring the painter keeps the caption's pen colour, because the red frame around
  // the ВНС line is drawn before the caption.
  painter.save();
  painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves inward by half the width. Width 2 gives
  // adjustments of 1, 1, -2, -2 and width 3 gives 1, 1, -1, -1.
  const int inset = width / 2;
  painter.drawRect(rect.adjusted(inset, inset, -inset - (width % 2 ? 0 : 1), -inset - (width % 2 ? 0 : 1)));
  painter.restore();
}

}  // namespace

QRect CallButton::CaptionRoom() const { return rect().adjusted(4, 4, -4, -4).translated(-1, -2); }

// Type 1 looks pushed only while the mouse holds it, type 2 for as long as it is switched on;
// other types never do.
bool CallButton::isPushed() const { return (m_type == 1 && m_down) || (m_type == 2 && m_on); }

// Paints in layers: the style's panel, the state colours, the pictures, the caption, then the
// frames. The pictures come before the caption because some branches shrink `text` to the room
// they leave.
void CallButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect item = rect();
  const QRect face = item.adjusted(3, 3, -3, -3);
  QRect text = CaptionRoom();

  QStyleOptionButton frame;
  frame.initFrom(this);
  frame.rect = item;
  frame.state |= isPushed() ? QStyle::State_Sunken : QStyle::State_Raised;
  // Only the style's drawing of the panel is greyed; the widget itself is not disabled here.
  if (m_type == 4) frame.state &= ~QStyle::State_Enabled;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &painter, this);
  // Shifted before the pictures are placed, so those measured from `text` move with the caption.
  if (isPushed()) text.translate(1, 2);

  const FaceColours colours =
      FaceColoursOf(m_state, PhaseOf(m_mode, blinkPhase), m_type, m_bkColor, g_bMicrophoneMode.load() != 0);
  // Without a fill the style's panel shows through; the 3 pixel inset of `face` leaves its edge
  // visible either way.
  if (colours.fill) painter.fillRect(face, ColourFromRef(*colours.fill));
  if (colours.hatch) painter.fillRect(face, QBrush(Qt::black, Qt::DiagCrossPattern));
  painter.setPen(colours.text ? ColourFromRef(*colours.text) : ButtonTextColour(palette()));

  PanelServices& services = m_context.services;
  const bool station = m_isStation && !m_stationId.empty();
  if (station && m_isStationGroup1) {
    const int mode = services.stationReceiveMode(m_stationId);
    const QRect picture(text.right() - kPicture - 2, text.top() + 2, kPicture, kPicture);
    // Receive mode 3 has no picture, yet the priority picture keeps its place 20 pixels lower.
    if (mode != 3) DrawDevicePicture(painter, ReceiveModePicture(mode), picture);
    if (services.selectedStation() == m_stationId) DrawDevicePicture(painter, kPriorityPicture, picture.translated(0, 20));
    const QRect line(text.left() + 6, text.bottom() - 15, text.right() - text.left() - 6, 15);
    // The two texts share one 15 pixel line at the bottom: РТР wins over ВНС, and the selection
    // frame appears only with ВНС.
    if (!m_rtrText.empty()) {
      painter.drawText(line, Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString("РТР:" + m_rtrText));
    } else if (!m_vnsText.empty()) {
      painter.drawText(line, Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdString("ВНС:" + m_vnsText));
      if (m_selectedMark) drawFrame(painter, line.translated(-4, -1), kFrameRed, 2);
    }
  } else if (station && m_isStationGroup2) {
    const int mode = services.stationTransmitMode(m_stationId);
    if (mode != 5)
      DrawDevicePicture(painter, TransmitModePicture(mode), QRect(text.right() - kPicture, text.top(), kPicture, kPicture));
  } else if (!m_isStation && m_function == 3) {
    DrawDevicePicture(painter, ReceiveModePicture(services.intercomReceiveMode()),
                      QRect(text.right() - kPicture, text.top(), kPicture, kPicture));
    DrawDevicePicture(painter, TransmitModePicture(services.intercomTransmitMode()),
                      QRect(text.right() - kPicture, text.top() + kPicture + 1, kPicture, kPicture));
    // On a raised button 100 wide, `text` ends at 94, the pictures cover 74 to 93 and the caption
    // now ends at 72.
    text.setRight(text.right() - kPicture - 2);
  } else if (!m_isStation && m_function == 11) {
    DrawModePicture(painter, 0,
                    QRect(text.left() + (text.right() - 30 - text.left()) / 2 - 18, text.top(), kLargePicture, kLargePicture));
    DrawDevicePicture(painter, ReceiveModePicture(services.intercomReceiveMode()),
                      QRect(text.right() - 30, text.top() + 1, kLargePicture, kLargePicture));
    DrawDevicePicture(painter, TransmitModePicture(services.intercomTransmitMode()),
                      QRect(text.right() - 30, text.top() + 34, kLargePicture, kLargePicture));
    // The dividers and pictures are measured from the full `text`, so they must be drawn before it
    // shrinks to the lower left cell.
    painter.drawLine(text.right() - 32, 2, text.right() - 32, text.top() + 68);
    painter.drawLine(2, text.top() + 33, text.right() + 2, text.top() + 33);
    text.setTop(text.top() + 34);
    text.setRight(text.right() - 32);
  } else if (!m_isStation && m_function == 12) {
    DrawModePicture(painter, 1,
                    QRect(text.left() + text.width() / 2 - 18, text.top() + text.height() / 4 - 16, kLargePicture,
                          kLargePicture));
    // The picture is centred in the upper half and the caption gets the lower. For a raised button
    // 80 high, `text` starts at 2 and is 72 high: picture from 4, divider at 38, caption from 39.
    const int y = text.top() + text.height() / 2;
    painter.drawLine(2, y, text.right() + 2, y);
    text.setTop(y + 1);
  }

  QString caption = QString::fromStdString(m_caption);
  int align = Qt::AlignHCenter;
  // One case applies at most: a receive or transmit channel shows neither extra line, and a
  // frequency displaces the АВТО mark.
  if (m_isStationGroup1 || m_isStationGroup2) {
    align = Qt::AlignLeft;
    text.setLeft(text.left() + 2);
  } else if (m_isStationControl && !m_frequencyText.empty()) {
    caption += "\n" + QString::fromStdString(m_frequencyText);
  } else if (m_autoMark) {
    caption += QStringLiteral("\nАВТО");
  }
  // A word too wide for the face is set smaller or shortened with an ellipsis, never cut at the edges.
  const FittedCaption fitted = FitCaption(font(), text, caption);
  // The fit was measured in this font with word wrapping, so the caption must be drawn with both.
  painter.setFont(fitted.font);
  painter.drawText(text, align | Qt::AlignVCenter | Qt::TextWordWrap, fitted.text);

  if (isPushed()) {
    drawFrame(painter, item.adjusted(2, 2, -2, -2), Qt::black, 1);
    // The red frame sits inside the black one and needs both conditions as well as the pushed
    // look.
    if (station && m_isStationGroup1 && services.inhibitReceiverDisable(m_stationId) &&
        services.isRadioReceiverIdle(m_stationId))
      drawFrame(painter, item.adjusted(4, 4, -4, -4), kFrameRed, 2);
  }
  // Drawn last so that no face colour or caption covers the edit frames; the resize frame adds
  // three diagonal grip lines in the lower right corner.
  if (m_moving) drawFrame(painter, item, kFrameGreen, 2);
  if (m_resizing) {
    drawFrame(painter, item, palette().color(QPalette::Dark), 3);
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
    for (int step = 4; step <= 12; step += 4)
      painter.drawLine(item.right() - step, item.bottom() - 1, item.right() - 1, item.bottom() - step);
  }
}

}  // namespace ui
