/*
 * Forks an Xvfb server, learns its display number through a pipe, and later reads the screen from
 * the frame buffer file the server keeps in the given directory. The constructor does the waiting
 * and leaves a process id and a display name, which Click hands to xdotool through the
 * environment. Grab works from the file alone and gives a null image when it is missing or laid
 * out differently. The destructor stops the server and reaps it.
 */
#include "virtual_screen.h"

#include "support/bridge_network.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace systemtest {

namespace {

// `field` counts 32-bit words, so field 4 is bytes 16 to 19; the caller checks the size. Without
// the unsigned cast a byte of 0x80 or more would be sign-extended over the higher bits.
std::uint32_t BigEndian(const std::vector<char>& bytes, std::size_t field) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[field * 4 + i]);
  return value;
}

}  // namespace

VirtualScreen::VirtualScreen(const std::filesystem::path& dir) : m_dir(dir) {
  std::filesystem::create_directories(m_dir);
  int displayPipe[2];
  if (::pipe(displayPipe) != 0) return;
  const pid_t parent = ::getpid();
  const std::string fd = std::to_string(displayPipe[1]);
  const std::string fbdir = m_dir.string();
  const std::string log = (m_dir / "xvfb.log").string();
  m_pid = ::fork();
  if (m_pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect sends no death signal; a changed parent id
    // reveals that.
    if (::getppid() != parent) ::_exit(127);
    ::close(displayPipe[0]);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) ::dup2(out, STDERR_FILENO), ::dup2(out, STDOUT_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24", "-fbdir",
             fbdir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(displayPipe[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  // The ten seconds apply to each byte, not to the whole number. If the server exits early, read
  // returns 0 and ends the loop, which needs the parent's own write end closed first.
  pollfd ready{displayPipe[0], POLLIN, 0};
  char c = 0;
  while (m_pid > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(displayPipe[0]);
  if (!number.empty()) m_display = ":" + number;
}

VirtualScreen::~VirtualScreen() {
  // After a failed pipe or fork the id is -1, and kill with -1 would signal every process it may
  // reach.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

QImage VirtualScreen::Grab() const {
  // The frame buffer file is an XWD image: a header of 32-bit big-endian fields, a colour map, then the
  // pixels, here 32 bits each in the server's byte order.
  std::ifstream in(m_dir / "Xvfb_screen0", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 100) return {};
  const std::uint32_t headerSize = BigEndian(bytes, 0);
  const int width = static_cast<int>(BigEndian(bytes, 4));
  const int height = static_cast<int>(BigEndian(bytes, 5));
  const bool lsbFirst = BigEndian(bytes, 7) == 0;
  const std::uint32_t bitsPerPixel = BigEndian(bytes, 11);
  const std::size_t bytesPerLine = BigEndian(bytes, 12);
  const std::size_t colours = BigEndian(bytes, 19);
  // Each colour map entry takes 12 bytes: a 160-byte header and 256 colours put the pixels at
  // 3232.
  const std::size_t offset = headerSize + colours * 12;
  if (bitsPerPixel != 32 || !lsbFirst || bytes.size() < offset + bytesPerLine * static_cast<std::size_t>(height))
    return {};
  QImage image(width, height, QImage::Format_RGB32);
  // Rows are copied one by one because the file's line length and QImage's may differ in padding.
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), bytes.data() + offset + bytesPerLine * static_cast<std::size_t>(y),
                static_cast<std::size_t>(width) * 4);
  return image;
}

bool VirtualScreen::Click(QPoint at, int button) const {
  return testsupport::runQuietly({"env", "DISPLAY=" + m_display, "xdotool", "mousemove", std::to_string(at.x()),
                                  std::to_string(at.y()), "click", std::to_string(button)}) == 0;
}

}  // namespace systemtest
