/*
 * Flushes the settings store at once and traces a failure, which the caller is not told about.
 */
#include "ui/panel/settings_save.h"

#include "platform/trace.h"

namespace ui {

void SaveSettingsNow(platform::ConfigStore& store, std::string_view owner) {
  if (!store.flush()) CTRACE(2, "{}: its settings could not be written to disk", owner);
}

}  // namespace ui
