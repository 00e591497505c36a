// ui/panel/panel_context.h - What every panel, page and call button is given at construction, and the
// process-wide modes the call buttons read.
#pragma once

#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/config_store.h"

#include <atomic>
#include <functional>

namespace ui {

class BlinkClock;
class CallButton;
class NestedLoops;
class PanelDialogs;
class PanelServices;
class UiPrompts;

struct PanelContext {
  foundation::Queue* dispatchQueue;   // the dispatch thread's button-event queue; null posts nothing
  platform::ConfigStore& store;
  const platform::Clock& clock;       // the tick count of the press debounce
  BlinkClock& blink;
  PanelServices& services;
  UiPrompts& prompts;
  PanelDialogs* dialogs;              // null: the page and panel dialogs open nothing
  /// Told after a call button's state or selection mark was set, for the copy of them that other threads
  /// read; empty: nobody is told.
  std::function<void(const CallButton&)> marksChanged;
  /// Counts the menus the panels open; null counts nothing.
  NestedLoops* nestedLoops = nullptr;
};

/// One-shot modes armed by the main window's commands: the next click on any call button reports that
/// button for the mode instead of calling (the function keys 22 and 23 arm the dispatch thread's two).
extern std::atomic<int> g_bSelectTalkDevicePending;
extern std::atomic<int> g_bSelectVolumePending;
/// Set while the main window has the panels disabled for the microphone command; buttons draw a hatch.
extern std::atomic<int> g_bMicrophoneMode;

}  // namespace ui
