/*
 * Runs shell commands and collects their standard output, which also serves to detect tshark.
 */
#include "support/pcap_writer.h"

#include <array>
#include <cstdio>
#include <memory>

namespace testsupport {

std::string runCommand(const std::string& command) {
  std::string out;
  // The deleter closes the pipe on each return path; the command's exit status is dropped.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  return out;
}

bool haveTshark() { return !runCommand("command -v tshark 2>/dev/null").empty(); }

}  // namespace testsupport
