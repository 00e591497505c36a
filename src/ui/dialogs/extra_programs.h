// ui/dialogs/extra_programs.h - The programs the extra-functions dialog starts from the paths in
// "Parameters": the touch-panel calibration, and the clock program with the program that stops it.
#pragma once

#include "platform/config_store.h"
#include "platform/program_starter.h"

#include <string>
#include <vector>

namespace ui {

/// The argument vector that stops the clock program `clockPath` with the stop text `stopText` (a program
/// path, optionally followed by its options, which begin at the first word that starts with "/" or "-"):
/// the stop program, each option, then the clock program's file name. Empty when either text is empty or
/// the clock path names no file after a "/".
std::vector<std::string> StopProgramArguments(const std::string& clockPath, const std::string& stopText);

class ExtraPrograms {
public:
  ExtraPrograms(const platform::ConfigStore& store, platform::ProgramStarter& starter)
      : m_store(store), m_starter(starter) {}

  /// Starts "TouchPanelCalibrate" when the path is set.
  void StartCalibration();
  /// Starts the clock program on every odd call and its stop program on every even one; the state
  /// alternates even when nothing could be started.
  void ToggleClock();
  /// Whether the clock program is taken as running (false at every start of the terminal).
  bool IsClockRunning() const { return m_clockRunning; }

private:
  std::string parameter(const char* key) const;

  const platform::ConfigStore& m_store;
  platform::ProgramStarter& m_starter;
  bool m_clockRunning = false;
};

}  // namespace ui
