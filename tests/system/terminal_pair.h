// Two real terminals for system tests: each `corvane` runs in a network namespace of its own, joined to
// the other by a bridge in a third namespace, with its own home directory, its own simulated devices
// (usbsim) and its control socket. A capture on the bridge sees everything between them. Every process
// dies with the test (parent-death signal); the namespaces are removed on every path.
#pragma once

#include "support/bridge_network.h"
#include "usb/usbsim_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace platform {
class ConfigStore;
}

namespace systemtest {

/// The hub namespace with its bridge and `terminals` terminal namespaces, 10.77.n.1, 10.77.n.2 and so on
/// on a /24 whose third octet is chosen per process.
class BridgeNetwork : public testsupport::BridgeNetwork {
public:
  explicit BridgeNetwork(int terminals = 2);
};

/// A program started inside a network namespace and as the first process of a PID namespace of its own,
/// its output going to a file; it and everything it starts end with it, and it dies with the test.
class NamespacedProcess {
public:
  /// `descriptorLimit`, when given, is the program's soft limit on open descriptors in place of the test's.
  NamespacedProcess(const std::string& ns, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, const std::filesystem::path& output,
                    std::optional<rlim_t> descriptorLimit = std::nullopt);
  /// SIGTERM, then SIGKILL when it has not ended within the grace time.
  ~NamespacedProcess();
  NamespacedProcess(const NamespacedProcess&) = delete;
  NamespacedProcess& operator=(const NamespacedProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Running();
  /// Sends the signal and waits for the end; the wait status of an exit with the program's exit code (128
  /// and the signal when a signal ended it), or nothing when it did not end in time.
  std::optional<int> Stop(int signal, std::chrono::milliseconds grace);

private:
  pid_t m_pid = -1;     // the program, as this process sees it
  pid_t m_helper = -1;  // its parent, which reports its end
};

/// The state a call button shows: display state, blink mode and whether it is shown pressed.
struct ButtonLook {
  int state = -1;
  int blink = -1;
  bool on = false;
  bool operator==(const ButtonLook&) const = default;
};
void PrintTo(const ButtonLook& look, std::ostream* out);

/// One terminal: its settings (three panels with a named page each, the first with a call button for the
/// peer), its usbsim with one headset (or the devices given) and its corvane in namespace `ns`.
class Terminal {
public:
  static constexpr const char* kHeadset = "Headset #1";

  Terminal(std::string name, std::string ns, std::string address, std::string broadcast, std::filesystem::path dir);
  ~Terminal();

  /// Writes the settings with a button captioned `peerCaption` for `peerAddress`.
  void Configure(const std::string& peerCaption, const std::string& peerAddress);
  /// Adds a latching call button captioned `caption` for `address`, talking on the headset, in row `row` of
  /// the first panel's first page.
  void AddCallButton(const std::string& caption, const std::string& address, int row);
  /// Writes the settings that a first start under scripts/run gives a terminal, whose button for the other
  /// terminal is captioned `peerCaption` and calls `peerAddress`; false when scripts/first_start.ini
  /// cannot be read.
  bool ConfigureFirstStart(const std::string& peerCaption, const std::string& peerAddress);
  /// Adds a momentary key of function number `function` (1: hold) to the function panel's first page, in
  /// row `row`.
  void AddFunctionKey(const std::string& caption, std::uint32_t function, const std::string& address, int row = 1);
  /// The devices usbsim plays, each "Description,kind" as its --device option takes it; before Start.
  void UseDevices(std::vector<std::string> devices) { m_devices = std::move(devices); }
  /// The terminal program to start in place of the one built beside the tests; before Start.
  void UseProgram(std::string program) { m_program = std::move(program); }
  /// Shows the terminal's window on the X display `display` (":N") instead of offscreen; before Start.
  void ShowOn(const std::string& display) { m_display = display; }
  /// Starts the terminal with `limit` as its soft limit on open descriptors; before Start.
  void LimitDescriptors(rlim_t limit) { m_descriptorLimit = limit; }
  /// Starts usbsim and the terminal and waits until the terminal has finished its start-up. With
  /// `outliveMain` the terminal runs under a shell that outlives it, so that its standby copy can take over
  /// when the terminal's first process is killed.
  bool Start(std::string& failure, bool outliveMain = false);
  /// How long the last Start took from launching the terminal until it had finished its start-up.
  std::chrono::milliseconds StartupTime() const { return m_startupTime; }
  /// The process of the terminal's main instance, found by the lock it holds; -1 when none holds it.
  pid_t MainInstancePid() const;
  /// The process of the standby copy waiting beside the main instance, found by the lock it holds; -1 when
  /// none holds it.
  pid_t StandbyPid() const { return LockHolder("CorvaneSemaphore.lock"); }
  /// Whether a standby copy waits beside the main instance, holding its lock.
  bool StandbyRuns() const { return StandbyPid() > 0; }
  /// Waits until a main instance other than `old` has finished its start-up, talking to its control socket.
  bool WaitTakeover(pid_t old, std::string& failure);
  /// The settings file the terminal reads at its start.
  std::filesystem::path SettingsFile() const { return m_dir / "home" / "corvane.ini"; }

  /// One command on the control socket and its answer ("" when the socket failed).
  std::string Command(const std::string& line);
  ButtonLook Look(const std::string& caption);
  usbtest::UsbSimProcess& UsbSim() { return *m_usbsim; }
  pid_t Pid() const { return m_terminal ? m_terminal->Pid() : -1; }
  /// The terminal's threads and open descriptors now.
  std::size_t ThreadCount() const;
  std::size_t DescriptorCount() const;
  /// The terminal's soft limit on open descriptors, as its /proc/<pid>/limits gives it; 0 when unreadable.
  std::size_t DescriptorLimit() const;
  /// Everything the terminal has written to its output so far.
  std::string Output() const;
  /// The last lines of the terminal's output, for failure messages.
  std::string OutputTail(std::size_t lines = 60) const;
  /// Stops the terminal with SIGTERM; its exit status.
  std::optional<int> Stop();

  const std::string& Name() const { return m_name; }
  const std::string& Address() const { return m_address; }
  /// The terminal's own directory: its home, its runtime directory and its daily log files.
  const std::filesystem::path& Directory() const { return m_dir; }
  /// The network namespace the terminal runs in.
  const std::string& Namespace() const { return m_ns; }

private:
  /// The process holding the start-up guard's lock file `name`; -1 when none holds it.
  pid_t LockHolder(const char* name) const;
  bool Connect();
  /// The settings every test terminal gets: its state broadcasts, its description and its trace.
  void ConfigureCommon(platform::ConfigStore& store) const;

  std::string m_name, m_ns, m_address, m_broadcast, m_display;
  std::filesystem::path m_dir;
  std::vector<std::string> m_devices;  // none given: the headset alone
  std::string m_program = CORVANE_PROGRAM;
  std::optional<rlim_t> m_descriptorLimit;  // none: the test's own
  std::unique_ptr<usbtest::UsbSimProcess> m_usbsim;
  std::unique_ptr<NamespacedProcess> m_terminal;
  int m_control = -1;
  std::chrono::milliseconds m_startupTime{0};
};

/// dumpcap on the hub's bridge, writing a pcap file until stopped.
class BridgeCapture {
public:
  BridgeCapture(const std::string& hubNamespace, const std::filesystem::path& file);
  ~BridgeCapture();
  /// Whether the capture has started writing.
  bool WaitStarted(std::chrono::milliseconds timeout);
  /// Ends the capture and flushes its file.
  void Stop();
  const std::filesystem::path& File() const { return m_file; }

private:
  std::filesystem::path m_file;
  std::unique_ptr<NamespacedProcess> m_dumpcap;
};

/// `tshark -n -r file args`, its standard output.
std::string Tshark(const std::filesystem::path& file, const std::string& args);

/// The busy flags of the state datagrams each sender broadcast, in order, by sender address.
std::vector<std::pair<std::string, bool>> StateBusyFlags(const std::filesystem::path& capture);

}  // namespace systemtest
