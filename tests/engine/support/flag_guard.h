// Sets a process-wide flag for one test and restores it afterwards.
#pragma once

#include <atomic>

namespace engine::test {

class FlagGuard {
public:
  FlagGuard(std::atomic<int>& flag, int value) : m_flag(flag), m_saved(flag.load()) { flag.store(value); }
  ~FlagGuard() { m_flag.store(m_saved); }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

private:
  std::atomic<int>& m_flag;
  int m_saved;
};

}  // namespace engine::test
