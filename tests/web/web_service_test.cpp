// The set-up's pieces: the welcome page, the page list published in order (or only its device pages), the
// general fields of "Parameters" and the notices about the endpoint's devices.
#include "web/basic_fields.h"
#include "web/password_hash.h"
#include "web/web_service.h"
#include "web_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace webtest {
namespace {

using ::testing::HasSubstr;

// Tests the set-up pages through the fixture's process and store: pages are added or published,
// listen() starts the server, and get() and post() send requests whose replies are compared with
// the expected text and stored settings. A WebPageSet holds the page descriptions, and its Publish
// runs their callbacks and puts the pages into the process, so a test can watch the callbacks, the
// process's space or the HTTP replies. Resources go in before listen(); the login tests also
// publish again or change the login while the server runs. The device notices are tested as a
// plain function, with no server.
class WebServiceTest : public WebServerTest {};

TEST_F(WebServiceTest, WithoutAWelcomeFileTheWelcomePageLinksEveryPageInOrder) {
  // The path names no file, so MakeWelcomePage has to build the page itself from the pages it
  // knows.
  process.AddResource(web::MakeWelcomePage(process, "/nonexistent/welcome.html"));
  listen();
  auto reply = get("/welcome.html", nullptr);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  // "/" (where every reply's "Основная страница" leads) is the welcome page too.
  const auto root = get("/", nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 200);
  // Comparing whole bodies shows that the root address serves the same page and not merely some
  // page with status 200.
  EXPECT_EQ(root->body, reply->body);
  const std::string& body = reply->body;
  const std::size_t header = body.find(process.GetPageGraphic());
  const std::size_t footer = body.find(process.GetCopyrightText());
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(footer, std::string::npos);
  // The search for the first link begins at the page's header, and each later search begins where
  // the previous link was found. A link that stands too early is therefore reported as missing,
  // which is how the order is checked.
  std::size_t at = header;
  const std::pair<const char*, const char*> links[] = {
      {"Parameters", "Общие параметры"},
      {"EndPointParameters", "Параметры терминала"},
      {"RadiostationsControl", "Параметры радиостанций"},
      {"SpeechDevicesParameters", "Параметры разговорных устройств"},
      {"ChannelParameters", "Параметры интерфейсных плат"},
      {"GgsGatewayRoute", "Маршруты для каналов ГГС"},
      {"SoundsParameters", "Звуковая сигнализация"},
      {"TraceParameters", "Параметры трассировки"},
      {"Status", "Состояние терминала"},
      {"RtpStatistic", "RTP статистика"},
  };
  for (const auto& [url, text] : links) {
    const std::string link = std::string("<a href=\"") + url + "\">" + text + "</a>";
    const std::size_t found = body.find(link, at);
    ASSERT_NE(found, std::string::npos) << link;
    // The position stays on the start of the link just found. That is enough to move forward,
    // since the next link has another address and cannot match at the same place.
    at = found;
  }
  EXPECT_LT(at, footer);
  std::size_t anchors = 0;
  // Counts the links ahead of the footer only, so one in the footer itself does not matter.
  // Searching on from p + 1 steps past the link just counted. The total must equal the ten rows of
  // the table above, so a page added to the welcome page but not to the table fails here.
  for (std::size_t p = body.find("<a href"); p != std::string::npos; p = body.find("<a href", p + 1))
    anchors += p < footer;
  EXPECT_EQ(anchors, 10u);
}

TEST_F(WebServiceTest, AWelcomeFileIsServedAsItStands) {
  // The process number in the name keeps test runs that go on at the same time from writing the
  // same file.
  const auto file = std::filesystem::temp_directory_path() / ("welcome-" + std::to_string(::getpid()) + ".html");
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the page is made from it.
  std::ofstream(file) << "<p>own welcome</p>";
  process.AddResource(web::MakeWelcomePage(process, file));
  listen();
  auto reply = get("/welcome.html", nullptr);
  ASSERT_TRUE(reply);
  // The whole body is compared, so a header, footer or link added around the file's text would
  // fail.
  EXPECT_EQ(reply->body, "<p>own welcome</p>");
  std::filesystem::remove(file);
}

TEST_F(WebServiceTest, ThePageSetPublishesInOrderAndTheRefreshOnlyTheDevicePages) {
  // Declared before the page set because the callbacks hold a reference to it and write to it
  // during Publish.
  std::vector<std::string> built;
  web::WebPageSet pages;
  // The first entry spells out std::pair so that the type of the list can be deduced; the braced
  // entries after it convert to that type.
  for (const auto& [section, device] : {std::pair{"Parameters", false}, {"EndPointParameters", true},
                                        {"RadiostationsControl", true}, {"TraceParameters", false}})
    pages.Add({section, section, device, [&built, section = std::string(section)](web::CMyConfigPage&) {
                 // The callback owns a copy of the section name, as the loop variable is gone when
                 // Publish runs it. The list thus records which pages were built and in what
                 // order.
                 built.push_back(section);
               }});
  const auto authority = noCredentials();
  EXPECT_EQ(pages.Publish(process, authority),
            (std::vector<std::string>{"Parameters", "EndPointParameters", "RadiostationsControl", "TraceParameters"}));
  // Both results are kept from before the refresh, to tell a page that stayed from one that was
  // replaced.
  const auto parameters = process.space().Find("Parameters");
  const auto endpoint = process.space().Find("EndPointParameters");
  // Drops the four names of the first publishing, so what is found below comes from the refresh
  // alone.
  built.clear();
  EXPECT_EQ(pages.Publish(process, authority, true),
            (std::vector<std::string>{"EndPointParameters", "RadiostationsControl"}));
  // The returned names alone would not show that the callbacks of the other two pages were left
  // alone; this does.
  EXPECT_EQ(built, (std::vector<std::string>{"EndPointParameters", "RadiostationsControl"}));
  EXPECT_EQ(process.space().Find("Parameters"), parameters) << "pages unrelated to devices stay";
  EXPECT_NE(process.space().Find("EndPointParameters"), endpoint);
}

TEST_F(WebServiceTest, TheGeneralFieldsShowThePortDefaultAndNeverThePassword) {
  store.setString("Parameters", "Password", "plain-secret");
  store.setBoolean("Parameters", "ButtonControlEnable", false);
  web::WebPageSet pages;
  web::GeneralParameters read;
  pages.Add({"Parameters", "Общие параметры", false, [&](web::CMyConfigPage& page) {
               // The fields' values are carried out of the callback, so they can be checked as
               // soon as Publish returns and before any request.
               read = web::AddGeneralParametersFields(page, platform::Config(store, "Parameters"));
             }});
  pages.Publish(process, noCredentials());
  // No "HTTP Port" is stored in this test, so 9000 can only be the default.
  EXPECT_EQ(read.httpPort, 9000);
  EXPECT_FALSE(read.buttonControlEnable);
  listen();
  auto reply = get("/Parameters", nullptr);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find("value=\"9000\""), std::string::npos);
  // The stored password may not occur anywhere in the page, neither in its own field nor
  // elsewhere.
  EXPECT_EQ(reply->body.find("plain-secret"), std::string::npos);
}

// The endpoint's listener and the web service cannot share a port: the page refuses the port of a stored
// listener entry, and that of "*" when none is stored, and the stored port stays.
TEST_F(WebServiceTest, AnHttpPortTheEndpointListensOnIsRefused) {
  web::WebPageSet pages;
  pages.Add({"Parameters", "Общие параметры", false, [this](web::CMyConfigPage& page) {
               web::AddGeneralParametersFields(page, platform::Config(store, "Parameters"));
             }});
  pages.Publish(process, noCredentials());
  listen();
  // The accepted ports mark the limits of the rule. With one address stored, 5000 is refused and
  // 1720 is free again, since it counts only when no entry is stored. In the last case the "*"
  // entry comes second, so a check that looked at the first entry only would let 5001 through.
  const struct {
    const char* name;
    std::vector<std::string> entries;
    int refused;
    int accepted;
  } cases[] = {
      {"none stored: every address at 1720", {}, 1720, 1721},
      {"one address", {"ip$127.0.0.1:5000"}, 5000, 1720},
      {"every address", {"ip$127.0.0.1:5000", "ip$*:5001"}, 5001, 5002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries of the case before must not linger; the first case also needs the section to hold no
    // listener at all.
    store.deleteSection("Terminal Listeners");
    store.setInteger("Terminal Listeners", "Interface Array Size", static_cast<int>(c.entries.size()));
    // The entries are numbered from 1: index 0 is stored as "Interface 1", and the array size
    // above gives their count.
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      store.setString("Terminal Listeners", "Interface " + std::to_string(i + 1), c.entries[i]);
    // The case before left its accepted port here, for example 1721 after the first, so the
    // starting value is set again.
    store.setInteger("Parameters", "HTTP Port", 9000);

    const auto refused = post("/Parameters", formBody({{"HTTP Port", std::to_string(c.refused)}}), {}, nullptr);
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->body, HasSubstr("Значение \"Используемый HTTP порт\" не может быть " +
                                         std::to_string(c.refused) + ": этот порт занят приёмом вызовов."));
    // A refusal must leave the setting as it was, not just show the message.
    EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 9000);

    const auto accepted = post("/Parameters", formBody({{"HTTP Port", std::to_string(c.accepted)}}), {}, nullptr);
    ASSERT_TRUE(accepted);
    EXPECT_THAT(accepted->body, HasSubstr("Новая конфигурация установлена"));
    EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), c.accepted);
  }
}

// A login set on "Parameters" is asked for at once by every page, those published before the change, those
// a device refresh publishes after it, and the page that changed it; a second change refuses the first
// login everywhere.
TEST_F(WebServiceTest, ANewLoginIsInForceOnEveryPageAtOnce) {
  web::WebPageSet pages;
  pages.Add({"Parameters", "Общие параметры", false, [this](web::CMyConfigPage& page) {
               web::AddGeneralParametersFields(page, platform::Config(store, "Parameters"));
             }});
  // The page has an empty callback: this test looks only at whether the login is asked for, not at
  // fields.
  pages.Add({"TraceParameters", "Параметры трассировки", false, {}});
  pages.Add({"EndPointParameters", "Параметры терминала", true, {}});
  pages.Publish(process, web::AdministratorAuthority(process));
  listen();
  ASSERT_EQ(get("/Parameters", nullptr)->status, 200) << "no login yet: open to this host";

  // No login is in force yet, so this change is sent without one; it stores the name and the
  // password together.
  ASSERT_TRUE(post("/Parameters", formBody({{"Username", "chief"}, {"Password", "first"}}), {}, nullptr));
  // Publishes only "EndPointParameters" again, with an authority made after the change. The other
  // two keep the authority made before any login existed, so the loop below covers both kinds.
  pages.Publish(process, web::AdministratorAuthority(process), true);
  for (const char* url : {"/Parameters", "/TraceParameters", "/EndPointParameters"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(get(url, nullptr)->status, 401);
    EXPECT_EQ(get(url, "chief", "first")->status, 200);
  }

  // Only the password is sent, under the login now in force. The name must stay "chief", as the
  // requests below still log in with it.
  ASSERT_EQ(post("/Parameters", formBody({{"Password", "second"}}), {}, "chief", "first")->status, 200);
  for (const char* url : {"/Parameters", "/TraceParameters", "/EndPointParameters"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(get(url, "chief", "first")->status, 401);
    EXPECT_EQ(get(url, "chief", "second")->status, 200);
  }
}

// The device refresh publishes its pages with a new authority; wrong logins count the same on every page,
// whenever it was published, so guessing cannot go on on a page that does not know of the bar.
TEST_F(WebServiceTest, ASourceBarredOnOnePageIsBarredOnEveryPageAskingTheLogin) {
  // The throttle's time stands still: the bar holds however long the requests take.
  throttleTime = web::LoginThrottle::Clock::time_point{};
  store.setString("Parameters", "Username", "chief");
  store.setString("Parameters", "Password", web::HashPassword("right", 1000));
  web::WebPageSet pages;
  pages.Add({"Parameters", "Общие параметры", false, {}});
  pages.Add({"SpeechDevicesParameters", "Параметры разговорных устройств", true, {}});
  pages.Publish(process, web::AdministratorAuthority(process));
  listen();
  // The wrong logins alternate, even turns on the device page and odd ones on "Parameters", and
  // the device page gets a new authority before every turn. No page or authority sees all of them,
  // so the bar is reached only if the failures are counted together. Up to the limit the answer is
  // still 401.
  for (int i = 0; i < web::LoginThrottle::kFreeFailures; ++i) {
    pages.Publish(process, web::AdministratorAuthority(process), true);
    EXPECT_EQ(get(i % 2 ? "/Parameters" : "/SpeechDevicesParameters", "chief", "guess")->status, 401);
  }
  // After the last failure the device page gets one more authority, which has itself seen no wrong
  // login.
  pages.Publish(process, web::AdministratorAuthority(process), true);
  for (const char* url : {"/Parameters", "/SpeechDevicesParameters"}) {
    SCOPED_TRACE(url);
    // Even the right password is answered with 429 while the bar holds, so the reply does not tell
    // a guesser that the password was found.
    EXPECT_EQ(get(url, "chief", "right")->status, 429);
  }
}

TEST(EndPointDeviceNotices, EachMissingOrUnattachedDeviceGetsItsText) {
  web::EndPointDeviceState state;
  state.defaultPlayDevice = "Headset #1";
  state.defaultRecordDevice = "Mic";
  state.defaultRecordDeviceValid = true;
  state.telefoneDocumentizeDevice = "Recorder";
  // The playing device is named but not valid, so it is reported; the recording device is valid
  // and stays silent. Of the documenting devices, the telephone one is named but not attached,
  // while the radio one has no name and gets the text for a device absent from the configuration.
  EXPECT_EQ(web::EndPointDeviceNotices(state, "12:00"),
            (std::vector<std::string>{
                "12:00\nУстройство воспроизведения:\nHeadset #1\nне найдено\n\n",
                "12:00\nУстройство документирования:\nRecorder\nназемной связи не найдено\n\n",
                "12:00\nУстройство документирования\nрадио связи отсутвует в конфигурации\n\n"}));
  // Starting from an empty state also clears the default devices' names. The radio device now has
  // a name but is not attached, which gives the "not found" text instead of the "absent" one.
  state = {};
  state.telefoneDocumentizeDevice = "T";
  state.telefoneDocumentizeDeviceAttached = true;
  state.radioDocumentizeDevice = "R";
  EXPECT_EQ(web::EndPointDeviceNotices(state, "t"),
            (std::vector<std::string>{"t\nУстройство документирования:\nR\nрадио связи не найдено\n\n"}));
  state.radioDocumentizeDeviceAttached = true;
  EXPECT_TRUE(web::EndPointDeviceNotices(state, "t").empty()) << "empty default devices are not reported";
}

TEST_F(WebServiceTest, ABusyPortIsReportedWithItsReason) {
  listen();
  web::PWLibHttpServiceProcess other(store);
  std::string error;
  // The port is taken from the running listener, so it is sure to be in use when the second
  // process asks for it.
  EXPECT_FALSE(other.ListenForHTTP("127.0.0.1", process.listener().Port(), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace webtest
