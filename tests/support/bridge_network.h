// tests/support/bridge_network.h - Network namespaces for tests that need real sockets between processes: a
// hub namespace with a bridge and node namespaces joined to it by veth pairs. Made with `ip`; every namespace
// made is removed again, which removes the links inside it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

/// Runs a program (no shell) with its output discarded; its exit code, -1 when it did not run or did not exit.
inline int runQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The hub `<prefix>h` with bridge br0 and nodes `<prefix>n0`, `<prefix>n1`, ... each with eth0 at
/// 10.77.<subnet>.<i + 1>/24.
class BridgeNetwork {
public:
  BridgeNetwork(std::string prefix, int subnet, int nodes)
      : m_prefix(std::move(prefix)), m_subnet(std::to_string(subnet)), m_nodes(nodes) {}
  ~BridgeNetwork() {
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) runQuietly({"ip", "netns", "del", *it});
  }
  BridgeNetwork(const BridgeNetwork&) = delete;
  BridgeNetwork& operator=(const BridgeNetwork&) = delete;

  /// Makes the namespaces and links; false with the reason when this machine refuses them.
  bool build(std::string& failure) {
    if (::geteuid() != 0) {
      failure = "network namespaces need root";
      return false;
    }
    const std::string h = hub();
    if (!addNamespace(h)) {
      failure = "ip netns add is not permitted here";
      return false;
    }
    if (runQuietly({"ip", "-n", h, "link", "add", "br0", "type", "bridge"}) != 0 ||
        runQuietly({"ip", "-n", h, "link", "set", "br0", "up"}) != 0) {
      failure = "no bridge in the hub namespace";
      return false;
    }
    for (int i = 0; i < m_nodes; ++i) {
      const std::string n = node(i);
      const std::string veth = "veth" + std::to_string(i);  // the hub's side of the pair
      if (!addNamespace(n) ||
          runQuietly({"ip", "-n", h, "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", n}) != 0 ||
          runQuietly({"ip", "-n", h, "link", "set", veth, "master", "br0", "up"}) != 0 ||
          runQuietly({"ip", "-n", n, "addr", "add", address(i) + "/24", "brd", "+", "dev", "eth0"}) != 0 ||
          runQuietly({"ip", "-n", n, "link", "set", "eth0", "up"}) != 0) {
        failure = "cannot join namespace " + n + " to the bridge";
        return false;
      }
    }
    return true;
  }

  std::string hub() const { return m_prefix + "h"; }
  std::string node(int i) const { return m_prefix + "n" + std::to_string(i); }
  std::string address(int i) const { return "10.77." + m_subnet + "." + std::to_string(i + 1); }
  std::string broadcastAddress() const { return "10.77." + m_subnet + ".255"; }

private:
  bool addNamespace(const std::string& name) {
    if (runQuietly({"ip", "netns", "add", name}) != 0) return false;
    m_namespaces.push_back(name);
    return runQuietly({"ip", "-n", name, "link", "set", "lo", "up"}) == 0;
  }

  const std::string m_prefix;
  const std::string m_subnet;
  const int m_nodes;
  std::vector<std::string> m_namespaces;
};

}  // namespace testsupport
