// foundation/info_message.h - The operator's information texts: any thread formats a text and hands it to
// the main window's own queue as INFO_MESSAGE; the window shows it when its event hub takes the record.
//
// Texts are formatted by fmt with their argument types fixed by the text (`InfoText`), so a text checked
// at compile time never reads an argument as a format: a party's name holding "%s", "%n" or "{}" is shown
// as it stands.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace foundation {

class Queue;

/// An operator text whose arguments have the types `Params`; the format is checked against them when the
/// constant is built.
template <class... Params>
struct InfoText {
  fmt::format_string<Params...> format;
};

/// What a text becomes: every line (split at CR, LF or CR LF) followed by "\n", an empty line kept as a
/// lone "\n"; and for the trace the non-empty lines, each followed by one blank.
struct InfoLines {
  std::string message;
  std::string trace;
};
InfoLines SplitInfoText(std::string_view text);

/// Posts `text` as INFO_MESSAGE (its size counting the terminating zero) to the main window's queue and
/// writes its trace text at level 0 when there is any. Any thread; the caller keeps nothing alive.
void PostInfoMessage(Queue& dialogQueue, std::string_view text);

/// Formats `text` with `args` (each converted to the type the text names) and posts it.
template <class... Params, class... Args>
void PostInfoString(Queue& dialogQueue, const InfoText<Params...>& text, const Args&... args) {
  static_assert(sizeof...(Params) == sizeof...(Args), "the text takes another number of arguments");
  // The format was checked against Params when the text was built; here it is only applied.
  PostInfoMessage(dialogQueue, fmt::vformat(static_cast<fmt::string_view>(text.format),
                                            fmt::make_format_args(static_cast<const Params&>(args)...)));
}

}  // namespace foundation
