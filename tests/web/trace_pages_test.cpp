// The trace parameters and gateway route pages served on 127.0.0.1: which rows the trace page shows, the
// order of its side effects, its level limits, and the gateway list grown and shrunk through posts.
#include "web/basic_fields.h"
#include "web/trace_pages.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using webtest::formBody;

class TracePagesTest : public webtest::WebServerTest {
protected:
  std::shared_ptr<web::CMyConfigPage> newPage(const std::string& section) {
    return std::make_shared<web::CMyConfigPage>(process, section, administrator("secret"));
  }

  // Registers the page without starting the listener, so a test calls listen() itself afterwards.
  void publish(const std::shared_ptr<web::CMyConfigPage>& page, const char* title) {
    web::HtmlWriter html;
    web::StartServicePage(html, process, title);
    page->BuildHTML(html);
    process.AddResource(page);
  }

  /// Builds the trace page and records what the build did to tracing.
  std::shared_ptr<web::CMyConfigPage> buildTracePage(bool initResult = true) {
    auto page = newPage("TraceParameters");
    platform::Config config(store, "TraceParameters");
    // Both actions write to the same list, which makes their relative order visible. The init
    // action also notes the section of the configuration it receives.
    const web::TraceSettingsActions actions{
        [this] { calls.push_back("delete"); },
        [this, initResult](platform::Config& applied) {
          calls.push_back("init " + applied.section());
          return initResult;
        }};
    // The page is returned whatever the result; the flag is kept apart so that a test can check
    // both.
    buildResult = web::BuildTraceParametersPage(config, *page, actions);
    return page;
  }

  // Gives "name|title" per row, so one comparison covers names, titles and order.
  static std::vector<std::string> rowTitles(const web::CMyConfigPage& page) {
    std::vector<std::string> titles;
    for (const auto& field : page.fields()) titles.push_back(field->name() + "|" + field->title());
    return titles;
  }

  std::vector<std::string> calls;
  bool buildResult = false;
};

TEST_F(TracePagesTest, TracingOffShowsOnlyPathAndSwitchThenPrunesAndApplies) {
  // The missing key has to come first, because the store is kept between the rounds and the second
  // one writes FALSE.
  for (const bool storedOff : {false, true}) {
    SCOPED_TRACE(storedOff ? "TraceEnable FALSE" : "TraceEnable missing");
    // Otherwise the second round would still see the calls of the first.
    calls.clear();
    if (storedOff) store.setBoolean("TraceParameters", "TraceEnable", false);
    const auto page = buildTracePage();
    EXPECT_THAT(rowTitles(*page), ElementsAre("TraceFile|Путь к лог-файлу:", "TraceEnable|Включить трассировку"));
    // Old trace files are deleted before the settings are applied, even when tracing is off.
    EXPECT_THAT(calls, ElementsAre("delete", "init TraceParameters"));
    EXPECT_TRUE(buildResult);
  }
}

TEST_F(TracePagesTest, TracingOnAddsLevelAndOptionRowsInOrder) {
  store.setBoolean("TraceParameters", "TraceEnable", true);
  store.setString("TraceParameters", "TraceFile", "/var/log/corvane");
  store.setBoolean("TraceParameters", "TraceThreads", true);
  // The failed init must not shorten the page: all eight rows are still expected below.
  const auto page = buildTracePage(false);
  EXPECT_FALSE(buildResult);  // the result of applying the settings
  EXPECT_THAT(rowTitles(*page),
              ElementsAre("TraceFile|Путь к лог-файлу:", "TraceEnable|Включить трассировку",
                          "TraceLevel|Уровень детализации трассировки", "TraceBlocks|Трассировка блоков",
                          "TraceThreads|Трассировка потоков", "TraceThreadAddresss|Трассировка адресов потоков",
                          "TraceLevelDisplay|Трассировка уровня детализации",
                          "TraceFileAndLine|Трассировка номеров строк"));

  publish(page, "Параметры трассировки");
  listen();
  const auto shown = get("/TraceParameters");
  ASSERT_TRUE(shown);
  EXPECT_THAT(shown->body, HasSubstr("name=\"TraceFile\" size=\"80\" value=\"/var/log/corvane\""));
  // No level was stored, so 5 is the initial value.
  EXPECT_THAT(shown->body, HasSubstr("name=\"TraceLevel\" size=\"10\" value=\"5\">  "
                                     "1=Fatal only, 2=Errors, 3=Warnings, 4=Info, 5=Debug"));
  EXPECT_THAT(shown->body, HasSubstr("name=\"TraceThreads\" value=\"TRUE\" checked=\"checked\""));

  // The level field takes 1 to 6.
  for (const auto& [entry, stored] : {std::pair{"7", false}, {"0", false}, {"6", true}, {"1", true}}) {
    SCOPED_TRACE(entry);
    // Only shows that the server replied; a refused level also gets a reply. Whether it was
    // accepted is read from the store next.
    ASSERT_TRUE(post("/TraceParameters", formBody({{"TraceLevel", entry}})));
    // The refused entries 7 and 0 come before the accepted 6 and 1. A refused value must not be
    // found in the store, whether the key is missing or holds something else.
    EXPECT_EQ(store.hasKey("TraceParameters", "TraceLevel") &&
                  store.getString("TraceParameters", "TraceLevel") == entry,
              stored);
  }
}

TEST_F(TracePagesTest, GatewayRoutesAreAddedInOrderAndShrunk) {
  auto page = newPage("GgsGatewayRoute");
  platform::Config config(store, "GgsGatewayRoute");
  EXPECT_TRUE(web::BuildGgsGatewayRoutePage(config, *page));
  // The whole list is one array field, however many routes it holds.
  ASSERT_EQ(page->fields().size(), 1u);
  EXPECT_EQ(page->fields()[0]->title(), "Маршруты");
  publish(page, "Маршруты для каналов ГГС");
  listen();

  // Entries are numbered from 1 and each has its own key in the section.
  const auto entry = [this](int n) {
    return store.getString("GgsGatewayRoute", "GgsGatewayRoute " + std::to_string(n));
  };
  // The default of -1 distinguishes a missing size from a stored 0.
  const auto size = [this] { return store.getInteger("GgsGatewayRoute", "GgsGatewayRoute Array Size", -1); };

  // The posted size is the number of entries before the change. With size 0, entry 1 is the extra
  // row and gets added; the next post sends size 1 and adds entry 2 in the same way.
  ASSERT_TRUE(post("/GgsGatewayRoute",
                   formBody({{"GgsGatewayRoute Array Size", "0"}, {"GgsGatewayRoute 1", "127.0.0.21"}})));
  ASSERT_TRUE(post("/GgsGatewayRoute", formBody({{"GgsGatewayRoute Array Size", "1"},
                                                 {"GgsGatewayRoute 1", "127.0.0.21"},
                                                 {"GgsGatewayRoute 2", "127.0.0.22"}})));
  EXPECT_EQ(size(), 2);
  EXPECT_EQ(entry(1), "127.0.0.21");
  EXPECT_EQ(entry(2), "127.0.0.22");

  const auto shown = get("/GgsGatewayRoute");
  ASSERT_TRUE(shown);
  EXPECT_THAT(shown->body, HasSubstr("name=\"GgsGatewayRoute 2\" size=\"25\" value=\"127.0.0.22\""));

  // Removing the first entry moves the second up and drops the old last key.
  ASSERT_TRUE(post("/GgsGatewayRoute", formBody({{"GgsGatewayRoute Array Size", "2"},
                                                 {"GgsGatewayRoute 1", "127.0.0.21"},
                                                 {"GgsGatewayRoute 1 Remove", "TRUE"},
                                                 {"GgsGatewayRoute 2", "127.0.0.22"},
                                                 {"GgsGatewayRoute 3", ""}})));
  // Two entries less the removed one leave 1; the empty third row is not stored as a route.
  EXPECT_EQ(size(), 1);
  EXPECT_EQ(entry(1), "127.0.0.22");
  // A leftover key would keep the old address in the store behind the new size.
  EXPECT_FALSE(store.hasKey("GgsGatewayRoute", "GgsGatewayRoute 2"));
  // Requests the page again to show that it follows the store after the removal.
  EXPECT_THAT(get("/GgsGatewayRoute")->body, Not(HasSubstr("127.0.0.21")));
}

}  // namespace
