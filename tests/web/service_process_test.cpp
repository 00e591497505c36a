// The process object: version, build date, page header, the reaction to an accepted post, the listener.
#include "foundation/host_address.h"
#include "platform/config_store.h"
#include "web/service_process.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

// The time and date stand together without a separator, and the day is padded with a space, so the
// parser is tested on a one-digit day. A fixed value keeps the expected page header stable.
web::ServiceInfo fixedInfo() {
  web::ServiceInfo info;
  info.compilationDate = "12:34:56Mar  5 2026";
  return info;
}

class ServiceProcessTest : public ::testing::Test {
protected:
  // A fixed host name makes the header independent of the machine that runs the tests.
  void SetUp() override {
    platform::setSettingsStore(&store);
    process.SetHostNameProvider([] { return std::string("pult-3"); });
  }
  // Both settings are process-wide. The store pointer is cleared here, while `store` still exists,
  // so later tests cannot reach a destroyed object.
  void TearDown() override {
    foundation::setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }

  // Declared before `process`, which is constructed from it, so it is built first and destroyed
  // last.
  platform::ConfigStore store;
  web::PWLibHttpServiceProcess process{store, fixedInfo()};
};

TEST_F(ServiceProcessTest, VersionAndBuildDate) {
  EXPECT_EQ(process.GetVersion(true), "2.1.27");
  EXPECT_EQ(process.GetVersion(false), "2.1");
  const web::CalendarDate date = process.GetCompilationDate();
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 5);
  // The real build stamp changes with each build, so only a plausible year is checked.
  EXPECT_GT(web::ParseCompilationDate(web::BuildTimeAndDate()).year, 2000);
  // Text that cannot be parsed gives month 0, which no real date has.
  EXPECT_EQ(web::ParseCompilationDate("garbage").month, 0);
}

TEST_F(ServiceProcessTest, PageHeaderNamesTheTerminal) {
  // Without a host address the header falls back to "localhost".
  foundation::setHostAddressProvider([]() -> std::optional<std::uint32_t> { return std::nullopt; });
  const std::string header = process.GetPageGraphic();
  // rfind with position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(header.rfind("<CENTER>\r\n<h3>Терминал диспетчерской связи</h3><hr>", 0), 0u);
  EXPECT_THAT(header, HasSubstr(" Описание терминала: <br>"));
  EXPECT_THAT(header, HasSubstr(" Имя терминала:      pult-3<br>"));
  EXPECT_THAT(header, HasSubstr(" Адрес терминала:    localhost<br>"));
  EXPECT_THAT(header, HasSubstr(" Операционная система:Unix "));
  EXPECT_THAT(header, HasSubstr(" Версия 2.1.27 от 05.03.2026<br><hr><p><LEFT>\r\n"));

  store.setString("Parameters", "TerminalDescription", "Диспетчер 1");
  // The provider returns network byte order: 0x0a000005 through htonl reads as 10.0.0.5.
  foundation::setHostAddressProvider([]() -> std::optional<std::uint32_t> { return htonl(0x0a000005); });
  const std::string described = process.GetPageGraphic();
  EXPECT_THAT(described, HasSubstr(" Описание терминала: Диспетчер 1<br>"));
  EXPECT_THAT(described, HasSubstr(" Адрес терминала:    10.0.0.5<br>"));
}

TEST_F(ServiceProcessTest, AcceptedPostMarksTheTerminalInitialisedAndNothingElse) {
  store.setBoolean("RunTime", "TerminalInitialized", false);
  int calls = 0;
  process.SetConfigChangedListener([&] { ++calls; });
  process.OnConfigChanged();
  EXPECT_TRUE(store.getBoolean("RunTime", "TerminalInitialized"));
  EXPECT_EQ(calls, 1);
  // Setting the flag must be the only write, so no section besides RunTime may appear.
  EXPECT_EQ(store.sections(), std::vector<std::string>{"RunTime"});
}

TEST_F(ServiceProcessTest, ModulePathIsTheRunningProgram) {
  // Tied to the name of the test executable; renaming that target means changing this line.
  EXPECT_EQ(process.GetModulePath().filename(), "web_tests");
}

TEST_F(ServiceProcessTest, ListeningAgainOnTheOpenPortChangesNothing) {
  std::string error;
  // Port 0 lets the system choose a free port, which is then read back from the listener.
  ASSERT_TRUE(process.ListenForHTTP("127.0.0.1", 0, error)) << error;
  const int port = process.listener().Port();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(process.ListenForHTTP("127.0.0.1", port, error)) << error;
  EXPECT_EQ(process.listener().Port(), port);

  web::PWLibHttpServiceProcess other(store, fixedInfo());
  // A second process object cannot take a port that the first still holds, and the error must name
  // that port.
  EXPECT_FALSE(other.ListenForHTTP("127.0.0.1", port, error));
  EXPECT_THAT(error, HasSubstr(std::to_string(port)));
  process.listener().Stop();
  EXPECT_FALSE(process.listener().IsRunning());
}

}  // namespace
