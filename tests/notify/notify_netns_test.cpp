// Three terminals, each in a network namespace of its own joined by a bridge in a fourth, exchange
// their state on the real broadcast socket: each sees the others, and a killed one is lost by the rest
// after the silence time-out. The namespaces, links and processes are made here and removed on every
// path; broadcasts go only to the namespaces' own subnet broadcast address.
#include "support/bridge_network.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kNodes = 3;

/// A notify_node process whose output lines are collected by a reader thread.
class Node {
public:
  Node(const std::string& ns, const std::string& broadcast) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::vector<std::string> args = {"ip", "netns", "exec", ns, NOTIFY_NODE_PATH, "--broadcast", broadcast};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "ip", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_reader = std::thread([this, fd = fds[0]] {
      std::string pending;
      char buffer[256];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
          std::lock_guard lock(m_mutex);
          m_lines.push_back(pending.substr(0, eol));
          m_cv.notify_all();
        }
      }
      close(fd);
    });
  }
  ~Node() {
    kill(SIGTERM);
    if (m_reader.joinable()) m_reader.join();
  }

  /// Sends the signal once and reaps the process.
  void kill(int signal) {
    if (m_pid <= 0) return;
    ::kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  bool waitFor(const std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return hasLocked(line); });
  }
  bool has(const std::string& line) {
    std::lock_guard lock(m_mutex);
    return hasLocked(line);
  }

private:
  bool hasLocked(const std::string& line) const {
    for (const auto& l : m_lines)
      if (l == line) return true;
    return false;
  }

  pid_t m_pid = -1;
  std::thread m_reader;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
};

TEST(NotifyNetns, TerminalsSeeEachOtherAndNoticeALostOne) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
  testsupport::BridgeNetwork network(fmt::format("cvn{}", getpid()), 0, kNodes);
  std::string failure;
  if (!network.build(failure)) GTEST_SKIP() << "network namespaces unavailable: " << failure;

  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < kNodes; ++i) nodes.push_back(std::make_unique<Node>(network.node(i), network.broadcastAddress()));
  for (int i = 0; i < kNodes; ++i) ASSERT_TRUE(nodes[i]->waitFor("READY", 10s)) << "node " << i << " did not start";

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kNodes; ++i)
    for (int j = 0; j < kNodes; ++j)
      EXPECT_TRUE(nodes[i]->waitFor("HOST_STATE_UPDATE " + network.address(j), 10s))
          << "node " << i << " never heard node " << j;
  std::printf("all terminals heard each other after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start).count()));

  const std::string lost = "HOST_LOST " + network.address(2);
  EXPECT_FALSE(nodes[0]->has(lost));
  const auto killed = std::chrono::steady_clock::now();
  nodes[2]->kill(SIGKILL);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(nodes[i]->waitFor(lost, 20s)) << "node " << i << " missed the loss";
  const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
  std::printf("the killed terminal was lost after %lld ms\n", static_cast<long long>(noticed.count()));
  // Heard at most one announcement period before the kill, so never lost much before three seconds.
  EXPECT_GE(noticed, 2500ms);
  EXPECT_FALSE(nodes[0]->has("HOST_LOST " + network.address(1)));
}

}  // namespace
