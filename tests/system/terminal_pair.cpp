/*
 * Runs real terminal programs in network namespaces and lets a test configure, start, question and
 * stop them. Settings are written to the terminal's ini file first, since the program reads them
 * at start. Start then brings up usbsim, launches the program through NamespacedProcess and polls
 * the control socket until it answers that it is ready. Command and Look use that same socket,
 * while the process figures come from /proc and the output from a log file. BridgeCapture records
 * the hub's bridge with dumpcap, and the Tshark helpers decode the file after the capture has been
 * stopped.
 */
#include "terminal_pair.h"

#include "foundation/button_records.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "support/wait_until.h"
#include "ui/panel/button_section.h"
#include "ui/panel/log_font.h"
#include "ui/panel/panel_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace systemtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts directory entries without throwing. A directory that cannot be opened gives 0, so asking
// about a process that has gone yields 0 rather than an exception.
std::size_t EntriesOf(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

/// A button in the first cell of its page, with the size, face and caption font the property dialog
/// proposes.
foundation::BUTTON_PROPERTY_MSG NewButton(const std::string& caption, const std::string& address) {
  // Value-initialisation zeroes the fields not set here, such as the type, function and device
  // names. Callers set the ones they need and overwrite the row.
  foundation::BUTTON_PROPERTY_MSG button{};
  foundation::copyText(button.caption, caption);
  foundation::copyText(button.address, address);
  button.mode = 1;
  button.column = 1;
  button.row = 1;
  button.width = 60;
  button.height = 50;
  button.bkColor = ui::kDefaultButtonColour;
  button.font = ui::MakeLogFont(10, 0, 400);
  return button;
}

}  // namespace

// The process id keeps parallel test runs apart. Process 12345, for example, gets the prefix
// cvs12345 and the octet 100 + 45 = 145; the octet stays within 100 to 199.
BridgeNetwork::BridgeNetwork(int terminals)
    : testsupport::BridgeNetwork(fmt::format("cvs{}", ::getpid()), 100 + static_cast<int>(::getpid() % 100),
                                 terminals) {}

// Leaves both ids at -1 when the program could not be forked. A valid id does not prove that
// execve succeeded: a wrong path shows up only later, as an end with exit code 127. argv must not
// be empty, and its first entry must be a path, because execve does not search PATH.
NamespacedProcess::NamespacedProcess(const std::string& ns, const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment, const fs::path& output,
                                     std::optional<rlim_t> descriptorLimit) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The given variables come first and replace inherited ones of the same name, so that a shell's own
  // XDG_RUNTIME_DIR or CORVANE_HOME never reaches a test terminal.
  std::vector<std::string> envText = environment;
  const auto given = [&](const std::string& entry) {
    // The name keeps its equals sign, so a given "HOME=/x" replaces "HOME=/root" but leaves
    // "HOMEDIR=/y" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(environment.begin(), environment.end(),
                       [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!given(*e)) envText.emplace_back(*e);
  // Pointers are taken only once envText is complete, because growing the vector could move the
  // strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string nsPath = "/run/netns/" + ns;
  // Carries the program's process id from the helper back to the test. Close-on-exec keeps both
  // ends out of the program itself.
  int pidPipe[2];
  if (::pipe2(pidPipe, O_CLOEXEC) != 0) return;
  // The helper enters the network namespace and a new PID namespace, whose first process is the program:
  // when the program ends, the kernel ends everything it started (a terminal's standby copy), and when the
  // test ends, the helper and then the program die with it.
  const pid_t parent = ::getpid();
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl took effect, no death signal would ever come. A changed parent
    // reveals that case, and the helper leaves at once.
    if (::getppid() != parent) ::_exit(127);
    const int nsFd = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
    // The order matters: unshare moves only later children into the new PID namespace, so the
    // helper stays outside and the next fork creates its first process. Since the helper remains
    // in the test's PID namespace, the id that fork returns to it is also valid for the test.
    if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0 || ::unshare(CLONE_NEWPID) != 0) ::_exit(126);
    const pid_t program = ::fork();
    if (program == 0) {
      // The first process of a PID namespace sees no parent; the helper waits for it, so it outlives it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The originals close on exec, while the copies made by dup2 do not inherit that flag and
      // stay open as the program's standard streams.
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (out < 0 || null < 0) ::_exit(125);
      ::dup2(null, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      rlimit files{};
      if (descriptorLimit && ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // A soft limit above the hard one would be refused, so the request is capped: 5000 wanted
        // under a hard limit of 4096 becomes 4096.
        files.rlim_cur = std::min(*descriptorLimit, files.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(125);
      }
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    (void)!::write(pidPipe[1], &program, sizeof program);
    // The helper passes the program's end on as its own exit code: exit 3 stays 3, and death by
    // SIGTERM (15) becomes 143. The wait is repeated when a signal interrupts it.
    int status = 0;
    while (program > 0 && ::waitpid(program, &status, 0) < 0 && errno == EINTR) {}
    ::_exit(program <= 0 ? 124 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  ::close(pidPipe[1]);
  // The test's copy of the write end is closed before this read. If the helper exits before
  // writing, the read therefore sees end of file instead of blocking, and the helper is killed and
  // reaped below.
  pid_t program = -1;
  if (helper > 0 && ::read(pidPipe[0], &program, sizeof program) == sizeof program && program > 0) {
    m_pid = program;
    m_helper = helper;
  } else if (helper > 0) {
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
  }
  ::close(pidPipe[0]);
}

NamespacedProcess::~NamespacedProcess() { Stop(SIGTERM, 10s); }

// Reaps the helper when it has ended, which discards the exit status. A Stop after that returns
// nothing, even though the program ended by itself.
bool NamespacedProcess::Running() {
  if (m_helper <= 0) return false;
  int status = 0;
  if (::waitpid(m_helper, &status, WNOHANG) == m_helper) m_helper = m_pid = -1;
  return m_helper > 0;
}

// The signal goes to the program, but the wait is on the helper, the test's only direct child
// here. As the first process of its PID namespace, the program ignores a signal it has no handler
// for, except SIGKILL and SIGSTOP; without a handler the whole grace time passes before the forced
// kill.
std::optional<int> NamespacedProcess::Stop(int signal, std::chrono::milliseconds grace) {
  if (m_helper <= 0) return std::nullopt;
  ::kill(m_pid, signal);
  int status = 0;
  pid_t done = 0;
  testsupport::waitUntil([&] { return (done = ::waitpid(m_helper, &status, WNOHANG)) != 0; }, grace);
  if (done == 0) {
    ::kill(m_pid, SIGKILL);
    ::kill(m_helper, SIGKILL);
    ::waitpid(m_helper, &status, 0);
  }
  // Forgetting the ids makes a second Stop, such as the destructor's, return at once and keeps it
  // from signalling a process that has since reused the number.
  m_pid = m_helper = -1;
  if (done == 0) return std::nullopt;
  return status;
}

Terminal::Terminal(std::string name, std::string ns, std::string address, std::string broadcast, fs::path dir)
    : m_name(std::move(name)),
      m_ns(std::move(ns)),
      m_address(std::move(address)),
      m_broadcast(std::move(broadcast)),
      m_dir(std::move(dir)) {
  fs::create_directories(m_dir / "home");
  fs::create_directories(m_dir / "run");
  fs::permissions(m_dir / "run", fs::perms::owner_all);  // a runtime directory is private
}

// The terminal ends before usbsim, so its simulated devices remain present while it shuts down.
Terminal::~Terminal() {
  if (m_control >= 0) ::close(m_control);
  m_terminal.reset();
  m_usbsim.reset();
}

// Only fills the given store; the caller must flush it.
void Terminal::ConfigureCommon(platform::ConfigStore& store) const {
  store.setString("Parameters", "StateBroadcastAddress", m_broadcast);
  store.setString("Parameters", "TerminalDescription", "Пульт " + m_name);
  // Warnings and events in the terminal's output, which a failing test shows; the daily log stays in the
  // terminal's own directory.
  store.setBoolean("TraceParameters", "TraceEnable", true);
  store.setInteger("TraceParameters", "TraceLevel", 4);
  store.setString("TraceParameters", "TraceFile", m_dir.string());
}

void Terminal::Configure(const std::string& peerCaption, const std::string& peerAddress) {
  platform::ConfigStore store(SettingsFile());
  ConfigureCommon(store);
  const std::vector<std::string> panels = ui::LoadPanelTitles(store);
  // Each panel has one named page, as a first start under scripts/run gives it.
  const char* pages[] = {"Пульты", "Функции", "Радиостанции"};
  for (std::size_t i = 0; i < panels.size() && i < std::size(pages); ++i) store.setString(panels[i], "Cтраницы", pages[i]);
  // AddCallButton opens a store of its own on the same file, so the pages must be on disk before
  // it looks for the first one.
  store.flush();
  AddCallButton(peerCaption, peerAddress, 1);
}

void Terminal::AddCallButton(const std::string& caption, const std::string& address, int row) {
  platform::ConfigStore store(SettingsFile());
  // Needs at least one panel and one page, as front() on an empty list is undefined; Configure
  // writes the pages before it comes here.
  ui::PanelStore panel(store, ui::LoadPanelTitles(store).front());
  bool listEmpty = false;
  const std::string page = panel.loadPages(listEmpty).front().name;
  foundation::BUTTON_PROPERTY_MSG button = NewButton(caption, address);
  // NewButton fixes the column at 1, so the row alone separates buttons on this page. Configure
  // already uses row 1 for the peer.
  button.row = row;
  const std::string headset = "headset #1";
  foundation::copyText(button.speaker, headset);
  foundation::copyText(button.microphone, headset);
  button.type = 2;  // latching: the first press calls or answers, the second clears
  button.connectSpeaker = button.connectMicrophone = 1;
  panel.saveButton(page, button);
  store.flush();
}

bool Terminal::ConfigureFirstStart(const std::string& peerCaption, const std::string& peerAddress) {
  // The template of scripts/run, with its placeholders filled as the script's sed fills them.
  std::ifstream in(FIRST_START_SETTINGS);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  std::string settings = text.str();
  // The search restarts at the beginning after each replacement, so a value must not contain its
  // own mark, or the loop would not end.
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@CAPTION@", peerCaption},
                                    std::pair<std::string, std::string>{"@ADDRESS@", peerAddress}})
    for (std::size_t at; (at = settings.find(mark)) != std::string::npos;) settings.replace(at, mark.size(), value);
  // The temporary stream closes at the end of this statement, so the complete text is on disk
  // before the store opens the file. The common settings go in afterwards, on top of the
  // template's.
  std::ofstream(SettingsFile()) << settings;
  platform::ConfigStore store(SettingsFile());
  ConfigureCommon(store);
  store.flush();
  return true;
}

void Terminal::AddFunctionKey(const std::string& caption, std::uint32_t function, const std::string& address, int row) {
  platform::ConfigStore store(SettingsFile());
  const std::vector<std::string> panels = ui::LoadPanelTitles(store);
  // The second panel holds the function keys; at() throws when the settings have fewer than two
  // panels.
  ui::PanelStore panel(store, panels.at(1));
  bool listEmpty = false;
  const std::string page = panel.loadPages(listEmpty).front().name;
  // Every button has an address of its own; a function key's is never called.
  foundation::BUTTON_PROPERTY_MSG key = NewButton(caption, address);
  key.function = function;
  key.row = row;
  key.type = 1;  // momentary: the press does the function
  panel.saveButton(page, key);
  store.flush();
}

// Blocks for up to 10 seconds for each device and then 30 seconds for the terminal. After a
// failure, the processes already started stay owned by this object until it is destroyed or
// started again.
bool Terminal::Start(std::string& failure, bool outliveMain) {
  const std::string socket = (m_dir / "run" / "usbsim.sock").string();
  std::vector<std::string> arguments = {"--socket", socket};
  std::vector<std::string> devices = m_devices;
  if (devices.empty()) devices.push_back(fmt::format("{},headset", kHeadset));
  for (const std::string& device : devices) {
    arguments.push_back("--device");
    arguments.push_back(device);
  }
  m_usbsim = std::make_unique<usbtest::UsbSimProcess>(USBSIM_PROGRAM, arguments);
  for (const std::string& device : devices) {
    // usbsim reports only the description, the part before the comma: "Headset #1,headset" is
    // awaited as plugged "Headset #1".
    const std::string plugged = fmt::format("plugged \"{}\"", device.substr(0, device.find(',')));
    if (!m_usbsim->running() || m_usbsim->WaitForPrefix(plugged, 10s).empty()) {
      failure = m_name + ": usbsim did not start: " + m_usbsim->Output();
      return false;
    }
  }
  // DISPLAY is passed even when empty, so that it displaces the one inherited from the desktop
  // running the tests.
  const std::vector<std::string> environment = {
      "CORVANE_HOME=" + (m_dir / "home").string(),
      "XDG_RUNTIME_DIR=" + (m_dir / "run").string(),
      "CORVANE_USBSIM_SOCKET=" + socket,
      "CORVANE_TEST_SOCKET=" + (m_dir / "run" / "control.sock").string(),
      m_display.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb",
      "DISPLAY=" + m_display,
  };
  // An ordinary start, with its standby copy beside it: both end with the terminal's PID namespace, whose
  // first process is the terminal or, when the standby copy is to outlive it, a shell that waits for ever.
  std::vector<std::string> argv{m_program};
  // The shell receives the program's path as $0. Pid() then names the shell, as do the thread and
  // descriptor figures built on it; MainInstancePid finds the terminal itself.
  if (outliveMain) argv = {"/bin/sh", "-c", "\"$0\"; while :; do sleep 1; done", m_program};
  const auto launched = std::chrono::steady_clock::now();
  m_terminal = std::make_unique<NamespacedProcess>(m_ns, argv, environment, m_dir / "corvane.log", m_descriptorLimit);
  // The poll also ends when the process has died, to avoid waiting out the 30 seconds. That is why
  // Running is asked again below before the start counts as a success.
  const bool ready = testsupport::waitUntil(
      [&] { return !m_terminal->Running() || (Connect() && Command("ready") == "ready 1"); }, 30s);
  if (!ready || !m_terminal->Running()) {
    failure = m_name + ": the terminal did not become ready:\n" + OutputTail();
    return false;
  }
  m_startupTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - launched);
  return true;
}

pid_t Terminal::MainInstancePid() const { return LockHolder("CorvaneMutex.lock"); }

pid_t Terminal::LockHolder(const char* name) const {
  // /proc/locks names the holder of each lock by its process id and the lock file's inode.
  struct stat lockFile {};
  if (::stat((m_dir / "run" / "corvane" / name).c_str(), &lockFile) != 0) return -1;
  std::ifstream locks("/proc/locks");
  // A line reads like "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF". The leading colon makes
  // inode 5678 match here but not 15678. A process still waiting for a lock has "->" in the second
  // field, so it is never taken for the holder.
  const std::string suffix = ":" + std::to_string(lockFile.st_ino);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, device;
    fields >> number >> kind >> advisory >> mode >> pid >> device;
    if (kind == "FLOCK" && device.size() > suffix.size() &&
        device.compare(device.size() - suffix.size(), suffix.size(), suffix) == 0)
      return static_cast<pid_t>(std::stol(pid));
  }
  return -1;
}

// `old` must be read before the main instance is killed, because a new holder is recognised only
// by its different process id.
bool Terminal::WaitTakeover(pid_t old, std::string& failure) {
  const bool ready = testsupport::waitUntil(
      [&] {
        const pid_t now = MainInstancePid();
        if (now <= 0 || now == old) return false;
        // The new main instance opens its own control socket: the old connection is dropped.
        if (m_control >= 0 && Command("ready").empty()) {
          ::close(m_control);
          m_control = -1;
        }
        return Command("ready") == "ready 1";
      },
      30s);
  if (!ready) failure = m_name + ": the standby copy did not take over:\n" + OutputTail();
  return ready;
}

// Does nothing when already connected. A refused attempt leaves m_control at -1, so the polls in
// Start and WaitTakeover can simply try again until the terminal listens.
bool Terminal::Connect() {
  if (m_control >= 0) return true;
  const std::string path = (m_dir / "run" / "control.sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the last byte is left alone, so the path stays terminated. On Linux
  // it must fit in 107 bytes, which bounds how deep the terminal's directory may lie.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  // Bounds each receive to five seconds, so a terminal that hangs fails a command instead of
  // blocking the test for ever.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  m_control = fd;
  return true;
}

// Reads byte by byte up to the newline, so nothing of a later answer is consumed. MSG_NOSIGNAL
// turns a closed connection into a failed send; otherwise SIGPIPE would end the test.
std::string Terminal::Command(const std::string& line) {
  if (!Connect()) return {};
  const std::string text = line + "\n";
  if (::send(m_control, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return {};
  std::string answer;
  char c = 0;
  while (::recv(m_control, &c, 1, 0) == 1 && c != '\n') answer += c;
  return answer;
}

ButtonLook Terminal::Look(const std::string& caption) {
  ButtonLook look;
  int on = 0;
  // "state 2 blink 0 on 1" gives state 2, blink 0 and pressed. An empty or different answer leaves
  // state and blink at -1, which tells a failed query from a real state.
  std::sscanf(Command("state " + caption).c_str(), "state %d blink %d on %d", &look.state, &look.blink, &on);
  look.on = on != 0;
  return look;
}

void PrintTo(const ButtonLook& look, std::ostream* out) {
  *out << "state " << look.state << " blink " << look.blink << " on " << (look.on ? 1 : 0);
}

std::size_t Terminal::ThreadCount() const { return EntriesOf(fmt::format("/proc/{}/task", Pid())); }

std::size_t Terminal::DescriptorCount() const { return EntriesOf(fmt::format("/proc/{}/fd", Pid())); }

std::size_t Terminal::DescriptorLimit() const {
  std::ifstream limits(fmt::format("/proc/{}/limits", Pid()));
  const std::string title = "Max open files";
  for (std::string line; std::getline(limits, line);)
    if (line.starts_with(title))
      return static_cast<std::size_t>(std::strtoull(line.c_str() + title.size(), nullptr, 10));
  return 0;
}

// The log is truncated at each launch, so this holds the output since the last Start only.
std::string Terminal::Output() const {
  std::ifstream in(m_dir / "corvane.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Terminal::OutputTail(std::size_t lines) const {
  std::ifstream in(m_dir / "corvane.log");
  std::deque<std::string> tail;
  for (std::string line; std::getline(in, line);) {
    tail.push_back(line);
    // Dropping the oldest line keeps memory bounded however long the log is: with a limit of 2,
    // the lines a, b, c leave b and c.
    if (tail.size() > lines) tail.pop_front();
  }
  std::string text;
  for (const auto& line : tail) text += line + "\n";
  return text;
}

// The value is a wait status, to be read with WIFEXITED and WEXITSTATUS; nothing comes back when
// the terminal was never started, had already ended or had to be killed. usbsim keeps running
// until the destructor.
std::optional<int> Terminal::Stop() {
  if (m_control >= 0) ::close(m_control);
  m_control = -1;
  return m_terminal ? m_terminal->Stop(SIGTERM, 15s) : std::nullopt;
}

BridgeCapture::BridgeCapture(const std::string& hubNamespace, const fs::path& file) : m_file(file) {
  // dumpcap runs in the hub's namespace because br0 exists only there. Its own messages go beside
  // the capture, into the same name with .log appended.
  m_dumpcap = std::make_unique<NamespacedProcess>(
      hubNamespace, std::vector<std::string>{DUMPCAP_PROGRAM, "-q", "-i", "br0", "-P", "-w", file.string()},
      std::vector<std::string>{}, file.string() + ".log");
}

BridgeCapture::~BridgeCapture() { Stop(); }

bool BridgeCapture::WaitStarted(std::chrono::milliseconds timeout) {
  return testsupport::waitUntil(
      [&] {
        std::error_code ec;
        // For a missing file, file_size returns the largest possible value, which is above zero,
        // so the error code must be checked too.
        return fs::file_size(m_file, ec) > 0 && !ec;
      },
      timeout);
}

void BridgeCapture::Stop() {
  // SIGINT lets dumpcap finish its file before it exits, so read the capture only after this. The
  // reset makes a repeated call harmless.
  if (m_dumpcap) m_dumpcap->Stop(SIGINT, 5s);
  m_dumpcap.reset();
}

std::string Tshark(const fs::path& file, const std::string& args) {
  // The shell parses this line: args must bring their own quoting, and the path must not contain a
  // single quote. Errors are discarded, so a failed tshark looks like a capture without matches.
  const std::string command = "tshark -n -r '" + file.string() + "' " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::vector<std::pair<std::string, bool>> StateBusyFlags(const fs::path& capture) {
  // Types 1-3, 6 and 7 carry the busy flag as a 32-bit little-endian word at byte 28.
  std::vector<std::pair<std::string, bool>> flags;
  std::istringstream lines(Tshark(capture, "-Y 'udp.dstport == 25000' -T fields -e ip.src -e udp.payload"));
  for (std::string source, payload; lines >> source >> payload;) {
    // The payload is hex text with two digits per byte. Reaching the end of the word at bytes 28
    // to 31 takes 32 bytes, or 64 digits; shorter datagrams are skipped.
    if (payload.size() < 2 * 32) continue;
    const auto byte = [&](std::size_t i) { return std::stoi(payload.substr(2 * i, 2), nullptr, 16); };
    const int type = byte(4);
    if (type != 1 && type != 2 && type != 3 && type != 6 && type != 7) continue;
    // Only the word's low byte is tested, found at digits 56 and 57: a flag of 1 is sent as
    // 01000000, so byte(28) gives 1.
    flags.emplace_back(source, byte(28) != 0);
  }
  return flags;
}

}  // namespace systemtest
