/*
 * Asks a radio station for its frequency or state, or sets its frequency, by running an external
 * program on a thread of its own. Start checks the station id and launches the thread; Main runs
 * the program, turns its first output line into a number and posts the result to the reply queue.
 * Negative results mean failure, and they are posted just like good ones. The reply queue is held
 * by pointer and must outlive the thread.
 */
#include "engine/radiostation_request_thread.h"

#include "foundation/config_text.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/records.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {

constexpr const char* kThreadName = "Radiostation Freq Change thread";
// One byte of the record's field is kept for the terminating zero, so an id accepted by Start fits
// the reply uncut.
constexpr std::size_t kStationIdLimit = sizeof(foundation::RADIOSTATION_REQUEST_MSG::szStationId) - 1;

}  // namespace

// A refused request is only traced: no thread starts and no reply is posted, so the caller must
// not wait for one. Otherwise the call returns at once and the answer comes through the queue.
void CRadiostationRequestThread::Start(int kind, const std::string& station, const std::string& frequency,
                                       foundation::Queue& replyQueue) {
  if (station.empty()) {
    CTRACE(0, "Radio station request refused: no station id");
    return;
  }
  if (station.size() > kStationIdLimit) {
    CTRACE(0, "Radio station request refused: the station id \"{}\" is longer than {} characters", station,
           kStationIdLimit);
    return;
  }
  auto request = std::make_shared<CRadiostationRequestThread>(kind, station, frequency, replyQueue);
  request->SetThreadPriority(-2);
  request->ResumeDetached();
}

CRadiostationRequestThread::CRadiostationRequestThread(int kind, std::string station, std::string frequency,
                                                       foundation::Queue& replyQueue)
    : CMyThread(kThreadName),
      m_strStation(std::move(station)),
      m_strFrequency(NormaliseFrequency(frequency)),
      m_nRequestKind(kind),
      m_pReplyQueue(&replyQueue) {}

CRadiostationRequestThread::~CRadiostationRequestThread() = default;

std::string CRadiostationRequestThread::NormaliseFrequency(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  // Gives the program one fixed form with three decimals: "145.5" becomes "145.500", and text that
  // does not start with a number becomes "0.000".
  return fmt::format("{:.3f}", static_cast<float>(value));
}

std::vector<std::string> CRadiostationRequestThread::BuildArguments(int kind, const std::string& program,
                                                                    const std::string& type,
                                                                    const std::string& server,
                                                                    const std::string& frequency) {
  const char* option = kind == ReadFrequency ? "-r" : kind == SetFrequency ? "-c" : kind == ReadState ? "-s" : nullptr;
  // An unknown kind gives an empty list, which RunRequest reports as not started without running
  // anything.
  if (option == nullptr) return {};
  std::vector<std::string> argv{program, option};
  if (!type.empty()) {
    argv.emplace_back("-t");
    argv.push_back(type);
  }
  argv.push_back(server);
  // The frequency comes last and only when setting: type X and 145.5 give the program, -c, -t, X,
  // the server and 145.500.
  if (kind == SetFrequency) argv.push_back(frequency);
  return argv;
}

std::int32_t CRadiostationRequestThread::ResultOfRun(const platform::ProgramRun& run) {
  switch (run.outcome) {
    case platform::ProgramRun::Outcome::NotStarted: return kNotStarted;
    case platform::ProgramRun::Outcome::TimedOut: return kTimedOut;
    case platform::ProgramRun::Outcome::Finished: break;
  }
  const std::string line = foundation::config_text::Trim(run.firstLine);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(line.c_str(), &end, 10);
  // The whole trimmed line must be one decimal number within 32 bits: " 42 " gives 42, while an
  // empty line, "42x" or 3000000000 is refused. A nonzero exit status alone does not fail the run.
  if (line.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
    CTRACE(0, "Radio station interface program gave no result (exit status {}, first line \"{}\")", run.exitStatus,
           line);
    return kNotStarted;
  }
  return static_cast<std::int32_t>(value);
}

int CRadiostationRequestThread::Main() {
  // A failed start-up also yields a result, so each request that reaches Main is answered.
  m_nResult = InitInstance() ? RunRequest() : kInitFailed;
  if (m_nResult < 0) CTRACE(1, "Beep 1000 Hz 100 ms: radio station request of {} failed ({})", m_strStation, m_nResult);
  PostResult();
  return ExitInstance();
}

std::int32_t CRadiostationRequestThread::RunRequest() {
  if (!foundation::Radiostation_GetFreqServerIP(m_strStation, m_FreqServerAddress)) return kNoFreqServer;
  const std::string program =
      platform::settingsStore().getString("Parameters", kProgramKey, kDefaultProgram);
  const std::vector<std::string> argv =
      BuildArguments(m_nRequestKind, program, foundation::Radiostation_GetType(m_strStation),
                     foundation::config_text::FormatIpv4(m_FreqServerAddress), m_strFrequency);
  if (argv.empty()) return kNotStarted;
  const std::int32_t result = ResultOfRun(platform::RunProgram(argv, kProgramLimit));
  // For the frequency kinds the number holds the bits of a 32-bit float, not the frequency itself:
  // 1125220352 is 0x43118000, which reads as 145.500. A frequency is positive and so has a clear
  // sign bit, which leaves the negative values free for errors.
  if (result >= 0 && (m_nRequestKind == ReadFrequency || m_nRequestKind == SetFrequency))
    m_strResultText = fmt::format("{:.3f}", std::bit_cast<float>(result));
  return result;
}

void CRadiostationRequestThread::PostResult() {
  // The record starts zeroed, and the text stays empty after a failure or a state request, so the
  // receiver has to go by the kind and the result.
  foundation::RADIOSTATION_REQUEST_MSG record{};
  foundation::GetTimeStamp(&record.stamp);
  record.kind = static_cast<std::uint8_t>(m_nRequestKind & 0xFF);
  foundation::copyText(record.szStationId, m_strStation);
  foundation::copyText(record.szText, m_strResultText);
  record.result = m_nResult;
  m_pReplyQueue->Post(foundation::RADIOSTATION_REQUEST_RESULT, sizeof record, &record);
}

}  // namespace engine
