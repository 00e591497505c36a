// Eight clients post and read one page at once: every reply is whole and says what became of its own post,
// every page read shows the port and owner of one and the same post, every post is stored or refused as a
// whole, and the thread sanitizer sees no race.
#include "web/basic_fields.h"
#include "web/password_hash.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

#include <regex>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using webtest::formBody;

class ConcurrentPostsTest : public webtest::WebServerTest {};

/// True when the page is whole and shows the port and owner of one post (or the values before any).
bool showsOnePost(const std::string& page) {
  static const std::regex shown(
      "name=\"HTTP Port\" size=\"10\" value=\"(\\d+)\"[^]*name=\"Owner\" size=\"25\" value=\"([^\"]*)\"");
  std::smatch match;
  if (!page.ends_with("</html>") || !std::regex_search(page, match, shown)) return false;
  const int port = std::stoi(match[1]);
  if (port == 9000) return match[2] == "";
  return match[2] == "client " + std::to_string((port - 1000) / 100);
}

TEST_F(ConcurrentPostsTest, EightClientsPostAndRead) {
  auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters",
                                                   administrator(web::HashPassword("secret", 1000)));
  page->AddField<web::IntegerField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, 9000);
  page->AddField<web::TextField>("Owner", "Владелец", 25, "");
  page->AddField<web::BooleanField>("ButtonControlEnable", "Контроль кнопок", true);
  web::HtmlWriter html;
  web::StartServicePage(html, process, "Общие параметры");
  page->BuildHTML(html);
  process.AddResource(page);
  listen();

  constexpr int kClients = 8;
  constexpr int kRounds = 15;
  std::vector<int> failures(kClients, 0);
  std::vector<std::thread> clients;
  for (int n = 0; n < kClients; ++n) {
    clients.emplace_back([&, n] {
      for (int round = 0; round < kRounds; ++round) {
        const int port = 1000 + n * 100 + round;
        // Every third post of a client carries a port out of range and must change nothing.
        const bool valid = round % 3 != 0;
        const auto stored = post("/Parameters", formBody({{"HTTP Port", valid ? std::to_string(port) : "0"},
                                                          {"Owner", "client " + std::to_string(n)},
                                                          {"ButtonControlEnable", "FALSE"}}));
        const char* expected = valid ? "Новая конфигурация установлена" : "Введены неправильные параметры";
        if (!stored || stored->status != 200 || stored->body.find(expected) == std::string::npos ||
            !stored->body.ends_with("</html>"))
          ++failures[n];
        const auto shown = get("/Parameters");
        if (!shown || shown->status != 200 || !showsOnePost(shown->body)) ++failures[n];
      }
    });
  }
  for (auto& client : clients) client.join();

  EXPECT_EQ(failures, std::vector<int>(kClients, 0));
  EXPECT_EQ(configChanges, kClients * (kRounds - (kRounds + 2) / 3));
  // The last stored post was stored whole: port and owner of one client.
  const int port = store.getInteger("Parameters", "HTTP Port");
  const int client = (port - 1000) / 100;
  EXPECT_EQ(store.getString("Parameters", "Owner"), "client " + std::to_string(client));
  EXPECT_FALSE(store.getBoolean("Parameters", "ButtonControlEnable", true));
}

}  // namespace
