/*
 * Serves simulated USB devices to clients of a Unix socket, driven by command lines, all in one
 * thread. Call BlockStopSignals and Listen before Run, whose loop runs queued commands, polls the
 * sockets and standard input, and sends a microphone block each tick. A connection first sends one
 * request line; once OPEN ties it to a device, its bytes go to that device's decoder. Output
 * collects in the connection's buffer and leaves through FlushConnection. DropConnection only
 * marks a connection dead and the entry is removed later, so references held by running code stay
 * valid.
 */
#include "simulator.h"

#include "tokens.h"
#include "usb/sim_link.h"
#include "usb/usb_device.h"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace usbsim {

namespace {

volatile sig_atomic_t g_stopRequested = 0;

void onStopSignal(int) { g_stopRequested = 1; }

// 8 ms at 8000 samples a second is 64 samples, so the tick and the block size must change
// together.
constexpr std::chrono::milliseconds kTickPeriod{8};
constexpr std::size_t kBlockSamples = 64;
constexpr std::chrono::milliseconds kDefaultWait{10000};
constexpr double kDefaultToneLevel = 8000;

const char* StreamWord(Stream stream) {
  switch (stream) {
    case Stream::Framed: return "framed";
    case Stream::Raw: return "raw";
    case Stream::Off: return "off";
  }
  return "off";
}

// The whole text must be a number that fits T: "12x" fails, though value is then already 12, and
// 70000 fails for a uint16_t. Callers therefore use value only after a true result.
template <class T>
bool parseNumber(const std::string& text, T& value, int base = 10) {
  std::string_view s(text);
  if (base == 16 && (s.starts_with("0x") || s.starts_with("0X"))) s.remove_prefix(2);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool parseDouble(const std::string& text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::chrono::milliseconds waitArgument(const std::vector<std::string>& words, std::size_t index) {
  unsigned ms = 0;
  if (words.size() > index && parseNumber(words[index], ms)) return std::chrono::milliseconds(ms);
  return kDefaultWait;
}

constexpr const char* kHelp =
    "commands (names with blanks in double quotes):\n"
    "  plug NAME KIND [SERIAL] [vid=HEX]   unplug NAME\n"
    "  tone NAME FREQ [LEVEL] | tone NAME off\n"
    "  stream NAME framed|raw|off          (microphone blocks as frames, raw A-law bytes both ways, none)\n"
    "  record NAME FILE.wav | record NAME off\n"
    "  audiolog NAME on|off                (prints rxaudio \"NAME\" SEC LENGTH per audio frame received)\n"
    "  ptt NAME press|release              key NAME LINE press|release [group2]\n"
    "  linestate NAME W1..W11              ggsstate NAME W1..W6          levels NAME F1..F8\n"
    "  raw NAME HEXBYTE...                 text NAME TEXT (e.g. \"# BUSY_from #05  *\")\n"
    "  status   echo TEXT   quit\n"
    "  wait MS   waitopen NAME [MS]   waitclosed NAME [MS]   waitrx NAME FRAMES [MS]";

}  // namespace

// The signals stay blocked except inside ppoll, which swaps in an empty mask while it sleeps.
// Otherwise one arriving between Run's check of the flag and the sleep would be handled too early
// and not wake the poll.
void Simulator::BlockStopSignals() {
  struct sigaction action{};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
}

Simulator::Simulator(std::string socketPath, std::FILE* out) : m_socketPath(std::move(socketPath)), m_out(out) {}

Simulator::~Simulator() {
  // Connections hold plain pointers to devices, so they go first.
  m_connections.clear();
  // A simulator that Listen refused does not own the path and leaves the other one's socket file
  // alone.
  if (m_ownsSocket) ::unlink(m_socketPath.c_str());
}

void Simulator::Print(const std::string& text) {
  std::fputs(text.c_str(), m_out);
  std::fputc('\n', m_out);
  std::fflush(m_out);
}

bool Simulator::Listen(std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero, which the zeroed address provides; with the 108
  // bytes Linux has, 107 characters fit.
  if (m_socketPath.empty() || m_socketPath.size() >= sizeof address.sun_path) {
    error = "socket path empty or too long";
    return false;
  }
  // A connection that succeeds proves a live server. Only after it fails may an existing socket
  // file be taken as stale and removed.
  if (usb::sim::Connect(m_socketPath)) {
    error = "another simulator already serves " + m_socketPath;
    return false;
  }
  struct stat st{};
  // lstat does not follow links, so a symbolic link at this path is refused, not removed.
  if (::lstat(m_socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = m_socketPath + " exists and is not a socket";
      return false;
    }
    ::unlink(m_socketPath.c_str());  // left behind by a simulator that did not end cleanly
  }
  std::memcpy(address.sun_path, m_socketPath.data(), m_socketPath.size());
  m_listen.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // bind creates the socket file under this mask, without access for group and others; the old
  // mask returns right after, whatever bind gave.
  const mode_t oldMask = ::umask(077);  // the devices are the user's own
  const bool bound =
      m_listen && ::bind(m_listen.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(oldMask);
  if (!bound || ::listen(m_listen.get(), 16) != 0) {
    error = fmt::format("cannot serve {}: {}", m_socketPath, std::strerror(errno));
    return false;
  }
  m_ownsSocket = true;
  return true;
}

void Simulator::Queue(std::string line) { m_commands.push_back(std::move(line)); }

int Simulator::Run() {
  sigset_t unblocked;
  sigemptyset(&unblocked);
  Print("ready " + m_socketPath);
  m_nextTick = Clock::now() + kTickPeriod;
  while (!m_quit && !g_stopRequested) {
    RunCommands();
    if (m_quit) break;

    std::vector<pollfd> fds;
    fds.push_back({m_listen.get(), POLLIN, 0});
    // ppoll ignores a negative descriptor, so slot 1 stays in place and connections still start at
    // slot 2 after standard input closes.
    fds.push_back({m_stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
    // POLLOUT is asked for only while output waits; an idle socket is nearly always writable and
    // would keep the loop spinning.
    for (auto& c : m_connections)
      fds.push_back({c.fd.get(), static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});

    // wake is at most one tick ahead, so the seconds field can stay 0; a time already past is
    // raised to zero, since ppoll rejects a negative timeout.
    auto wake = m_nextTick;
    if (m_wait) wake = std::min(wake, m_wait->deadline);
    const auto left = std::max(Clock::duration::zero(), wake - Clock::now());
    const timespec timeout{0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count())};
    const int ready = ::ppoll(fds.data(), fds.size(), &timeout, &unblocked);
    if (ready < 0 && errno == EINTR && g_stopRequested) break;

    if (fds[0].revents & POLLIN) Accept();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadStdinLines();
    std::size_t i = 2;
    for (auto& c : m_connections) {
      // Accept may just have added connections that have no slot: with two polled, fds holds 4
      // entries and a third connection, at i = 4, gets no events until the next pass.
      const short revents = i < fds.size() && fds[i].fd == c.fd.get() ? fds[i].revents : 0;
      ++i;
      // Hang-ups and errors go through the read as well, so bytes sent before the close are still
      // used.
      if (revents & (POLLIN | POLLHUP | POLLERR)) ReadConnection(c);
      if (!c.dead && (revents & POLLOUT)) FlushConnection(c);
    }
    if (Clock::now() >= m_nextTick) AudioTick();
    m_connections.remove_if([](const Connection& c) { return c.dead; });
  }
  return 0;
}

void Simulator::RunCommands() {
  while (!m_quit) {
    if (m_wait) {
      if (WaitSatisfied()) {
        m_wait.reset();
      } else if (Clock::now() >= m_wait->deadline) {
        // Running out is how a plain wait ends, so only the other kinds report a timeout; the
        // commands behind it run in both cases.
        if (m_wait->kind != Wait::Time) Print("timeout " + m_wait->command);
        m_wait.reset();
      } else {
        return;
      }
    }
    if (m_commands.empty()) return;
    const std::string line = std::move(m_commands.front());
    m_commands.pop_front();
    const auto words = SplitWords(line);
    if (!words) {
      Print("error unbalanced quotes: " + line);
      continue;
    }
    if (!words->empty()) Execute(*words, line);
  }
}

bool Simulator::WaitSatisfied() const {
  if (m_wait->kind == Wait::Time) return false;
  const SimDevice* device = nullptr;
  for (const auto& d : m_devices)
    if (d->name() == m_wait->name) device = d.get();
  bool open = false;
  // Without the first test of c.device, a name that is not plugged (device null) would match a
  // connection that has opened nothing. As it is, waitclosed on such a name is met at once, while
  // waitopen runs into its timeout, since no plug command can run meanwhile.
  for (const auto& c : m_connections)
    if (!c.dead && c.device && c.device == device) open = true;
  switch (m_wait->kind) {
    case Wait::Open: return open;
    case Wait::Closed: return !open;
    // The count runs from the plugging of the device over all its connections, so frames that came
    // before the command count too.
    case Wait::Frames: return device && device->framesReceived() >= m_wait->frames;
    case Wait::Time: break;
  }
  return false;
}

bool Simulator::Execute(const std::vector<std::string>& w, const std::string& line) {
  const std::string& cmd = w[0];
  auto needArgs = [&](std::size_t n) {
    if (w.size() >= n + 1) return true;
    Print("error too few arguments: " + line);
    return false;
  };
  if (cmd == "quit") {
    m_quit = true;
  } else if (cmd == "help") {
    Print(kHelp);
  } else if (cmd == "echo") {
    std::string text;
    for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    Print(text);
  } else if (cmd == "status") {
    for (const auto& d : m_devices)
      Print(fmt::format("status \"{}\" pid=0x{:04x} serial={} open={} rx={} audio={} stream={} raw={}", d->name(),
                        d->info().deviceId & 0xFFFF, d->info().serialNumber, ConnectionOf(*d) ? 1 : 0,
                        d->framesReceived(), d->audioFramesReceived(), StreamWord(d->stream()),
                        d->rawBytesReceived()));
  } else if (cmd == "plug") {
    if (needArgs(2)) Plug(w);
  } else if (cmd == "unplug") {
    if (needArgs(1)) Unplug(w[1]);
  } else if (cmd == "wait") {
    unsigned ms = 0;
    if (needArgs(1) && parseNumber(w[1], ms)) {
      // Wait commands only store what to wait for; RunCommands holds back the queue, and the poll
      // loop keeps serving connections meanwhile.
      m_wait = Wait{Wait::Time, {}, 0, Clock::now() + std::chrono::milliseconds(ms), line};
      return false;
    }
  } else if (cmd == "waitopen" || cmd == "waitclosed") {
    if (!needArgs(1)) return true;
    m_wait = Wait{cmd == "waitopen" ? Wait::Open : Wait::Closed, w[1], 0, Clock::now() + waitArgument(w, 2), line};
    return false;
  } else if (cmd == "waitrx") {
    std::uint64_t frames = 0;
    if (!needArgs(2) || !parseNumber(w[2], frames)) return true;
    m_wait = Wait{Wait::Frames, w[1], frames, Clock::now() + waitArgument(w, 3), line};
    return false;
  } else if (cmd == "tone") {
    if (!needArgs(2)) return true;
    SimDevice* d = Find(w[1]);
    double frequency = 0, level = kDefaultToneLevel;
    if (!d) return true;
    // The frequency must lie below 4000, half the sample rate, and the level within 32767 so that
    // each sample fits 16 bits. The comparisons also turn away "nan", which parseDouble accepts.
    if (w[2] == "off")
      d->SetTone(0, 0);
    else if (parseDouble(w[2], frequency) && frequency > 0 && frequency < 4000 &&
             (w.size() < 4 || (parseDouble(w[3], level) && level >= 0 && level <= 32767)))
      d->SetTone(frequency, level);
    else
      Print("error bad tone: " + line);
  } else if (cmd == "stream") {
    if (!needArgs(2)) return true;
    SimDevice* d = Find(w[1]);
    if (!d) return true;
    if (w[2] == "framed")
      d->SetStream(Stream::Framed);
    else if (w[2] == "raw")
      d->SetStream(Stream::Raw);
    else if (w[2] == "off")
      d->SetStream(Stream::Off);
    else
      Print("error bad stream: " + line);
  } else if (cmd == "audiolog") {
    if (!needArgs(2)) return true;
    if (SimDevice* d = Find(w[1])) d->SetAudioLog(w[2] == "on");
  } else if (cmd == "record") {
    if (!needArgs(2)) return true;
    SimDevice* d = Find(w[1]);
    if (!d) return true;
    std::string error;
    if (w[2] == "off")
      Print(fmt::format("recorded \"{}\" {}", d->name(), d->StopRecording()));
    else if (!d->StartRecording(w[2], error))
      Print("error cannot record to " + w[2] + ": " + error);
  } else if (cmd == "ptt") {
    if (!needArgs(2)) return true;
    if (SimDevice* d = FindOpen(w[1])) {
      usb::CUsbMessage frame;
      frame.MakePttState(w[2] == "press", d->counters());
      SendFrame(*d, frame);
    }
  } else if (cmd == "key") {
    unsigned lineNo = 0;
    // The frame takes the line number as 16 bits, so 70000 is refused here and not cut to 4464.
    if (!needArgs(3) || !parseNumber(w[2], lineNo) || lineNo > 0xFFFF) return true;
    if (SimDevice* d = FindOpen(w[1])) {
      usb::CUsbMessage frame;
      frame.MakeLineKey(w[3] == "press", static_cast<std::uint16_t>(lineNo), w.size() > 4 && w[4] == "group2",
                        d->counters());
      SendFrame(*d, frame);
    }
  } else if (cmd == "linestate" || cmd == "ggsstate") {
    if (!needArgs(1)) return true;
    // Words left out stay 0: "linestate A 5" sends 5 and then zeros. ggsstate fills and sends just
    // the first six.
    std::array<std::uint16_t, usb::kUsbLineStateWords> words{};
    const std::size_t count = cmd == "linestate" ? usb::kUsbLineStateWords : usb::kUsbGgsStateWords;
    for (std::size_t i = 0; i < count && i + 2 < w.size(); ++i)
      if (!parseNumber(w[i + 2], words[i])) return Print("error bad state word: " + line), true;
    if (SimDevice* d = FindOpen(w[1])) {
      usb::CUsbMessage frame;
      if (cmd == "linestate")
        frame.MakeLineState(words, d->counters());
      else
        frame.MakeGgsTermState(std::span<const std::uint16_t, usb::kUsbGgsStateWords>(words.data(), 6), d->counters());
      SendFrame(*d, frame);
    }
  } else if (cmd == "levels") {
    if (!needArgs(1)) return true;
    std::array<float, usb::kUsbDeviceInfoLevels> levels{};
    for (std::size_t i = 0; i < levels.size() && i + 2 < w.size(); ++i) {
      double v = 0;
      if (!parseDouble(w[i + 2], v)) return Print("error bad level: " + line), true;
      levels[i] = static_cast<float>(v);
    }
    if (SimDevice* d = FindOpen(w[1])) {
      usb::CUsbMessage frame;
      frame.MakeDeviceInfo(levels, d->counters());
      SendFrame(*d, frame);
    }
  } else if (cmd == "text") {
    // The device's older protocol: the words after the name, joined by single blanks (quote exact spacing).
    if (!needArgs(2)) return true;
    std::string text;
    for (std::size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
    if (SimDevice* d = FindOpen(w[1])) {
      // FindOpen has just found this connection, so c is not null. The text goes out without a
      // frame around it.
      Connection* c = ConnectionOf(*d);
      c->out += text;
      FlushConnection(*c);
    }
  } else if (cmd == "raw") {
    if (!needArgs(2)) return true;
    std::string bytes;
    for (std::size_t i = 2; i < w.size(); ++i) {
      unsigned b = 0;
      if (!parseNumber(w[i], b, 16) || b > 0xFF) return Print("error bad byte: " + line), true;
      bytes += static_cast<char>(b);
    }
    if (SimDevice* d = FindOpen(w[1])) {
      Connection* c = ConnectionOf(*d);
      c->out += bytes;
      FlushConnection(*c);
    }
  } else {
    Print("error unknown command: " + line);
  }
  return true;
}

void Simulator::Plug(const std::vector<std::string>& w) {
  std::uint16_t productId = 0;
  const Kind* kind = FindKind(w[2], productId);
  if (!kind) return Print("error unknown kind " + w[2] + "; kinds: " + KindWords());
  if (!usb::sim::IsFieldText(w[1], usb::sim::kMaxDescription) || w[1].empty())
    return Print("error bad device name (1 to 63 printable characters)");
  // Names must be unique, because commands, waits and OPEN DESC find a device by name alone.
  if (Find(w[1]) != nullptr) return Print("error device \"" + w[1] + "\" is already plugged");
  std::string serial = fmt::format("SIM{:05}", m_nextSerial++);
  std::uint32_t vendorId = usb::kOperatorVendorId;
  for (std::size_t i = 3; i < w.size(); ++i) {
    if (w[i].starts_with("vid=")) {
      if (!parseNumber(w[i].substr(4), vendorId, 16) || vendorId > 0xFFFF) return Print("error bad vendor id");
    } else if (usb::sim::IsFieldText(w[i], usb::sim::kMaxSerial)) {
      serial = w[i];
    } else {
      return Print("error bad serial number " + w[i]);
    }
  }
  // Vendor 0x1234 with product 0x8009 gives 0x12348009, so a wider vendor id would lose its upper
  // bits.
  usb::UsbDeviceInfo info{(vendorId << 16) | productId, serial, w[1]};
  m_devices.push_back(std::make_unique<SimDevice>(std::move(info), kind->microphone));
  Print(fmt::format("plugged \"{}\" 0x{:04x} {}", w[1], productId, serial));
}

void Simulator::Unplug(const std::string& name) {
  auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d->name() == name; });
  if (it == m_devices.end()) return Print("error no device \"" + name + "\"");
  // The connection has to let go of the device before erase destroys it. Dead entries can be
  // removed here because commands run outside Run's loop over the connections.
  if (Connection* c = ConnectionOf(**it)) DropConnection(*c);
  m_connections.remove_if([](const Connection& c) { return c.dead; });
  m_devices.erase(it);
  Print("unplugged \"" + name + "\"");
}

SimDevice* Simulator::Find(const std::string& name) {
  for (auto& d : m_devices)
    if (d->name() == name) return d.get();
  return nullptr;
}

SimDevice* Simulator::FindOpen(const std::string& name) {
  SimDevice* d = Find(name);
  // The reason is printed here, so callers simply do nothing on null.
  if (!d)
    Print("error no device \"" + name + "\"");
  else if (!ConnectionOf(*d))
    Print("error \"" + name + "\" is not open");
  else
    return d;
  return nullptr;
}

Simulator::Connection* Simulator::ConnectionOf(const SimDevice& device) {
  // A dropped connection may stay in the list until the end of the pass, so dead ones are skipped.
  // HandleRequest allows one live connection a device, so the first match is the only one.
  for (auto& c : m_connections)
    if (!c.dead && c.device == &device) return &c;
  return nullptr;
}

// Frames are queued whole, so a connection that takes part of one gets the rest later and never a split frame.
void Simulator::SendFrame(SimDevice& device, const usb::CUsbMessage& frame) {
  Connection* c = ConnectionOf(device);
  if (!c) return;
  c->out.append(reinterpret_cast<const char*>(frame.bytes().data()), frame.size());
  FlushConnection(*c);
}

// A reader that does not keep up loses audio blocks whole once its backlog is full; every other frame (a key
// release, a state) still queues behind them.
void Simulator::AudioTick() {
  const auto now = Clock::now();
  // A delay of up to 160 ms is caught up, one block each pass with no sleep between; beyond that
  // the missed blocks are given up.
  if (now - m_nextTick > 20 * kTickPeriod) m_nextTick = now;  // after a stall, do not burst
  m_nextTick += kTickPeriod;
  for (auto& d : m_devices) {
    Connection* c = d->microphone() ? ConnectionOf(*d) : nullptr;
    if (!c) continue;
    std::string block;
    if (d->stream() == Stream::Raw) {
      const auto alaw = d->NextAudioBlock(kBlockSamples);
      block.assign(alaw.begin(), alaw.end());
    } else {
      const usb::CUsbMessage frame = d->NextAudioFrame(kBlockSamples);
      block.assign(reinterpret_cast<const char*>(frame.bytes().data()), frame.size());
    }
    const bool full = c->out.size() + block.size() > m_maxBacklog;
    // The block was already generated, so the tone moves on during a gap. The flag keeps the
    // message to one for each run of dropped blocks.
    if (full && !c->droppingAudio) Print("dropping audio \"" + d->name() + "\"");
    c->droppingAudio = full;
    if (full) continue;
    c->out += block;
    FlushConnection(*c);
  }
}

void Simulator::Accept() {
  for (;;) {
    const int fd = ::accept4(m_listen.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    m_connections.push_back(Connection{usb::FdHandle(fd), {}, {}, nullptr, false, false, false});
  }
}

void Simulator::ReadStdinLines() {
  char buffer[4096];
  // One read a call: standard input may be blocking, and what ppoll reported covers just one read.
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // At end of input the simulator keeps serving until quit or a signal. A last line without a
      // newline still counts as a command.
      m_stdinOpen = false;
      if (!m_stdinBuffer.empty()) Queue(std::exchange(m_stdinBuffer, {}));
    }
    return;
  }
  m_stdinBuffer.append(buffer, static_cast<std::size_t>(n));
  // One read can hold several lines or part of one; the part stays in the buffer for the next
  // read.
  for (auto end = m_stdinBuffer.find('\n'); end != std::string::npos; end = m_stdinBuffer.find('\n')) {
    Queue(m_stdinBuffer.substr(0, end));
    m_stdinBuffer.erase(0, end + 1);
  }
}

void Simulator::ReadConnection(Connection& c) {
  char buffer[4096];
  const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) return DropConnection(c);
  if (c.device) {
    SimDevice& device = *c.device;
    device.Receive(
        buffer, static_cast<std::size_t>(n),
        [&](const usb::CUsbMessage& frame) {
          std::string words;
          for (std::size_t i = 0; i < frame.GetLength() / 2; ++i) words += fmt::format(" {}", frame.GetWord(i));
          Print(fmt::format("rx \"{}\" 0x{:04x}{}", device.name(), frame.GetId(), words));
        },
        [&](const std::string& text) { Print(fmt::format("rxtext \"{}\" \"{}\"", device.name(), text)); },
        [&](const usb::CUsbMessage& frame) {
          Print(fmt::format("rxaudio \"{}\" {} {}", device.name(), frame.GetSequence(), frame.GetLength()));
        });
    return;
  }
  if (c.closeAfterFlush) return;  // a request was answered; further bytes are ignored
  c.in.append(buffer, static_cast<std::size_t>(n));
  const auto end = c.in.find('\n');
  if (end == std::string::npos) {
    // A request line that does not end within the limit would otherwise grow the buffer without
    // bound.
    if (c.in.size() > usb::sim::kMaxLine) DropConnection(c);
    return;
  }
  const std::string line = c.in.substr(0, end);
  // The client may send device data right behind the request, so the bytes after the newline are
  // kept apart and not parsed as a request.
  const std::string rest = c.in.substr(end + 1);
  c.in.clear();
  HandleRequest(c, line);
  // These bytes are recorded and counted like others, but the empty callbacks print nothing.
  // c.device is null when the request was refused or the flush dropped the connection.
  if (c.device && !rest.empty())
    c.device->Receive(rest.data(), rest.size(), [](const usb::CUsbMessage&) {}, [](const std::string&) {},
                      [](const usb::CUsbMessage&) {});
}

void Simulator::HandleRequest(Connection& c, const std::string& line) {
  const auto fields = usb::sim::SplitFields(line);
  // LIST and refused requests end the connection once the reply has gone; a successful OPEN leaves
  // it up as the device's data stream.
  if (fields.size() == 1 && fields[0] == "LIST") {
    for (const auto& d : m_devices) c.out += usb::sim::FormatDevice("DEV", d->info());
    c.out += "END\n";
    c.closeAfterFlush = true;
  } else if (fields.size() == 3 && fields[0] == "OPEN" && (fields[1] == "INDEX" || fields[1] == "DESC")) {
    SimDevice* device = nullptr;
    if (fields[1] == "DESC") {
      device = Find(std::string(fields[2]));
    } else {
      // The index is the position in plug order, so it shifts when an earlier device is unplugged.
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), index);
      if (ec == std::errc() && end == fields[2].data() + fields[2].size() && index < m_devices.size())
        device = m_devices[index].get();
    }
    if (!device) {
      c.out += "ERR\tno such device\n";
      c.closeAfterFlush = true;
    } else if (ConnectionOf(*device)) {
      c.out += "ERR\tbusy\n";
      c.closeAfterFlush = true;
    } else {
      // A frame or text cut off by the previous client must not run into this one's bytes. Totals,
      // tone and recording carry on.
      device->ResetReceiver();
      c.device = device;
      // Queued before the next tick can run, so the client reads the OK line ahead of audio.
      c.out += usb::sim::FormatDevice("OK", device->info());
      Print("opened \"" + device->name() + "\"");
    }
  } else {
    c.out += "ERR\tunknown request\n";
    c.closeAfterFlush = true;
  }
  FlushConnection(c);
}

void Simulator::FlushConnection(Connection& c) {
  while (!c.out.empty()) {
    // MSG_NOSIGNAL turns a vanished client into an EPIPE error, where SIGPIPE would by default end
    // the process.
    const ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    // What the socket would not take stays in c.out; Run then asks for POLLOUT and continues.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    return DropConnection(c);
  }
  if (c.closeAfterFlush) DropConnection(c);
}

void Simulator::DropConnection(Connection& c) {
  if (c.dead) return;
  if (c.device) Print("closed \"" + c.device->name() + "\"");
  c.dead = true;
  // Frees the device for a new OPEN at once, though the entry is still in the list.
  c.device = nullptr;
  ::shutdown(c.fd.get(), SHUT_RDWR);
  c.fd.reset();
}

}  // namespace usbsim
