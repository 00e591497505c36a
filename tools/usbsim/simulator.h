// tools/usbsim/simulator.h - Serves simulated operator devices on a UNIX socket and runs the command script.
//
// One thread: a poll loop over the listening socket, the connections of the simulated driver, standard input
// and an 8 ms audio tick on which every open microphone device sends one block of 64 samples.
#pragma once

#include "sim_device.h"
#include "usb/fd_handle.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

class Simulator {
public:
  Simulator(std::string socketPath, std::FILE* out);
  ~Simulator();

  /// Binds and listens; false with `error` set when the socket cannot be served.
  bool Listen(std::string& error);
  /// Queues one command line; commands run in order, a waiting command holds back the ones behind it.
  void Queue(std::string line);
  static constexpr std::size_t kDefaultBacklog = 256 * 1024;

  /// Bytes of frames held for a device reader that does not keep up; audio beyond them is dropped.
  void SetMaxBacklog(std::size_t bytes) { m_maxBacklog = bytes; }
  /// Reads further commands from standard input until it ends.
  void ReadStdin(bool on) { m_stdinOpen = on; }
  /// Installs the SIGINT and SIGTERM handlers and blocks both outside Run's waits, so they end Run cleanly.
  static void BlockStopSignals();
  /// Runs until "quit", SIGINT or SIGTERM; returns the exit status.
  int Run();

private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    usb::FdHandle fd;
    std::string in;
    std::string out;
    SimDevice* device = nullptr;  // set once the connection carries a device's stream
    bool closeAfterFlush = false;
    bool dead = false;
    bool droppingAudio = false;  // the backlog was full at the last audio block
  };

  struct Wait {
    enum Kind { Time, Open, Closed, Frames } kind;
    std::string name;
    std::uint64_t frames = 0;
    Clock::time_point deadline;
    std::string command;
  };

  void RunCommands();
  /// Runs one command; false when it waits.
  bool Execute(const std::vector<std::string>& words, const std::string& line);
  bool WaitSatisfied() const;
  void Plug(const std::vector<std::string>& words);
  void Unplug(const std::string& name);
  void SendFrame(SimDevice& device, const usb::CUsbMessage& frame);
  void AudioTick();

  void Accept();
  void ReadStdinLines();
  void ReadConnection(Connection& c);
  void HandleRequest(Connection& c, const std::string& line);
  void FlushConnection(Connection& c);
  void DropConnection(Connection& c);
  Connection* ConnectionOf(const SimDevice& device);
  SimDevice* Find(const std::string& name);
  SimDevice* FindOpen(const std::string& name);

  void Print(const std::string& text);

  std::string m_socketPath;
  std::FILE* m_out;
  usb::FdHandle m_listen;
  bool m_ownsSocket = false;
  std::vector<std::unique_ptr<SimDevice>> m_devices;  // in index order
  std::list<Connection> m_connections;
  std::deque<std::string> m_commands;
  std::optional<Wait> m_wait;
  std::string m_stdinBuffer;
  bool m_stdinOpen = false;
  bool m_quit = false;
  int m_nextSerial = 1;
  std::size_t m_maxBacklog = kDefaultBacklog;
  Clock::time_point m_nextTick;
};

}  // namespace usbsim
