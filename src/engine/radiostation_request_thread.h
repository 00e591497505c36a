// engine/radiostation_request_thread.h - A short-lived worker that asks the radio station interface
// program for a station's frequency or state, or tunes the station, and posts the result to the link
// thread. Each request runs its own program instance; nothing cancels it, the time limit bounds it.
#pragma once

#include "foundation/my_thread.h"
#include "foundation/queue.h"
#include "platform/child_process.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class CRadiostationRequestThread final : public foundation::CMyThread {
public:
  enum RequestKind { ReadFrequency = 1, SetFrequency = 2, ReadState = 3 };

  // Failure codes of the result.
  static constexpr std::int32_t kNotStarted = -256;
  static constexpr std::int32_t kTimedOut = -257;
  static constexpr std::int32_t kNoFreqServer = -258;
  static constexpr std::int32_t kInitFailed = -259;
  /// How long the program may run before it is killed.
  static constexpr std::chrono::milliseconds kProgramLimit{3000};
  /// The "Parameters" key naming the interface program; found through PATH when it holds no "/".
  static constexpr const char* kProgramKey = "RadiostationInterfaceProgram";
  static constexpr const char* kDefaultProgram = "rs_interface.exe";

  /// Starts a request at the lowest priority; the thread ends, and its object goes, once the result is
  /// posted to `replyQueue` as RADIOSTATION_REQUEST_RESULT. An empty station id, or one longer than the
  /// result record's three characters, is refused with a trace line and starts nothing.
  static void Start(int kind, const std::string& station, const std::string& frequency, foundation::Queue& replyQueue);

  /// The frequency text as the program gets it: read as a real, narrowed to single precision, written
  /// with three decimals; text that is no number gives "0.000".
  static std::string NormaliseFrequency(const std::string& text);
  /// The program's arguments: "-r", "-c" or "-s", then "-t" and the type when there is one, the server's
  /// dotted address and, to set a frequency, the frequency text. Empty for another kind.
  static std::vector<std::string> BuildArguments(int kind, const std::string& program, const std::string& type,
                                                 const std::string& server, const std::string& frequency);
  /// The result of one program run: its first output line as a signed 32-bit number, or a failure code.
  /// A program that ended without such a line gives kNotStarted, as one that could not be started.
  static std::int32_t ResultOfRun(const platform::ProgramRun& run);

  CRadiostationRequestThread(int kind, std::string station, std::string frequency, foundation::Queue& replyQueue);
  ~CRadiostationRequestThread() override;

protected:
  int Main() override;

private:
  std::int32_t RunRequest();
  void PostResult();

  std::int32_t m_nResult = 0;
  std::string m_strStation;
  std::string m_strFrequency;
  std::string m_strResultText;
  int m_nRequestKind;
  foundation::Queue* m_pReplyQueue;
  std::uint32_t m_FreqServerAddress = 0;  // network byte order
};

}  // namespace engine
