// The control socket a system test drives the terminal through: what it answers to commands it does not
// know, to a caption no button has and to a line too long to be a command, and that it never removes a
// file at its path that is not a socket.
#include "app/test_control.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"
#include "window/window_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class TestControlTest : public ui::testing::WindowFixture {
protected:
  std::string socketPath() const { return (directory.path / "control.sock").string(); }

  /// A client connected to `path`, or -1.
  static int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  /// Sends `text` and runs the window's event loop until a whole answer line or the end of the connection
  /// arrives; "EOF" stands for the end.
  static std::string exchange(int fd, const std::string& text) {
    EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    std::string answer;
    bool closed = false;
    const bool done = testsupport::waitUntil([&] {
      QCoreApplication::processEvents();
      char c = 0;
      ssize_t n = 0;
      while ((n = ::recv(fd, &c, 1, MSG_DONTWAIT)) == 1) {
        if (c == '\n') return true;
        answer += c;
      }
      closed = n == 0;
      return closed;
    });
    EXPECT_TRUE(done);
    return closed ? "EOF" : answer;
  }

  testsupport::TempDirectory directory{"corvane-test-control"};
};

TEST_F(TestControlTest, AnswersEveryLineAndDropsAClientWhoseLineIsNoCommand) {
  app::TestControl control(startWindow(), socketPath());
  ASSERT_TRUE(control.IsListening());
  const int client = connectTo(socketPath());
  ASSERT_GE(client, 0);
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"ready\n", "ready 1"},
      {"\n", "error unknown command"},
      {"PRESS x\n", "error unknown command"},
      {"press\n", "error no button "},
      {"state Нет такой\n", "error no button Нет такой"},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange(client, c.line), c.answer) << c.line;
  // Two commands in one write get two answers, in order.
  EXPECT_EQ(exchange(client, "ready\nbogus\n"), "ready 1");
  EXPECT_EQ(exchange(client, ""), "error unknown command");
  EXPECT_EQ(exchange(client, std::string(600, 'x')), "EOF");
  ::close(client);

  // The socket still takes the next test.
  const int next = connectTo(socketPath());
  ASSERT_GE(next, 0);
  EXPECT_EQ(exchange(next, "ready\n"), "ready 1");
  ::close(next);
}

TEST_F(TestControlTest, ReplacesAnOldSocketButKeepsAnyOtherFileAtItsPath) {
  startWindow();
  {
    app::TestControl first(*window, socketPath());
    ASSERT_TRUE(first.IsListening());
    // A socket file left behind, as by a terminal that was killed.
    ASSERT_EQ(::link(socketPath().c_str(), (directory.path / "left.sock").c_str()), 0);
  }
  std::filesystem::rename(directory.path / "left.sock", socketPath());
  {
    app::TestControl again(*window, socketPath());
    EXPECT_TRUE(again.IsListening());
  }

  std::ofstream(socketPath()) << "notes";
  app::TestControl control(*window, socketPath());
  EXPECT_FALSE(control.IsListening());
  std::ifstream kept(socketPath());
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "notes");
}

}  // namespace
