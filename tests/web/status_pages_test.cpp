// The status and RTP statistics pages over HTTP: templates in order, blocks expanded by the endpoint (or
// "ERROR" without one), a party name shown as text, and a POST answered with the operator's file.
#include "call/status_macro.h"
#include "web/status_pages.h"
#include "web_fixture.h"

#include <filesystem>
#include <fstream>

namespace webtest {
namespace {

/// Fills each block once per call of `calls` (token, remote party name).
class FakeProducer final : public call::StatusProducer {
public:
  // Tests fill this before requesting a page. The vector's order is the order of the rows.
  std::vector<std::pair<std::string, std::string>> calls;

  std::string GetConnectionCount(const std::string& block) override {
    std::string text = block;
    // With no calls the macro receives the notice text instead of "0".
    call::ReplaceStatusMacro(text, "ConnectionCount",
                             calls.empty() ? "Нет установленных соединений" : std::to_string(calls.size()));
    return text;
  }
  // Each call gets its own copy of the block, and an empty list gives an empty string, so the row
  // template disappears from the page. The token is replaced before the party name is inserted, so
  // this replacement never runs over text that came from a party name.
  std::string GetCallStatus(const std::string& block) override {
    std::string rows;
    for (const auto& [token, party] : calls) {
      std::string row = block;
      call::ReplaceStatusMacro(row, "ConnectionToken", token);
      call::ReplaceStatusMacro(row, "RemotePartyName", party);
      rows += row;
    }
    return rows;
  }
  std::string GetRtpStatisticTable(const std::string& block) override {
    std::string rows;
    for (const auto& [token, party] : calls) {
      std::string row = block;
      call::ReplaceStatusMacro(row, "ConnectionToken", token);
      // A fixed number makes the rows countable in the finished page.
      call::ReplaceStatusMacro(row, "packetsSent", "17");
      rows += row;
    }
    return rows;
  }
};

class StatusPagesTest : public WebServerTest {
protected:
  void publish() {
    // Captures the fixture and reads `withEndPoint` whenever it is called, so the flag decides
    // between the fake producer and null at that moment.
    const auto source = [this]() -> call::StatusProducer* { return withEndPoint ? &producer : nullptr; };
    process.AddResource(std::make_shared<web::CHttpStatusPage>(process, web::Authority::Open(), source));
    process.AddResource(std::make_shared<web::CHttpRtpStatisticsPage>(process, web::Authority::Open(), source));
    listen();
  }
  std::string page(const std::string& path) {
    // The null user means no credentials are sent, so these requests also show that the pages open
    // without a login.
    auto reply = get(path, nullptr);
    EXPECT_TRUE(reply);
    // EXPECT does not stop the helper, so it returns an empty text here rather than dereferencing
    // a missing reply.
    if (!reply) return {};
    EXPECT_EQ(reply->status, 200);
    return reply->body;
  }

  FakeProducer producer;
  bool withEndPoint = true;
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(StatusPagesTest, NoCallsShowTheNoticeAndTheHeadingsAlone) {
  publish();
  const std::string status = page("/Status");
  EXPECT_NE(status.find("Нет установленных соединений"), std::string::npos);
  EXPECT_NE(status.find(process.GetPageGraphic()), std::string::npos);
  std::size_t at = 0;
  for (const char* heading : {"Установленные соединения", "Идентификатор соединения", "Локальная сторона",
                              "Удаленная сторона", "Адрес удаленной стороны", "Время установления соединения",
                              "Продолжительность соединения"}) {
    // Each search starts where the previous heading was found, so a heading out of order is
    // reported as missing.
    const std::size_t found = status.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found;
  }
  // Neither kind of macro marker may remain in the finished page, even when a block expands to
  // nothing.
  EXPECT_EQ(status.find("#status"), std::string::npos);
  EXPECT_EQ(status.find("macrostart"), std::string::npos);
  const std::string rtp = page("/RtpStatistic");
  EXPECT_EQ(count(rtp, "<th>"), 19u) << "eighteen headings and the closing cell";
  EXPECT_EQ(rtp.find("<td>"), std::string::npos);
}

TEST_F(StatusPagesTest, EachCallGetsARowAndAPartyNameWithMarkupStaysText) {
  // The second name contains both an HTML tag and a status macro. Neither may take effect: the tag
  // must not reach the browser as markup, nor the macro turn into "tok-2".
  producer.calls = {{"tok-1", "Пульт 2"}, {"tok-2", "<img src=x onerror=alert(1)><!--#status ConnectionToken-->"}};
  publish();
  const std::string status = page("/Status");
  // This is the connection count of the two calls, not a part of a row.
  EXPECT_NE(status.find("<td>2"), std::string::npos);
  EXPECT_LT(status.find("tok-1"), status.find("tok-2"));
  EXPECT_EQ(status.find("<img"), std::string::npos);
  EXPECT_NE(status.find("&lt;img src=x onerror=alert(1)&gt;&lt;!--#status ConnectionToken--&gt;"), std::string::npos);
  const std::string rtp = page("/RtpStatistic");
  EXPECT_EQ(count(rtp, "<td>17"), 2u);
}

TEST_F(StatusPagesTest, WithoutAnEndPointEachBlockReadsError) {
  withEndPoint = false;
  publish();
  // The status page has two blocks, the connection count and the call rows; the RTP page has only
  // its table.
  EXPECT_EQ(count(page("/Status"), "ERROR"), 2u);
  EXPECT_EQ(count(page("/RtpStatistic"), "ERROR"), 1u);
}

TEST_F(StatusPagesTest, APostAnswersWithTheOperatorsFileExpandedAndChangesNothing) {
  producer.calls = {{"tok-1", "A"}};
  publish();
  // The process id in the name keeps test runs at the same time out of each other's directory.
  const auto directory = std::filesystem::temp_directory_path() / ("status-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  // The path is a static member shared by all status pages, so the old value is kept and put back
  // at the end.
  const auto previous = web::StatusMacroPage::overrideFile;
  web::StatusMacroPage::overrideFile = directory / "status.html";

  // Without the file the page's own template answers.
  auto reply = post("/Status", formBody({{"clear", "tok-1"}}), {}, nullptr);
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body.find("Установленные соединения"), std::string::npos);

  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the next post reads it.
  std::ofstream(web::StatusMacroPage::overrideFile)
      << "calls: <!--#macrostart CallStatus-->[<!--#status ConnectionToken-->]<!--#macroend CallStatus-->";
  reply = post("/RtpStatistic", formBody({{"clear", "tok-1"}}), {}, nullptr);
  ASSERT_TRUE(reply);
  // Compares the whole body: the file replaces the page's template entirely, and its block is
  // expanded once for the single call.
  EXPECT_EQ(reply->body, "calls: [tok-1]");
  // The posted "clear" entry names a live call, which must still be there.
  EXPECT_EQ(producer.calls.size(), 1u);
  web::StatusMacroPage::overrideFile = previous;
  std::filesystem::remove_all(directory);
}

// The text has an unknown block that is properly closed and a known one without its end marker.
// Both must come back unchanged, even though a producer is available.
TEST(StatusMacros, UnknownOrUnclosedBlocksStayAsWritten) {
  FakeProducer producer;
  const std::string text = "<!--#macrostart Other-->x<!--#macroend Other--><!--#macrostart CallStatus-->y";
  EXPECT_EQ(web::ProcessStatusMacros(text, &producer), text);
}

}  // namespace
}  // namespace webtest
