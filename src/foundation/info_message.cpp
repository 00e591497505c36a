/*
 * Splits an operator text into display lines and a one-line trace, then posts the first and traces
 * the second.
 */
#include "foundation/info_message.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "platform/trace.h"

namespace foundation {

InfoLines SplitInfoText(std::string_view text) {
  InfoLines out;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    out.message.append(line).push_back('\n');
    if (!line.empty()) out.trace.append(line).push_back(' ');
    if (end == std::string_view::npos) break;
    // CR LF counts as one break: "a\r\n\r\nb" gives message "a\n\nb\n" and trace "a b ".
    const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return out;
}

void PostInfoMessage(Queue& dialogQueue, std::string_view text) {
  const InfoLines lines = SplitInfoText(text);
  // An empty text is still posted, with size 1.
  dialogQueue.Post(INFO_MESSAGE, static_cast<std::uint32_t>(lines.message.size() + 1), lines.message.c_str());
  if (!lines.trace.empty()) CTRACE(0, "{}", lines.trace);
}

}  // namespace foundation
