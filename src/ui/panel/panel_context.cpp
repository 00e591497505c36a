// ui/panel/panel_context.cpp - The process-wide modes of the call buttons.
#include "ui/panel/panel_context.h"

namespace ui {

std::atomic<int> g_bSelectTalkDevicePending{0};
std::atomic<int> g_bSelectVolumePending{0};
std::atomic<int> g_bMicrophoneMode{0};

}  // namespace ui
