// tests/support/temp_directory.h - A fresh directory under /tmp for one test, removed with all it holds when
// the test ends, also when an assertion ended it early.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

struct TempDirectory {
  /// Makes /tmp/<stem>-XXXXXX; `path` stays empty when that fails.
  explicit TempDirectory(const std::string& stem) {
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  std::filesystem::path path;
};

}  // namespace testsupport
