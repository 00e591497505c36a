// ui/dialogs/talk_device_icon.h - The icons of the talk-device buttons, by icon id: the device's picture,
// crossed out in red for a device that is configured but not attached.
#pragma once

#include <QIcon>
#include <QSize>

namespace ui {

inline constexpr QSize kTalkDeviceIconSize{52, 42};

/// The icon of `id` (248, 249, 199, 254, 256, 257, 260 attached; 278 to 284 missing); empty for others.
QIcon TalkDeviceIcon(int id);

}  // namespace ui
