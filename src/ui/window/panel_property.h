// ui/window/panel_property.h - PANEL_PROPERTY, the description of one operator panel as the main window
// creates it.
#pragma once

#include "ui/panel/panel_store.h"

#include <string>

namespace ui {

struct PANEL_PROPERTY {
  std::string title;       // also the name of the panel's section
  PanelRect rect;
  int commandButtons = 0;
  bool defaultPageEnable = false;
  int defaultPageIndex = 0;
  int defaultPageTime = 0;  // milliseconds
};

}  // namespace ui
