// engine/sounds_parameters.h - The "SoundsParameters" form: every sound-signal key read with the form's
// default, copied into the link thread's sound settings and offered as a field.
#pragma once

#include "engine/ports/web_form_port.h"
#include "platform/config_store.h"

namespace engine {

class CLinkThread;

/// Reads the file names, enable flags and periods of the sound signals from `sounds` (section
/// "SoundsParameters"), hands them to `link` and adds one field per key to `page` (none when `page` is
/// null). Without a link thread nothing is read or added. Returns true.
bool BuildSoundsParametersPage(CLinkThread* link, const platform::Config& sounds, WebFormPort* page);

}  // namespace engine
