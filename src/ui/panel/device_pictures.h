// ui/panel/device_pictures.h - The small pictures a call button shows for talk devices and modes.
//
// Device pictures by index: 0 none (a red cross), 1 reserve device, 2 headset 1, 3 headset 2,
// 4 loudspeaker, 5 handset, 6 desk microphone, 7 hand microphone 1, 8 hand microphone 2, 9 priority mark.
#pragma once

#include <QPainter>
#include <QRect>

namespace ui {

inline constexpr int kPriorityPicture = 9;

/// The picture of a receive or transmit mode; -1 for a mode without one.
int ReceiveModePicture(int mode);
int TransmitModePicture(int mode);

void DrawDevicePicture(QPainter& painter, int picture, const QRect& rect);
/// The pictures of the internal (0) and radio (1) communication modes of function buttons 11 and 12.
void DrawModePicture(QPainter& painter, int which, const QRect& rect);

}  // namespace ui
