// Test helper: runs tshark on a pcap file written by the PDU tap.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace h323::test {

inline bool haveTshark() {
  return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

/// Runs `tshark -r <file> <args>` and returns its standard output (standard error is dropped).
inline std::string tshark(const std::string& file, const std::string& args) {
  std::string cmd = "tshark -n -r '" + file + "' " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

/// Lines tshark marks as malformed or with an expert item of warning or worse (empty when clean).
inline std::string problems(const std::string& file) {
  return tshark(file, "-Y '_ws.malformed || _ws.expert.severity >= warning'");
}

/// A pcap path in a private temporary directory, removed with the object.
class TempCapture {
public:
  explicit TempCapture(const std::string& name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-wire-XXXXXX").string();
    m_dir = mkdtemp(tmpl.data()) ? tmpl : std::string();
    m_path = m_dir + "/" + name;
  }
  ~TempCapture() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }
  const std::string& path() const { return m_path; }
  /// Copies the capture to the file CORVANE_KEEP_PCAP names, when it is set, to be read by hand after the test.
  void keepWhenAsked() const {
    if (const char* keep = std::getenv("CORVANE_KEEP_PCAP"))
      std::filesystem::copy_file(m_path, keep, std::filesystem::copy_options::overwrite_existing);
  }

private:
  std::string m_dir;
  std::string m_path;
};

}  // namespace h323::test
