// Information texts: the lines a text becomes, the trace text beside them, and a party's name that looks
// like a format shown as it stands.
#include "foundation/info_message.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <string_view>

namespace foundation {
namespace {

std::string Posted(Queue& queue) {
  LINK_MSG msg;
  EXPECT_TRUE(queue.Get(msg));
  EXPECT_EQ(msg.code, INFO_MESSAGE);
  const std::string text(reinterpret_cast<const char*>(msg.data.get()), msg.size);
  EXPECT_EQ(text.back(), '\0') << "the size counts the terminating zero";
  return text.substr(0, text.size() - 1);
}

TEST(InfoMessage, LinesEndInALineFeedAndTheTraceTextJoinsTheWords) {
  struct Case {
    std::string_view text;
    std::string_view message;
    std::string_view trace;
  };
  const Case cases[] = {
      {"first\n\nsecond", "first\n\nsecond\n", "first second "},
      {"one line", "one line\n", "one line "},
      {"12:00\nИнициализация USB подсистемы", "12:00\nИнициализация USB подсистемы\n", "12:00 Инициализация USB подсистемы "},
      {"a\r\nb\rc\n\n", "a\nb\nc\n\n", "a b c "},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const InfoLines lines = SplitInfoText(c.text);
    EXPECT_EQ(lines.message, c.message);
    EXPECT_EQ(lines.trace, c.trace);
  }
}

TEST(InfoMessage, PostsTheTextAndTracesItAtLevelZero) {
  Queue queue;
  testing::TraceCapture capture;
  PostInfoMessage(queue, "first\n\nsecond");
  EXPECT_EQ(Posted(queue), "first\n\nsecond\n");
  EXPECT_EQ(capture.count("first second "), 1u);

  // An empty text still reaches the window, and writes no trace line.
  const std::size_t lines = capture.lines().size();
  PostInfoMessage(queue, "");
  EXPECT_EQ(Posted(queue), "");
  EXPECT_EQ(capture.lines().size(), lines);
}

TEST(InfoMessage, ArgumentsAreNeverReadAsAFormat) {
  static constexpr InfoText<std::string_view, std::string_view, int> kText{"{}\nАбонент: {}\nКанал:{:02}\n\n"};
  Queue queue;
  PostInfoString(queue, kText, std::string("12:00"), "%s%n {} {:>9}", 5);
  EXPECT_EQ(Posted(queue), "12:00\nАбонент: %s%n {} {:>9}\nКанал:05\n\n");
}

}  // namespace
}  // namespace foundation
