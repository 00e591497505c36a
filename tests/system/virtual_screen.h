// A virtual X screen of its own for one terminal: Xvfb on a free display, keeping its frame buffer in a file
// that the test reads as a screenshot, and real mouse clicks on it through xdotool. The server dies with the
// test.
#pragma once

#include <QImage>
#include <QPoint>

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace systemtest {

class VirtualScreen {
public:
  /// Starts the server with its frame buffer in `dir`; Running() tells whether it came up.
  explicit VirtualScreen(const std::filesystem::path& dir);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool Running() const { return m_pid > 0 && !m_display.empty(); }
  /// ":N".
  const std::string& Display() const { return m_display; }
  /// What the screen shows now.
  QImage Grab() const;
  /// A click of `button` (1 left, 3 right) at `at`, as a mouse makes it; false when xdotool failed.
  bool Click(QPoint at, int button) const;

private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace systemtest
