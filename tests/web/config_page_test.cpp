// Configuration pages served by the real listener on 127.0.0.1: authentication, posts that store or are
// refused as a whole, partial posts, check boxes, passwords, foreign origins, escaping, control fields.
#include "h323stack/h323_endpoint.h"
#include "web/basic_fields.h"
#include "web/control_fields.h"
#include "web/http_listener.h"
#include "web/password_hash.h"
#include "web_fixture.h"

#include "platform/trace.h"
#include "support/temp_directory.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <mutex>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using webtest::formBody;

// Seeds the store with known values and publishes pages over it. A test either calls listen() and
// sends real HTTP requests, or hands a request to web::DispatchRequest, which lets it choose the
// source address and the headers freely.
class ConfigPageTest : public webtest::WebServerTest {
protected:
  // These are the values a refused post must leave behind. No password is stored, so a test can
  // tell by the missing key that none was written.
  void SetUp() override {
    WebServerTest::SetUp();
    store.setString("Parameters", "Username", "admin");
    store.setInteger("Parameters", "HTTP Port", 9000);
    store.setBoolean("Parameters", "ButtonControlEnable", true);
  }

  // One field of each basic kind under the section "Parameters". The authority decides who may
  // open the page and is independent of the Username and Password fields on it.
  void publishParameters(std::shared_ptr<const web::Authority> authority) {
    auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", std::move(authority));
    page->AddField<web::UserNameField>("Username", "Задать имя администратора:", 25, "");
    page->AddField<web::PasswordField>("Password", "Задать пароль администратора:", 25);
    page->AddField<web::IntegerField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, 9000);
    page->AddField<web::BooleanField>("ButtonControlEnable", "Контроль кнопок ВКЛ/ВЫКЛ", true);
    publishPage(page);
  }

  /// Lays `page` out under the heading "Общие параметры" and publishes it.
  void publishPage(const std::shared_ptr<web::CMyConfigPage>& page) {
    web::HtmlWriter html;
    web::StartServicePage(html, process, "Общие параметры");
    page->BuildHTML(html);
    process.AddResource(page);
  }

  /// Every trace line from `level` down while it lives.
  struct TraceCapture {
    // The capture holds `this`, and lines can come from the listener's threads while the test
    // reads them, hence the mutex. The old level is kept to be put back at the end.
    explicit TraceCapture(int level) : oldLevel(platform::trace::level()) {
      platform::trace::setLevel(level);
      platform::trace::setCapture([this](int, std::string_view line) {
        std::lock_guard lock(mutex);
        text += line;
        text += '\n';
      });
    }
    // The capture is withdrawn first, before the text and the mutex it writes to are destroyed.
    ~TraceCapture() {
      platform::trace::setCapture(nullptr);
      platform::trace::setLevel(oldLevel);
    }
    // Returns a copy made under the lock, so the caller can search it while more lines arrive.
    std::string lines() {
      std::lock_guard lock(mutex);
      return text;
    }
    int oldLevel;
    std::mutex mutex;
    std::string text;
  };

  // An open page beside the protected one shows that a refusal belongs to the page and not to the
  // whole server.
  void publishStatus() {
    process.AddResource(std::make_shared<web::StringResource>("Status", web::Authority::Open(), "status"));
  }

  void SetUpAdministrator() {
    // A cheap verifier keeps the tests fast; the format is the one every verifier has.
    publishParameters(administrator(web::HashPassword("secret", 1000)));
    publishStatus();
    listen();
  }
};

// Crosses protected, open and missing paths with no login, a wrong one and the right one. An open
// page answers 200 even to a wrong password, and a missing path gives 404 even to the right one.
TEST_F(ConfigPageTest, AuthenticationMatrix) {
  SetUpAdministrator();
  const struct {
    const char* path;
    const char* user;
    const char* password;
    int status;
  } cases[] = {
      {"/Parameters", nullptr, nullptr, 401}, {"/Parameters", "admin", "wrong", 401},
      {"/Parameters", "other", "secret", 401}, {"/Parameters", "admin", "secret", 200},
      {"/Status", nullptr, nullptr, 200},      {"/Status", "admin", "wrong", 200},
      {"/Missing", "admin", "secret", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.user ? c.user : "-") + ":" + (c.password ? c.password : "-"));
    const auto reply = get(c.path, c.user, c.password);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    if (c.status == 401) {
      // The challenge must carry the realm, since a browser needs this header to ask for a login.
      EXPECT_EQ(reply->get_header_value("WWW-Authenticate"), "Basic realm=\"Терминал диспетчерской связи\"");
    }
  }
  // A refused post must also leave the store alone; the status by itself would not show that.
  const auto refused = post("/Parameters", formBody({{"HTTP Port", "8080"}}), {}, "admin", "wrong");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 9000);
}

/// A Basic Authorization header for `user` and `password`.
std::string basic(const std::string& user, const std::string& password) {
  const std::string plain = user + ":" + password;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  // Base64 by hand: three bytes make 24 bits, cut into four groups of six. "a:b" is 0x613A62,
  // giving the indexes 24, 19, 41, 34 and the text "YTpi". The casts to unsigned char keep bytes
  // above 0x7F from spreading sign bits over the others.
  for (std::size_t i = 0; i < plain.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(plain[i]) << 16;
    if (i + 1 < plain.size()) value |= static_cast<unsigned char>(plain[i + 1]) << 8;
    if (i + 2 < plain.size()) value |= static_cast<unsigned char>(plain[i + 2]);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    // Missing bytes of the last group become "=". With both name and password empty the text is
    // just ":", which gives "Og==".
    out += i + 1 < plain.size() ? kAlphabet[(value >> 6) & 63] : '=';
    out += i + 2 < plain.size() ? kAlphabet[value & 63] : '=';
  }
  return out;
}

// The wrong cases are near misses: one character short, one too many, a trailing blank, another
// letter case, or an empty part. A comparison that stopped at the shorter text would let some of
// them through.
TEST(AuthorityTest, OnlyTheWholeUserNameAndPasswordPassAgainstAVerifierAndAClearText) {
  const struct {
    const char* user;
    const char* password;
    bool allowed;
  } cases[] = {
      {"admin", "secret", true},   {"admin", "", false},        {"admin", "secre", false},
      {"admin", "secrett", false}, {"admin", "secret ", false}, {"admi", "secret", false},
      {"adminn", "secret", false}, {"", "secret", false},       {"", "", false},
      {"Admin", "secret", false},
  };
  // The same table runs against a hashed and a clear-text password, because both forms may be
  // stored and must accept the same logins.
  for (const std::string& stored : {web::HashPassword("secret", 1000), std::string("secret")}) {
    const web::Authority authority(false, "realm", [stored] { return web::Authority::Credentials{"admin", stored}; });
    int source = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(stored + " " + c.user + ":" + c.password);
      // Each from its own address, so that no case is barred by the ones before it.
      web::HttpRequest request{"GET", "/Parameters", "192.0.2." + std::to_string(++source),
                               {{"Authorization", basic(c.user, c.password)}}, {}};
      EXPECT_EQ(authority.Check(request) == web::Authority::Verdict::Allowed, c.allowed);
    }
  }
}

// Time comes from a clock the test moves by hand, so the bars can be checked to the millisecond
// without waiting.
TEST(LoginThrottleTest, BarsGrowWithEachFailureAfterTheFreeOnesAndARightLoginClears) {
  auto now = web::LoginThrottle::Clock::time_point{};
  web::LoginThrottle throttle([&now] { return now; });
  // Failed returns the number of failures in a row. The loop stops one short of kFreeFailures; the
  // failure after it is the one that sets the first bar.
  for (int i = 1; i < web::LoginThrottle::kFreeFailures; ++i) {
    EXPECT_EQ(throttle.Failed("a"), i);
    EXPECT_FALSE(throttle.Barred("a"));
  }
  throttle.Failed("a");
  EXPECT_TRUE(throttle.Barred("a"));
  // Failures are counted per source, so "b" is untouched by those of "a".
  EXPECT_FALSE(throttle.Barred("b"));
  // The first bar lasts exactly one second: still up at 999 ms, gone at 1000 ms.
  now += std::chrono::milliseconds(999);
  EXPECT_TRUE(throttle.Barred("a"));
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(throttle.Barred("a"));
  // The next failure sets a longer bar, which is still up after 1999 ms.
  throttle.Failed("a");
  now += std::chrono::milliseconds(1999);
  EXPECT_TRUE(throttle.Barred("a"));
  // Many more failures must not push the bar past its cap, so moving on by kLongestBar is enough
  // to lift it.
  for (int i = 0; i < 20; ++i) throttle.Failed("a");
  now += web::LoginThrottle::kLongestBar;
  EXPECT_FALSE(throttle.Barred("a"));
  throttle.Succeeded("a");
  // A count of 1 shows that the success cleared the history, not just the bar.
  EXPECT_EQ(throttle.Failed("a"), 1);
  EXPECT_FALSE(throttle.Barred("a"));
}

TEST_F(ConfigPageTest, RepeatedWrongPasswordsAreTracedWithTheirSourceAndSlowedForThatSourceOnly) {
  auto now = web::LoginThrottle::Clock::time_point{};
  const std::string stored = web::HashPassword("secret", 1000);
  // Built here instead of through administrator(), so that the throttle can be given the test's
  // clock.
  publishParameters(std::make_shared<const web::Authority>(
      false, process.GetName(), [stored] { return web::Authority::Credentials{"admin", stored}; },
      std::make_shared<web::LoginThrottle>([&now] { return now; })));
  TraceCapture trace(2);
  const auto attempt = [&](const char* source, const char* password) {
    web::HttpRequest request{"GET", "/Parameters", source, {{"Authorization", basic("admin", password)}}, {}};
    return web::DispatchRequest(process.space(), request).status;
  };
  // The last of these attempts sets the bar but is itself still answered with 401; 429 starts with
  // the next one.
  for (int i = 0; i < web::LoginThrottle::kFreeFailures; ++i) EXPECT_EQ(attempt("192.0.2.7", "guess"), 401);
  EXPECT_THAT(trace.lines(), HasSubstr("wrong user name or password from 192.0.2.7 (3 in a row)"));
  // Barred: even the right password is not checked until the bar has passed.
  EXPECT_EQ(attempt("192.0.2.7", "secret"), 429);
  EXPECT_THAT(trace.lines(), HasSubstr("login from 192.0.2.7 refused unchecked"));
  // Another source can log in while the first is barred.
  EXPECT_EQ(attempt("192.0.2.8", "secret"), 200);
  // Once the first bar has run out, the right password is checked again and accepted.
  now += web::LoginThrottle::kFirstBar;
  EXPECT_EQ(attempt("192.0.2.7", "secret"), 200);
}

// Basic authentication splits name and password at the first colon, so a name containing one could
// not be sent back as a login. Control characters are refused in both fields.
TEST_F(ConfigPageTest, UserNamesAndPasswordsNoLoginCouldSendAreRefusedAndNotStored) {
  SetUpAdministrator();
  const std::string user = "Значение \"Задать имя администратора\" не может содержать ";
  const std::string password = "Значение \"Задать пароль администратора\" не может содержать ";
  const struct {
    const char* field;
    // A std::string and not a plain pointer, because one value holds a zero byte in the middle and
    // is built with its length of 7.
    std::string value;
    std::string message;
  } cases[] = {
      {"Username", "ad:min", user + "двоеточие."},
      {"Username", "admin\r\nX-Forged: 1", user + "управляющие символы."},
      {"Username", "ad\tmin", user + "управляющие символы."},
      {"Password", "sec\nret", password + "управляющие символы."},
      {"Password", std::string("sec\0ret", 7), password + "управляющие символы."},
      {"Password", "secret\x7f", password + "управляющие символы."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto refused = post("/Parameters", formBody({{c.field, c.value}}));
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->body, HasSubstr("Введены неправильные параметры"));
    EXPECT_THAT(refused->body, HasSubstr(c.message));
    EXPECT_EQ(store.getString("Parameters", "Username"), "admin");
    // The fixture stores no password, so the key itself must still be absent.
    EXPECT_FALSE(store.hasKey("Parameters", "Password"));
  }
  const auto accepted = post("/Parameters", formBody({{"Username", "chef de poste"}, {"Password", "pass word"}}));
  ASSERT_TRUE(accepted);
  EXPECT_THAT(accepted->body, HasSubstr("Новая конфигурация установлена")) << "blanks are no control characters";
}

// The login is right in each request, so a 403 can come from the Host header alone.
TEST_F(ConfigPageTest, WithALoginStoredARequestNamingAnotherHostIsRefusedBeforeItsLogin) {
  SetUpAdministrator();
  const struct {
    // Some of the refused names begin with an accepted one, so a check of the beginning would pass
    // them; the whole name has to match.
    const char* host;
    int status;
  } hosts[] = {{"localhost:9000", 200},           {"127.0.0.1", 200},
               {"attacker.example", 403},         {"localhost.attacker.example", 403},
               {"localhost.attacker.example:9000", 403}, {"127.0.0.1.attacker.example", 403}};
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.host);
    // The rule holds for a loopback source as well as for a remote one.
    for (const char* source : {"127.0.0.1", "192.0.2.7"}) {
      web::HttpRequest request{
          "GET", "/Parameters", source, {{"Host", h.host}, {"Authorization", basic("admin", "secret")}}, {}};
      const auto reply = web::DispatchRequest(process.space(), request);
      EXPECT_EQ(reply.status, h.status);
      if (h.status == 403) {
        EXPECT_THAT(reply.body, HasSubstr("именем другого узла"));
      }
    }
  }
}

// The "&amp;" in the path must come out as "&amp;amp;": text that looks escaped already is escaped
// once more, so that the page shows exactly what was asked for.
TEST_F(ConfigPageTest, TheNotFoundPageShowsTheRequestedPathAsText) {
  const web::HttpRequest request{"GET", "/<img src=x onerror=alert(1)>&amp;", "127.0.0.1", {}, {}};
  const auto reply = web::DispatchRequest(process.space(), request);
  EXPECT_EQ(reply.status, 404);
  EXPECT_THAT(reply.body, HasSubstr("/&lt;img src=x onerror=alert(1)&gt;&amp;amp;"));
  EXPECT_THAT(reply.body, Not(HasSubstr("<img")));
}

// The headers must also be on replies that no page produced. The list therefore takes in a wrong
// login, a missing path, a malformed path and a body one byte over the limit.
TEST_F(ConfigPageTest, EveryPageForbidsFramingByAnotherSite) {
  SetUpAdministrator();
  // `this->` is needed because the new variable hides the member function of the same name from
  // its own initializer on.
  auto client = this->client();
  const httplib::Result replies[] = {
      get("/Parameters"), get("/Status", nullptr), get("/Parameters", "admin", "wrong"), get("/Missing"),
      client.Get("/%%"),  post("/Parameters", std::string(web::kMaxBodyBytes + 1, 'x')),
  };
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply);
    SCOPED_TRACE(reply->status);
    EXPECT_EQ(reply->get_header_value("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(reply->get_header_value("Content-Security-Policy"), "frame-ancestors 'self'");
  }
}

// With no login to ask for, the source address and the Host header decide who gets in.
TEST_F(ConfigPageTest, WithoutCredentialsOnlyLoopbackClientsReachConfigurationPages) {
  publishParameters(noCredentials());
  // Takes out the seeded user name, so that the store matches a terminal without a login.
  store.deleteKey("Parameters", "Username");
  publishStatus();
  listen();
  const auto local = get("/Parameters", nullptr);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);

  // The same remote request is refused on the configuration page and answered on the open one.
  web::HttpRequest remote{"GET", "/Parameters", "192.0.2.7", {}, {}};
  EXPECT_EQ(web::DispatchRequest(process.space(), remote).status, 403);
  remote.path = "/Status";
  EXPECT_EQ(web::DispatchRequest(process.space(), remote).status, 200);

  // A page of another site that points its own name at 127.0.0.1 reaches the loopback listener with
  // that name as Host.
  const struct {
    // The accepted names cover a port, an IPv6 address in brackets, capitals and a trailing dot;
    // the refused ones include names that merely begin like a loopback one.
    const char* host;
    int status;
  } hosts[] = {{"localhost:9000", 200}, {"127.0.0.1:9000", 200}, {"[::1]:9000", 200}, {"LOCALHOST.", 200},
               {"attacker.example:9000", 403}, {"attacker.example", 403}, {"127.0.0.1.attacker.example", 403},
               {"localhost.attacker.example", 403}};
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.host);
    // "+" stands for a blank in a form body, so this posts the field "HTTP Port".
    web::HttpRequest local{"POST", "/Parameters", "127.0.0.1", {{"Host", h.host}}, "HTTP+Port=7000"};
    EXPECT_EQ(web::DispatchRequest(process.space(), local).status, h.status);
    EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), h.status == 200 ? 7000 : 9000);
    // Put back after each round; otherwise a refused case would find the 7000 of an accepted one
    // and fail the check against 9000.
    store.setInteger("Parameters", "HTTP Port", 9000);
  }
}

// A ticked box posts its name twice, FALSE from the hidden companion and TRUE from the box, and
// the result must be true. The empty password stands for a field left untouched.
TEST_F(ConfigPageTest, ValidPostStoresEveryFieldAndSignalsOnce) {
  SetUpAdministrator();
  const auto reply = post("/Parameters", formBody({{"Username", "chief"},
                                                   {"Password", ""},
                                                   {"HTTP Port", "8080"},
                                                   {"ButtonControlEnable", "FALSE"},
                                                   {"ButtonControlEnable", "TRUE"}}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_THAT(reply->body, HasSubstr("<h1>Новая конфигурация установлена</h1>"));
  EXPECT_THAT(reply->body, HasSubstr("<a href=\"/Parameters\">Обновить страницу</a>"));
  EXPECT_EQ(store.getString("Parameters", "Username"), "chief");
  EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 8080);
  EXPECT_TRUE(store.getBoolean("Parameters", "ButtonControlEnable"));
  // A stored post also marks the terminal as initialized; the refused post in a later test must
  // not.
  EXPECT_TRUE(store.getBoolean("RunTime", "TerminalInitialized"));
  // One signal for the whole post, not one for each field.
  EXPECT_EQ(configChanges, 1);
}

// The reply that a post is stored comes when the post is on disk: a store opened afresh on the file (as
// after a kill) holds it; a file that cannot be written turns the reply into the failure.
TEST(ConfigPageOnDisk, APostIsOnDiskBeforeItsReply) {
  testsupport::TempDirectory dir("corvane-post");
  platform::ConfigStore store(dir.path / "corvane.ini");
  web::PWLibHttpServiceProcess process(store);
  // The page is used directly, without listener or login, since the test is about what happens
  // between the store and the reply.
  web::CMyConfigPage page(process, "Parameters", web::Authority::Open());
  page.AddField<web::IntegerField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, 9000);
  const web::HttpRequest request{"POST", "/Parameters", "127.0.0.1", {}, {}};

  EXPECT_THAT(page.Post(request, web::FormData::Parse("HTTP+Port=8080")).body,
              HasSubstr("<h1>Новая конфигурация установлена</h1>"));
  // A second store object reads the file itself, so the value cannot come from the memory of the
  // first.
  EXPECT_EQ(platform::ConfigStore(dir.path / "corvane.ini").getInteger("Parameters", "HTTP Port"), 8080);

  std::filesystem::create_directory(dir.path / "corvane.ini.d");
  platform::ConfigStore blocked(dir.path / "corvane.ini.d");  // a directory: never written
  web::PWLibHttpServiceProcess blockedProcess(blocked);
  web::CMyConfigPage blockedPage(blockedProcess, "Parameters", web::Authority::Open());
  blockedPage.AddField<web::IntegerField>("HTTP Port", "Используемый HTTP порт:", 1, 32767, 9000);
  EXPECT_THAT(blockedPage.Post(request, web::FormData::Parse("HTTP+Port=8081")).body,
              HasSubstr("<h1>Новая конфигурация не записана на диск</h1>"));
}

// 40000 is above the limit of 32767. The user name and the box are valid but must be dropped too,
// so all fields have to be checked before the first is stored.
TEST_F(ConfigPageTest, OneValueOutOfRangeRefusesTheWholePost) {
  SetUpAdministrator();
  const auto reply = post("/Parameters", formBody({{"Username", "chief"},
                                                   {"HTTP Port", "40000"},
                                                   {"ButtonControlEnable", "FALSE"}}));
  ASSERT_TRUE(reply);
  // The message uses the field's label without its closing colon.
  EXPECT_THAT(reply->body, HasSubstr("<h1>Введены неправильные параметры</h1>"
                                     "Значение \"Используемый HTTP порт\" должно быть между 1 и 32767.<BR><p>"));
  EXPECT_EQ(store.getString("Parameters", "Username"), "admin");
  EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 9000);
  EXPECT_TRUE(store.getBoolean("Parameters", "ButtonControlEnable"));
  EXPECT_FALSE(store.hasKey("RunTime", "TerminalInitialized"));
  EXPECT_EQ(configChanges, 0);
}

// A field missing from a post keeps its value. That is why a check box needs a hidden companion:
// without it an unticked box would look like a field that was not posted.
TEST_F(ConfigPageTest, PartialPostKeepsAbsentFieldsAndAnUncheckedBoxIsStoredFalse) {
  SetUpAdministrator();
  ASSERT_TRUE(post("/Parameters", formBody({{"HTTP Port", "8081"}})));
  EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 8081);
  EXPECT_EQ(store.getString("Parameters", "Username"), "admin");
  EXPECT_TRUE(store.getBoolean("Parameters", "ButtonControlEnable"));

  // An unchecked box posts only its hidden companion.
  ASSERT_TRUE(post("/Parameters", formBody({{"ButtonControlEnable", "FALSE"}})));
  // The default passed here is true, so false can only come from a stored value and not from a
  // missing key.
  EXPECT_FALSE(store.getBoolean("Parameters", "ButtonControlEnable", true));
  EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), 8081);

  const auto page = get("/Parameters");
  ASSERT_TRUE(page);
  // Hidden input first, box second, and no "checked" now that false is stored.
  EXPECT_THAT(page->body, HasSubstr("<input type=\"hidden\" name=\"ButtonControlEnable\" value=\"FALSE\">"
                                    "<input type=\"checkbox\" name=\"ButtonControlEnable\" value=\"TRUE\">"));
  EXPECT_THAT(page->body, HasSubstr("name=\"HTTP Port\" size=\"10\" value=\"8081\""));
  EXPECT_EQ(configChanges, 2);
}

// Starts from a password stored as clear text and follows it through a page view, a save that
// leaves it alone, and a change.
TEST_F(ConfigPageTest, StoredPasswordIsNeverShownAndAClearTextBecomesAVerifierAtTheNextSave) {
  store.setString("Parameters", "Password", "secret");
  publishParameters(administrator("secret"));
  listen();
  const auto page = get("/Parameters");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_THAT(page->body, Not(HasSubstr("secret")));
  EXPECT_THAT(page->body, HasSubstr("type=\"password\" name=\"Password\" size=\"25\" value=\"\""));

  // An empty password field means "keep it": the same password must still verify, though its
  // stored form has changed to a hash.
  ASSERT_TRUE(post("/Parameters", formBody({{"Password", ""}, {"HTTP Port", "9001"}})));
  const std::string kept = store.getString("Parameters", "Password");
  EXPECT_TRUE(web::IsPasswordHash(kept));
  EXPECT_TRUE(web::VerifyPassword(kept, "secret"));
  const auto after = get("/Parameters");
  ASSERT_TRUE(after);
  // The part after the last "$" of the stored hash must not turn up in the page either.
  EXPECT_THAT(after->body, Not(HasSubstr(kept.substr(kept.rfind('$') + 1))));

  // The post is traced with the password left out.
  std::mutex traceMutex;
  // Collected by hand here, because the capture has to end before the text is searched. The lines
  // are joined without separators, so the line break expected further down is part of a single
  // trace entry.
  std::string traced;
  const int oldLevel = platform::trace::level();
  platform::trace::setLevel(5);
  platform::trace::setCapture([&](int, std::string_view line) {
    std::lock_guard lock(traceMutex);
    traced += line;
  });
  const auto changed = post("/Parameters", formBody({{"Password", "новый"}}));
  // Withdrawn before the assertions, which could leave the test early while the capture still
  // points at local variables.
  platform::trace::setCapture(nullptr);
  platform::trace::setLevel(oldLevel);
  ASSERT_TRUE(changed);
  EXPECT_THAT(traced, HasSubstr("Post to /Parameters\nPassword=********"));
  EXPECT_THAT(traced, Not(HasSubstr("новый")));
  EXPECT_TRUE(web::VerifyPassword(store.getString("Parameters", "Password"), "новый"));
  EXPECT_FALSE(web::VerifyPassword(store.getString("Parameters", "Password"), "secret"));
}

// Origin and Referer must name this server when they are present. The foreign ones are refused
// although the login is right, and so is the origin "null".
TEST_F(ConfigPageTest, PostFromAPageOfAnotherHostIsRefused) {
  SetUpAdministrator();
  // The listener's actual port is part of the origin, so it is asked for at run time.
  const std::string self = "http://127.0.0.1:" + std::to_string(process.listener().Port());
  const struct {
    const char* header;
    std::string value;
    int status;
  } cases[] = {
      {"Origin", "http://192.0.2.1:9000", 403},
      {"Origin", "null", 403},
      {"Referer", "http://192.0.2.1/attack.html", 403},
      {"Origin", self, 200},
      {"Referer", self + "/Parameters", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + ": " + c.value);
    const auto reply = post("/Parameters", formBody({{"HTTP Port", "7000"}}), {{c.header, c.value}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(store.getInteger("Parameters", "HTTP Port"), c.status == 200 ? 7000 : 9000);
    // Each case starts again from 9000, so that a refused post is not judged by the value an
    // accepted one left.
    store.setInteger("Parameters", "HTTP Port", 9000);
  }
  // Two of the five cases are accepted; the direct writes to the store do not count as
  // configuration changes.
  EXPECT_EQ(configChanges, 2);
}

// Puts the same markup into the terminal description, a text value and the titles of two choice
// fields, as well as into labels and help, since each of them is written to the page at a
// different place.
TEST_F(ConfigPageTest, TextsAreRenderedAsText) {
  const std::string markup = "<b id=\"x\">&amp;";
  store.setString("Parameters", "TerminalDescription", markup);
  store.setString("Parameters", "Username", markup);
  auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", noCredentials());
  page->AddField<web::TextField>("Username", "Имя <i>", 25, "");
  page->AddField<web::SelectField>("Mode", "Режим", std::vector<std::string>{markup, "b"}, 0, "help <&>");
  page->AddField<web::RadioField>("Kind", "Вид", std::vector<std::string>{"1", "2"},
                                  std::vector<std::string>{markup, "два"}, 0);
  publishPage(page);
  listen();

  const auto reply = get("/Parameters", nullptr);
  ASSERT_TRUE(reply);
  EXPECT_THAT(reply->body, Not(HasSubstr("<b id")));
  EXPECT_THAT(reply->body, Not(HasSubstr("<i>")));
  EXPECT_THAT(reply->body, HasSubstr(" Описание терминала: &lt;b id=&quot;x&quot;&gt;&amp;amp;<br>"));
  // Inside an attribute the quotes have to be escaped too, or the value would end at the first
  // one.
  EXPECT_THAT(reply->body, HasSubstr("value=\"&lt;b id=&quot;x&quot;&gt;&amp;amp;\""));
  EXPECT_THAT(reply->body, HasSubstr(">&lt;b id=&quot;x&quot;&gt;&amp;amp;</option>"));
  EXPECT_THAT(reply->body, HasSubstr("<td>help &lt;&amp;&gt;</td>"));

  // Refusal messages carry the station's description as text too.
  store.setString("Radiostations", "12", markup + ",1");
  auto stations = std::make_shared<web::CMyConfigPage>(process, "RadiostationsControl", "RadiostationsControl",
                                                       noCredentials());
  // The title given here is "Пост", but the message below shows the description from the store, so
  // the text under test really comes from there.
  auto& station = stations->AddField<web::CHTTPCompositeControlField>("RadiostationsControl\\12", "Пост");
  station.Append(std::make_unique<web::CHTTPControlIntegerField>("12", "Channel", "Канал", 0, 8, 0));
  process.AddResource(stations);
  // 9 is just above the largest channel, 8, which brings up the refusal message.
  const auto refused = post("/RadiostationsControl", formBody({{"RadiostationsControl\\12 Channel", "9"}}), {}, nullptr);
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->body, HasSubstr("Номер канала управления для р/с:&lt;b id=&quot;x&quot;&gt;&amp;amp;(12)"));
}

// The page text carries placeholders of the form "<!--#form html 1-->". A field name that looks
// like one, or that closes a comment, must neither be replaced as a placeholder nor swallow the
// inputs after it.
TEST_F(ConfigPageTest, AFieldNameThatEndsOrOpensMarkupStaysTextAndKeepsTheFollowingInputs) {
  // A device's or a station's text becomes part of a field's name.
  const std::string hostile = "x--><script>alert(1)</script><!--#form html 1-->\"'";
  auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", noCredentials());
  page->AddField<web::TextField>(hostile, hostile, 25, "");
  page->AddField<web::IntegerField>("HTTP Port", "Порт", 1, 32767, 9000);
  publishPage(page);
  listen();

  const auto reply = get("/Parameters", nullptr);
  ASSERT_TRUE(reply);
  EXPECT_THAT(reply->body, Not(HasSubstr("<script>")));
  EXPECT_THAT(reply->body, Not(HasSubstr("<!--#form")));
  EXPECT_THAT(reply->body, HasSubstr("name=\"" + web::EscapeHtml(hostile) + "\""));
  // The field added after the odd one must still be there with its name and value.
  EXPECT_THAT(reply->body, HasSubstr("name=\"HTTP Port\" size=\"10\" value=\"9000\""));
}

TEST_F(ConfigPageTest, ValuesOffTheirListOrNoAddressAreRefusedAndTheFormComesBackAsTyped) {
  // "b" is not the default, so a refused post that fell back to the default would be noticed.
  store.setString("Parameters", "Mode", "b");
  auto page = std::make_shared<web::CMyConfigPage>(process, "Parameters", "Parameters", noCredentials());
  page->AddField<web::IntegerField>("HTTP Port", "Порт", 1, 32767, 9000);
  page->AddField<web::SelectField>("Mode", "Режим", std::vector<std::string>{"a", "b"}, 0);
  page->AddField<web::RadioField>("Kind", "Вид", std::vector<std::string>{"1", "2"}, std::vector<std::string>{}, 0);
  // The field name holds the section and the start of the key: element 1 is stored in "Terminal
  // Listeners" under "Interface 1". The last argument is the check each posted element has to
  // pass.
  page->AddField<web::ArrayField>("Terminal Listeners\\Interface", "Интерфейсы", 20, "", h323::IsListenerAddress);
  publishPage(page);
  listen();

  const struct {
    const char* name;
    const char* value;
    const char* message;
  } cases[] = {
      {"Mode", "c", "Значение \"Режим\" должно быть одним из предложенных."},
      {"Kind", "3", "Значение \"Вид\" должно быть одним из предложенных."},
      {"Terminal Listeners\\Interface 1", "ip$300.1.1.1:1720",
       "Значение \"Интерфейсы\" не может содержать \"ip$300.1.1.1:1720\"."},
      {"Terminal Listeners\\Interface 1", "eth0:x", "Значение \"Интерфейсы\" не может содержать \"eth0:x\"."},
      {"Terminal Listeners\\Interface 1", "<b>ip$1.2.3.4</b>",
       "Значение \"Интерфейсы\" не может содержать \"&lt;b&gt;ip$1.2.3.4&lt;/b&gt;\"."},
  };
  // Every round posts a valid port together with one bad value. The port must come back in the
  // form as typed, 8080, while the store keeps 9000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto reply = post("/Parameters", formBody({{"HTTP Port", "8080"},
                                                     {"Terminal Listeners\\Interface Array Size", "0"},
                                                     {c.name, c.value}}), {}, nullptr);
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->body, HasSubstr("Введены неправильные параметры"));
    EXPECT_THAT(reply->body, HasSubstr(c.message));
    // The form again, with what was typed.
    EXPECT_THAT(reply->body, HasSubstr("name=\"HTTP Port\" size=\"10\" value=\"8080\""));
    EXPECT_EQ(store.getInteger("Parameters", "HTTP Port", 9000), 9000);
    EXPECT_EQ(store.getString("Parameters", "Mode"), "b");
    EXPECT_FALSE(store.hasKey("Terminal Listeners", "Interface Array Size"));
  }
  // The same fields with valid values are stored. The posted array size is 0 although element 1 is
  // sent with it, and the element is stored all the same.
  const auto stored = post("/Parameters", formBody({{"Mode", "a"}, {"Kind", "2"},
                                                    {"Terminal Listeners\\Interface Array Size", "0"},
                                                    {"Terminal Listeners\\Interface 1", "ip$127.0.0.1:1720"}}),
                           {}, nullptr);
  ASSERT_TRUE(stored);
  EXPECT_THAT(stored->body, HasSubstr("Новая конфигурация установлена"));
  EXPECT_EQ(store.getString("Terminal Listeners", "Interface 1"), "ip$127.0.0.1:1720");
}

TEST_F(ConfigPageTest, PostedNamesNeverStartATraceLine) {
  SetUpAdministrator();
  TraceCapture trace(5);
  const auto reply = post("/Parameters", formBody({{"x\n2026/01/01 forged line", "1\r\nforged value"}}));
  ASSERT_TRUE(reply);
  EXPECT_THAT(trace.lines(), HasSubstr("x?2026/01/01 forged line=1??forged value"));
  EXPECT_THAT(trace.lines(), Not(HasSubstr("\n2026/01/01 forged")));
}

TEST_F(ConfigPageTest, LayoutOptionsDecideButtonsFormEndAndServedText) {
  // The page is laid out by hand and not published, so that the text of each layout can be looked
  // at by itself.
  web::CMyConfigPage page(process, "Parameters", "Parameters", noCredentials());
  page.AddField<web::IntegerField>("HTTP Port", "Порт", 1, 32767, 9000);
  web::HtmlWriter intoForm;
  // As part of another form the page leaves out the buttons and the closing tag, which belong to
  // the surrounding form. The inputs are placeholders at this stage.
  page.BuildHTML(intoForm, web::CMyConfigPage::InsertIntoForm);
  EXPECT_THAT(intoForm.str(), HasSubstr("<!--#form html 0-->"));
  EXPECT_THAT(intoForm.str(), Not(HasSubstr("Применить")));
  EXPECT_THAT(intoForm.str(), Not(HasSubstr("</form>")));

  // The second layout places just this new field, since the first one has been placed already, and
  // it ends the form with the buttons.
  page.AddField<web::IntegerField>("Other", "Другое", 1, 2, 1);
  web::HtmlWriter intoHtml;
  page.BuildHTML(intoHtml, web::CMyConfigPage::InsertIntoHTML);
  EXPECT_THAT(intoHtml.str(), Not(HasSubstr("HTTP Port")));  // placed once only
  EXPECT_THAT(intoHtml.str(), HasSubstr("<input type=\"submit\" value=\"Применить\"> <input type=\"reset\" "
                                        "value=\"Отменить\"></p></form>"));
  // Neither became the served text: the page still serves its plain form.
  const auto served = page.OnGET(web::HttpRequest{"GET", "/Parameters", "127.0.0.1", {}, {}});
  EXPECT_THAT(served.body, Not(HasSubstr("<!--#form")));
  EXPECT_THAT(served.body, HasSubstr("name=\"HTTP Port\" size=\"10\" value=\"9000\""));
}

// One radio station whose device address carries the channel in front, as in "11*radio control 1".
// The page shows the device name and a channel number from 0 to 8, and the tests check the way
// there and back.
class ControlFieldsTest : public webtest::WebServerTest {
protected:
  void SetUp() override {
    WebServerTest::SetUp();
    store.setString("Radiostations", "12", "Пост 12,1");
    store.setString("RadiostationsControl\\12", "Control", "11*radio control 1");
    auto page = std::make_shared<web::CMyConfigPage>(process, "RadiostationsControl", "RadiostationsControl",
                                                     noCredentials());
    // The composite groups two fields that depend on each other: the channel shown comes out of
    // the address, and a posted channel changes the address.
    auto& station = page->AddField<web::CHTTPCompositeControlField>("RadiostationsControl\\12", "Пост 12(12)");
    station.Append(std::make_unique<web::CHTTPControlStringField>("Control", "Устройство управления", 25, ""));
    station.Append(std::make_unique<web::CHTTPControlIntegerField>("12", "Channel", "Номер канала", 0, 8, 11));
    web::HtmlWriter html;
    page->BuildHTML(html);
    process.AddResource(page);
    listen();
  }

  std::string control() const { return store.getString("RadiostationsControl\\12", "Control"); }
  // -1 is the default here and tells a key that was not stored from a stored 0.
  int channel() const { return store.getInteger("RadiostationsControl\\12", "Channel", -1); }
  // Both fields go in one post, because the address is put together from the device and the
  // channel.
  httplib::Result postStation(const std::string& device, const std::string& shown) const {
    return post("/RadiostationsControl", formBody({{"RadiostationsControl\\12 Control", device},
                                                    {"RadiostationsControl\\12 Channel", shown}}),
                {}, nullptr);
  }
};

// The stored channel, 25, contradicts the 11 in the address. The page goes by the address and
// shows 1, and viewing it must not bring the two into line in the store.
TEST_F(ControlFieldsTest, GetShowsDeviceAndChannelNumberAndNeverWrites) {
  store.setInteger("RadiostationsControl\\12", "Channel", 25);  // disagrees with the address
  const auto page = get("/RadiostationsControl", nullptr);
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, HasSubstr("<table border=\"1\"><tr><th>Устройство управления</th><td align=\"left\">"
                                    "<input type=\"text\" name=\"RadiostationsControl\\12 Control\" size=\"25\" "
                                    "value=\"radio control 1\"></td></tr><tr><th>Номер канала</th>"));
  EXPECT_THAT(page->body, HasSubstr("name=\"RadiostationsControl\\12 Channel\" size=\"10\" value=\"1\""));
  EXPECT_EQ(control(), "11*radio control 1");
  EXPECT_EQ(channel(), 25);
  // The list of keys shows that the view added none.
  EXPECT_EQ(store.keys("RadiostationsControl\\12"), (std::vector<std::string>{"Control", "Channel"}));
}

// The number shown is not the number stored: 6 becomes device channel 25, written both in front of
// the device name and under "Channel", and the next view turns it back into 6.
TEST_F(ControlFieldsTest, ShownChannelIsStoredAsTheDeviceChannelAndBack) {
  ASSERT_TRUE(postStation("radio control 2", "6"));
  EXPECT_EQ(control(), "25*radio control 2");
  EXPECT_EQ(channel(), 25);
  const auto page = get("/RadiostationsControl", nullptr);
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, HasSubstr("value=\"radio control 2\""));
  EXPECT_THAT(page->body, HasSubstr("name=\"RadiostationsControl\\12 Channel\" size=\"10\" value=\"6\""));

  // Channel 0 means no channel: the address is then the bare device name without number and star.
  ASSERT_TRUE(postStation("radio control 2", "0"));
  EXPECT_EQ(control(), "radio control 2");
  EXPECT_EQ(channel(), 0);
  EXPECT_EQ(configChanges, 2);
}

// One above the range, one below it, and a text that is no number are refused alike. The device
// name "other" is valid, but must not be stored either.
TEST_F(ControlFieldsTest, ChannelOutOfRangeIsRefusedAndNothingStored) {
  for (const char* shown : {"9", "-1", "abc"}) {
    SCOPED_TRACE(shown);
    const auto reply = postStation("other", shown);
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->body, HasSubstr("Номер канала управления для р/с:Пост 12(12) должен быть между 0 и 8.<BR>"));
    EXPECT_EQ(control(), "11*radio control 1");
    // Still the default of -1, so the key has not been written, not even with the posted "-1",
    // which the message checked above refuses.
    EXPECT_EQ(channel(), -1);
  }
  EXPECT_EQ(configChanges, 0);
}

}  // namespace
