/*
 * Turns the program paths kept in the settings into argument vectors and hands them to the
 * starter. The settings are read at each call, so a changed path counts from the next call on. The
 * running flag follows the calls of ToggleClock, not the state of a process.
 */
#include "ui/dialogs/extra_programs.h"

#include <sstream>

namespace ui {
namespace {

constexpr const char* kSection = "Parameters";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Where the options of a stop text begin: the first word after the program that starts with "/" or "-".
std::size_t OptionsStart(const std::string& stopText) {
  // The blank before the sign keeps slashes inside the path from counting: in "/bin/stop -f" the
  // options begin at 10.
  for (std::size_t i = 1; i < stopText.size(); ++i)
    if ((stopText[i] == '/' || stopText[i] == '-') && (stopText[i - 1] == ' ' || stopText[i - 1] == '\t')) return i;
  return std::string::npos;
}

}  // namespace

std::vector<std::string> StopProgramArguments(const std::string& clockPath, const std::string& stopText) {
  const auto slash = clockPath.rfind('/');
  if (stopText.empty() || slash == std::string::npos || slash + 1 == clockPath.size()) return {};
  const std::size_t options = OptionsStart(stopText);
  // Without options the count is npos, so the whole text is the program, inner blanks included.
  // "/bin/stop -f" with the clock "/opt/clock" gives "/bin/stop", "-f", "clock".
  std::vector<std::string> argv{Trimmed(stopText.substr(0, options))};
  if (argv.front().empty()) return {};
  if (options != std::string::npos) {
    std::istringstream words(stopText.substr(options));
    for (std::string word; words >> word;) argv.push_back(word);
  }
  argv.push_back(clockPath.substr(slash + 1));
  return argv;
}

std::string ExtraPrograms::parameter(const char* key) const { return Trimmed(m_store.getString(kSection, key, "")); }

void ExtraPrograms::StartCalibration() {
  const std::string path = parameter("TouchPanelCalibrate");
  if (!path.empty()) m_starter.Start({path});
}

void ExtraPrograms::ToggleClock() {
  m_clockRunning = !m_clockRunning;
  const std::string clock = parameter("ExternalClockProgram");
  if (m_clockRunning) {
    if (!clock.empty()) m_starter.Start({clock});
    return;
  }
  const std::vector<std::string> argv = StopProgramArguments(clock, m_store.getString(kSection, "ExternalKillProgram", ""));
  if (!argv.empty()) m_starter.Start(argv);
}

}  // namespace ui
