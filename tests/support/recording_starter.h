// A program starter that starts nothing and keeps every argument vector it was given, in order.
#pragma once

#include "platform/program_starter.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordingStarter final : public platform::ProgramStarter {
public:
  bool Start(const std::vector<std::string>& argv) override {
    starts.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> starts;
};

}  // namespace testsupport
