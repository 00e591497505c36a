// usbsim: plays operator devices (headsets, handsets, push-to-talk keys, line and radio units) for the
// simulated USB driver. Commands come from -e arguments and script files in the order given, then from
// standard input; events are printed one per line on standard output.
#include "sim_device.h"
#include "simulator.h"
#include "platform/thread.h"
#include "usb/sim_link.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void usage() {
  std::fputs(
      "usage: usbsim [--socket PATH] [--device NAME,KIND[,SERIAL]]... [-e COMMAND]... [--script FILE]...\n"
      "              [--no-stdin] [--backlog BYTES]\n"
      "Serves simulated operator devices on PATH (default: $CORVANE_USBSIM_SOCKET, else\n"
      "$XDG_RUNTIME_DIR/corvane-usbsim.sock). Kinds: ",
      stderr);
  std::fputs(usbsim::KindWords().c_str(), stderr);
  std::fputs("\nThe command \"help\" lists the script commands.\n", stderr);
}

std::string quoted(std::string_view text) { return fmt::format("\"{}\"", text); }

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath = usb::sim::DefaultSocketPath();
  std::vector<std::string> commands;
  bool readStdin = true;
  std::size_t backlog = usbsim::Simulator::kDefaultBacklog;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--socket" && hasValue) {
      socketPath = argv[++i];
    } else if (arg == "--device" && hasValue) {
      // NAME,KIND[,SERIAL]: the name may hold blanks but no comma.
      std::string_view spec = argv[++i];
      std::string command = "plug";
      for (std::size_t field = 0; !spec.empty() || field == 0; ++field) {
        const auto comma = spec.find(',');
        command += " " + quoted(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
      }
      commands.push_back(command);
    } else if (arg == "-e" && hasValue) {
      commands.emplace_back(argv[++i]);
    } else if (arg == "--script" && hasValue) {
      std::ifstream script(argv[++i]);
      if (!script) {
        std::fprintf(stderr, "usbsim: cannot read script %s\n", argv[i]);
        return 2;
      }
      for (std::string line; std::getline(script, line);) commands.push_back(line);
    } else if (arg == "--no-stdin") {
      readStdin = false;
    } else if (arg == "--backlog" && hasValue) {
      const std::string_view text = argv[++i];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), backlog);
      if (ec != std::errc() || end != text.data() + text.size() || backlog == 0) {
        std::fprintf(stderr, "usbsim: bad backlog size %s\n", argv[i]);
        return 2;
      }
    } else {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  usbsim::Simulator::BlockStopSignals();
  usbsim::Simulator simulator(socketPath, stdout);
  std::string error;
  if (!simulator.Listen(error)) {
    std::fprintf(stderr, "usbsim: %s\n", error.c_str());
    return 1;
  }
  for (auto& command : commands) simulator.Queue(std::move(command));
  simulator.ReadStdin(readStdin);
  simulator.SetMaxBacklog(backlog);
  // The devices it plays keep their 8 ms audio clock in hardware: beside a busy machine the simulator keeps it
  // at real-time priority where the system allows.
  platform::setCurrentThreadPriority("usbsim", platform::ThreadPriority::TimeCritical);
  return simulator.Run();
}
