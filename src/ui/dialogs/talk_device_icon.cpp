/*
 * Draws a talk-device button's icon on request by looking its id up in a fixed table; nothing is
 * cached, so each call paints a new pixmap.
 */
#include "ui/dialogs/talk_device_icon.h"

#include "ui/panel/device_pictures.h"

#include <QPainter>
#include <QPixmap>

namespace ui {

namespace {

struct IconPicture {
  int id;
  int picture;  // as DrawDevicePicture numbers them
  bool missing;
};

constexpr int kCrossPicture = 0;

// Each picture appears twice, under an attached and a missing id: 248 and 278 both draw picture 2,
// the latter with the cross.
constexpr IconPicture kIcons[] = {
    {248, 2, false}, {249, 3, false}, {199, 4, false}, {254, 6, false}, {256, 7, false}, {257, 8, false},
    {260, 5, false}, {278, 2, true},  {279, 3, true},  {280, 4, true},  {281, 6, true},  {282, 7, true},
    {283, 8, true},  {284, 5, true},
};

}  // namespace

QIcon TalkDeviceIcon(int id) {
  for (const IconPicture& icon : kIcons) {
    if (icon.id != id) continue;
    QPixmap pixmap(kTalkDeviceIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect rect(QPoint(0, 0), kTalkDeviceIconSize);
    DrawDevicePicture(painter, icon.picture, rect);
    // Drawn second so that the cross lies over the device.
    if (icon.missing) DrawDevicePicture(painter, kCrossPicture, rect);
    // Painting must be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
  }
  return {};
}

}  // namespace ui
