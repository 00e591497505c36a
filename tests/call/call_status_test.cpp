// The status pages' producers: placeholders filled as text, the call count, one row per live call in
// token order with the RTP figures the stack reported.
#include "call/status_macro.h"
#include "terminal_fixture.h"

#include <regex>

namespace calltest {
namespace {

using testsupport::waitUntil;

TEST(StatusMacro, EveryWrittenFormOfAPlaceholderIsReplaced) {
  // Keyword and name match in either case, with blanks, tabs and line breaks allowed around the
  // name. The leading "<" and the closing ">" may be absent. At least one blank must follow the
  // keyword, and the name must match whole, so "Names" is left alone when "Name" is replaced.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<!--#status Name-->", "v"},
      {"[<!--#STATUS name-->]", "[v]"},
      {"<!--#status \t\r\n Name \n-->", "v"},
      {"!--#status Name-->.", "v."},
      {"<!--#status Name--", "v"},
      {"<!--#status Name--><!--#status Name-->", "vv"},
      {"<!--#statusName-->", "<!--#statusName-->"},
      {"<!--#status Other-->", "<!--#status Other-->"},
      {"<!--#status Names-->", "<!--#status Names-->"},
  };
  for (const auto& c : cases) {
    // The macro is replaced in place, so each case works on its own copy.
    std::string text = c.text;
    call::ReplaceStatusMacro(text, "Name", "v");
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(StatusMacro, AValueIsWrittenAsTextAndNeverExpandedAgain) {
  std::string text = "<td><!--#status Name--></td><td><!--#status Other--></td>";
  // The value holds the placeholder being replaced. Escaping its "<" is not enough, because a form
  // without "<" is accepted too: the search has to go on behind the inserted text, or it would
  // expand the value again.
  call::ReplaceStatusMacro(text, "Name", "<b>\"x\" & <!--#status Name--></b>");
  EXPECT_EQ(text, "<td>&lt;b&gt;&quot;x&quot; &amp; &lt;!--#status Name--&gt;&lt;/b&gt;</td><td><!--#status Other--></td>");
  // The same holds for a value that is nothing but its own placeholder; once escaped, no opening
  // "<!--#status" is left in the page.
  call::ReplaceStatusMacro(text, "Other", "<!--#status Other-->");
  EXPECT_EQ(text.find("<!--#status"), std::string::npos);
}

TEST(StatusProducers, WithoutCallsTheCountSaysSoAndTheTablesAreEmpty) {
  TestTerminal a;
  // Without calls the placeholder becomes a sentence, meaning that there are no established
  // connections, instead of "0"; the brackets around it are kept.
  EXPECT_EQ(a.endpoint.GetConnectionCount("[<!--#status ConnectionCount-->]"), "[Нет установленных соединений]");
  // The block is a row template written once per call, so without calls even its literal "<tr>" is
  // absent.
  EXPECT_EQ(a.endpoint.GetCallStatus("<tr><!--#status ConnectionToken-->"), "");
  EXPECT_EQ(a.endpoint.GetRtpStatisticTable("<tr><!--#status packetsSent-->"), "");
}

TEST(StatusProducers, TwoLiveCallsInTokenOrderWithTheirRtpFiguresAndAVanishedOneSkipped) {
  TestTerminal a, b;
  std::string first, second;
  {
    // The inner block releases the lock on the first call before the second one is placed.
    engine::ConnectionLock call(a.endpoint.MakeSimplexCall(Request(b.address(), 1), first));
    ASSERT_TRUE(call);
  }
  {
    engine::ConnectionLock call(a.endpoint.MakeSimplexCall(Request(b.address(), 2), second));
    ASSERT_TRUE(call);
  }
  // A registered call whose connection has gone is counted but has no row.
  a.endpoint.RegisterCallRequest("zz-gone", Request(b.address(), 3));
  // Two live calls and the registered "zz-gone" make 3, as the count comes from the registry and
  // not from the connections.
  EXPECT_EQ(a.endpoint.GetConnectionCount("<!--#status ConnectionCount-->"), "3");

  const std::string block = "|<!--#status ConnectionToken-->;<!--#status RemotePartyAddress-->;"
                            "<!--#status ConnectionStartTime-->;<!--#status ConnectionDurationTime-->";
  // Each row has its start time once its call is connected.
  const std::regex row("(\\|[^;|]+;[^;|]*127\\.0\\.0\\.1[^;|]*;\\d\\d:\\d\\d:\\d\\d  \\d{1,2}\\.\\d{1,2}\\.\\d{4};"
                       "[ 0-9:]{5}){2}");
  // The whole text must match, so exactly two rows are allowed and a row for "zz-gone" would fail.
  // Assigning rows inside the predicate lets a failure print the last attempt.
  std::string rows;
  EXPECT_TRUE(waitUntil([&] { return std::regex_match(rows = a.endpoint.GetCallStatus(block), row); })) << rows;
  // Which call sorts first is not fixed by the order of placing, so the two tokens are sorted here
  // as strings. low and high are references to first and second, which must stay unchanged while
  // they are used.
  const auto [low, high] = std::minmax(first, second);
  EXPECT_EQ(rows.find("|" + low + ";"), 0u) << rows;
  EXPECT_NE(rows.find("|" + high + ";"), std::string::npos) << rows;

  // The figures are those the stack reported for each call's RTP session.
  const std::string rtpBlock = "|<!--#status ConnectionToken-->;<!--#status packetsSent-->;<!--#status octetsSend-->;"
                               "<!--#status packetsReceived-->;<!--#status roundTripDelay-->";
  std::string figures;
  // Sent packets and octets must have become non-zero, so the poll goes on until the stack has
  // reported traffic for both calls. Received packets and the round trip may still be 0.
  EXPECT_TRUE(waitUntil([&] {
    figures = a.endpoint.GetRtpStatisticTable(rtpBlock);
    return std::regex_match(figures, std::regex("(\\|[^;|]+;[1-9]\\d*;[1-9]\\d*;\\d+;\\d+){2}"));
  }, std::chrono::seconds(30))) << figures;
  // Position 1, as the row's "|" stands at 0.
  EXPECT_EQ(figures.find(low), 1u) << figures;
}

}  // namespace
}  // namespace calltest
