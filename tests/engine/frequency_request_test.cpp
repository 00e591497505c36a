// Radio station frequency requests: the request thread running a fake interface program that the test
// writes, and the link thread's handling of the results.
#include "call_road_support.h"
#include "engine/radiostation_request_thread.h"
#include "engine/support/engine_harness.h"
#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/records.h"
#include "support/wait_until.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace engine::test {
namespace {

using namespace foundation;
using Request = CRadiostationRequestThread;

const std::int32_t kBits1455 = std::bit_cast<std::int32_t>(145.5f);

/// S1 (type T1, frequency server 10.0.0.50) and S2 (no type, no frequency server); the interface program
/// is a script in a private directory that records its arguments there.
class FreqRequest : public ::testing::Test {
protected:
  FreqRequest() {
    char pattern[] = "/tmp/corvane-freq-XXXXXX";
    m_dir = ::mkdtemp(pattern);
    h.config().setString("Radiostations", "S1", "Станция 1,1,1,0.0.0.0,10.0.0.50,T1");
    h.config().setString("Radiostations", "S2", "Станция 2,1,1,0.0.0.0,,");
    h.config().setString("Radiostations", "S3", "Станция 3,1,1,0.0.0.0,10.0.0.51,");
    h.config().setString("Parameters", Request::kProgramKey, (m_dir / "rs interface").string());
    h.sync();
  }
  ~FreqRequest() override { std::filesystem::remove_all(m_dir); }

  /// The program: records its arguments one per line, then runs `body`.
  void writeProgram(const std::string& body) {
    const auto path = m_dir / "rs interface";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> arguments() const {
    std::vector<std::string> out;
    std::ifstream in(m_dir / "args");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  /// Waits for the result's handling: the window gets its info line first.
  std::vector<PostedRecord> awaitResult(std::size_t windowRecords = 1) {
    EXPECT_TRUE(h.waitForWindowRecords(windowRecords));
    h.sync();
    return h.windowRecords();
  }

  std::filesystem::path m_dir;
  EngineHarness h;
};

TEST(FreqRequestText, NormalisedFrequency) {
  const std::pair<const char*, const char*> cases[] = {
      {"145.5", "145.500"}, {"7", "7.000"}, {"abc", "0.000"}, {"", "0.000"}, {"145.12345", "145.123"}};
  for (const auto& [given, expected] : cases) EXPECT_EQ(Request::NormaliseFrequency(given), expected) << given;
}

TEST_F(FreqRequest, NoFrequencyServer) {
  writeProgram("echo 0");
  Request::Start(Request::ReadFrequency, "S2", "", h.linkQueue());
  const auto records = awaitResult();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].text().find("\nУправление р/к: Станция 2\nОшибка получения текущей частоты р/к\n\n"),
            std::string::npos);
  EXPECT_EQ(h.traces().count("Ошибка запроса частоты для р/с (Станция 2):-258"), 1u);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "args"));  // the program never ran
}

// A read stores 145.5, shows 145.500, announces it and updates the buttons.
TEST_F(FreqRequest, ReadStoresAnnouncesAndShows) {
  writeProgram(fmt::format("echo {}", kBits1455));
  Request::Start(Request::ReadFrequency, "S1", "", h.linkQueue());
  const auto records = awaitResult(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].text().find("\nУправление р/к: Станция 1\nТекущая частота  р/к: 145.500\n\n"), std::string::npos);
  EXPECT_EQ(records[1].code, RADIOSTATION_FREQ_RESULT);
  const auto result = records[1].as<RADIOSTATION_REQUEST_MSG>();
  EXPECT_EQ(fieldText(result.szText), "145.500");
  EXPECT_EQ(result.result, kBits1455);
  EXPECT_EQ(result.kind, 1);
  ASSERT_EQ(h.notifyRecords().size(), 1u);
  EXPECT_EQ(h.notifyRecords()[0].code, NOTIFY_FREQ_CHANGED);
  EXPECT_EQ(Radiostation_GetFreq("S1"), 145.5f);
  EXPECT_EQ(h.config().getString("RunTime\\RadiostationsFrequency", "S1"), "145.5");
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-r", "-t", "T1", "10.0.0.50"}));
}

// Three seconds after start-up each station whose frequency may be changed is asked for it, the others not.
TEST_F(FreqRequest, StartUpAsksTheStationsThatMayChangeFrequency) {
  using namespace std::chrono_literals;
  h.config().setString("Radiostations", "S3", "Станция 3,0,1,0.0.0.0,10.0.0.51,");
  writeProgram(fmt::format("echo {}", kBits1455));
  const FlagGuard startup(g_StartupComplete, 1);
  const FlagGuard ready(g_UsbDevicesReady, 1);
  for (int i = 0; i < 10; ++i) h.advance(100ms);  // the housekeeping step arms the 3000 ms timer
  const auto finished = [&] { return h.traces().count("Exit thread:Radiostation Freq Change thread"); };
  EXPECT_EQ(h.traces().count("Start thread:Radiostation Freq Change thread"), 0u) << "nothing before the timer";
  h.fireTimers(3000ms);
  ASSERT_TRUE(testsupport::waitUntil([&] { return finished() >= 2; }));
  h.sync();
  EXPECT_EQ(h.traces().count("Управление р/к: Станция 1"), 1u);
  EXPECT_EQ(h.traces().count("Управление р/к: Станция 2"), 1u) << "asked, and answered without a frequency server";
  EXPECT_EQ(h.traces().count("Управление р/к: Станция 3"), 0u) << "its frequency may not be changed";
  EXPECT_EQ(finished(), 2u);
}

// A set request from the dialer runs "-c" with the normalised frequency; an empty type adds no "-t".
TEST_F(FreqRequest, SetRequestFromTheDialer) {
  writeProgram(fmt::format("echo {}", kBits1455));
  RADIOSTATION_REQUEST_MSG record{};
  copyText(record.szStationId, "S3");
  copyText(record.szText, "145.5");
  h.postRecord(RADIOSTATION_FREQ_REQUEST, record);
  const auto records = awaitResult(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].text().find("\nУстановлена частота: 145.500\n"), std::string::npos);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-c", "10.0.0.51", "145.500"}));
}

// The station type travels as one argument, shell characters and all.
TEST_F(FreqRequest, ArgumentsReachTheProgramUnchanged) {
  const std::string type = "T1; touch x $(id) `id` | & > y 'q\" *";
  h.config().setString("Radiostations", "S1", "Станция 1,1,1,0.0.0.0,10.0.0.50," + type);
  writeProgram("echo 0");
  Request::Start(Request::ReadState, "S1", "", h.linkQueue());
  const auto records = awaitResult();
  EXPECT_NE(records[0].text().find("\nСостояние : НОРМА\n"), std::string::npos);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-s", "-t", type, "10.0.0.50"}));
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_FALSE(h.config().hasKey("RunTime\\RadiostationsFrequency", "S1"));  // a state read stores nothing
}

// A program that hangs is killed at the limit: the request ends long before the program would have, however
// loaded the machine (the limit itself is the child process runner's to keep).
TEST_F(FreqRequest, HangingProgramIsKilledAtTheLimit) {
  writeProgram("exec sleep 60");
  const auto started = std::chrono::steady_clock::now();
  Request::Start(Request::ReadFrequency, "S1", "", h.linkQueue());
  const auto records = awaitResult();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].text().find("Ошибка получения текущей частоты"), std::string::npos);
  EXPECT_EQ(h.traces().count("Ошибка запроса частоты для р/с (Станция 1):-257"), 1u);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left, zombie or not
  EXPECT_EQ(errno, ECHILD);
}

// What is no result line fails as a program that did not start; a missing program likewise.
TEST_F(FreqRequest, ProgramWithoutAResult) {
  for (const std::string& body : {std::string("echo frequency"), std::string("exit 0")}) {
    SCOPED_TRACE(body);
    writeProgram(body);
    h.clearRecords();
    Request::Start(Request::SetFrequency, "S1", "1", h.linkQueue());
    awaitResult();
    EXPECT_EQ(h.traces().count("Ошибка изменения частоты для р/с (Станция 1):-256"), 1u);
  }
  h.config().setString("Parameters", Request::kProgramKey, (m_dir / "missing").string());
  h.clearRecords();
  Request::Start(Request::SetFrequency, "S1", "1", h.linkQueue());
  awaitResult();
  EXPECT_EQ(h.traces().count("Ошибка изменения частоты для р/с (Станция 1):-256"), 1u);
}

TEST_F(FreqRequest, ChangeOnAnotherTerminalIsNotAnnouncedAgain) {
  RADIOSTATION_REQUEST_MSG record{};
  copyText(record.szStationId, "S1");
  copyText(record.szText, "145.500");
  record.result = kBits1455;
  record.kind = 2;
  h.postRecord(RADIOSTATION_FREQ_CHANGED_HOST, record);
  h.sync();
  EXPECT_EQ(h.windowCodes(), (std::vector<std::uint32_t>{INFO_MESSAGE, RADIOSTATION_FREQ_RESULT}));
  EXPECT_TRUE(h.notifyRecords().empty());
  EXPECT_EQ(Radiostation_GetFreq("S1"), 145.5f);

  // A station this terminal does not have gets no frequency key.
  copyText(record.szStationId, "S9");
  h.postRecord(RADIOSTATION_FREQ_CHANGED_HOST, record);
  h.sync();
  EXPECT_FALSE(h.config().hasKey("RunTime\\RadiostationsFrequency", "S9"));
}

TEST_F(FreqRequest, FrequencyDialogAndLongStationIds) {
  USER_REQUEST_MSG request{};
  request.property.isStation = 1;
  copyText(request.property.stationId, "S1");
  h.postRecord(USER_FREQUENCY_CHANGE, request);
  copyText(request.property.stationId, "S9");  // not configured: no frequency change allowed
  h.postRecord(USER_FREQUENCY_CHANGE, request);
  h.sync();
  ASSERT_EQ(h.windowRecords().size(), 1u);
  EXPECT_EQ(h.windowRecords()[0].code, GUI_FREQUENCY_DIALOG);
  EXPECT_EQ(h.windowRecords()[0].text(), "S1");

  Request::Start(Request::ReadFrequency, "S1234", "", h.linkQueue());
  h.sync();
  EXPECT_EQ(h.traces().count("the station id \"S1234\" is longer than 3 characters"), 1u);
}

}  // namespace
}  // namespace engine::test
