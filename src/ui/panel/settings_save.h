// ui/panel/settings_save.h - Writing the settings to disk at once after an operator's change made through a
// dialog, a panel menu or a button moved on its page: the change is kept from the moment that returns, not
// only after the flush thread's quiet period, and survives a terminal killed at once.
#pragma once

#include "platform/config_store.h"

#include <string_view>

namespace ui {

/// Flushes `store` now. A failure is traced as `owner`'s ("Dialog 272", "Panel Main"); the changes then
/// stay pending for the next flush.
void SaveSettingsNow(platform::ConfigStore& store, std::string_view owner);

}  // namespace ui
