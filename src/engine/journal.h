// engine/journal.h - The operator's journal: the engine's numbered journal texts, formatted and posted
// to the main window's information window as INFO_MESSAGE.
#pragma once

#include <fmt/printf.h>

#include <string>
#include <string_view>

namespace foundation {
class Queue;
}

namespace engine {

/// The printf-style text of journal string `id`; empty for an id the engine does not know.
std::string_view JournalText(int id);

/// Posts `text` to the main window's information texts (foundation::PostInfoMessage).
void PostInfoText(foundation::Queue& dialogQueue, const std::string& text);

/// Formats journal string `id` with `args` and posts it. An unknown id, or arguments that do not fit
/// the text, post nothing and leave a trace line.
/// Posts a text that is not a journal string, as PostInfoText; in test mode it also goes to the console.
void PostInfoMessage(foundation::Queue& dialogQueue, const std::string& text);

/// Traces why journal string `id` was not posted.
void PostInfoStringFailed(int id, std::string_view reason);

template <class... Args>
void PostInfoString(foundation::Queue& dialogQueue, int id, const Args&... args) {
  const std::string_view format = JournalText(id);
  if (format.empty()) {
    PostInfoStringFailed(id, "unknown journal text");
    return;
  }
  try {
    PostInfoText(dialogQueue, fmt::sprintf(format, args...));
  } catch (const fmt::format_error& error) {
    PostInfoStringFailed(id, error.what());
  }
}

}  // namespace engine
