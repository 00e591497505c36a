// Two real terminals on one bridge: the operator of A presses the button of B, B's button rings, B answers
// by its button, a 1000 Hz tone into A's headset microphone comes out of B's headset and a 600 Hz tone the
// other way, both terminals announce themselves busy, A clears, both buttons go back to idle and both
// terminals announce themselves free; the call's packets decode cleanly in tshark; each operator's
// information window holds the established and cleared lines of the call; a transferred call nobody took
// is called back by its button.
//
// On virtual X screens, the real windows blink, open their menus under real right clicks and show every
// text whole; and after a terminal's first process is killed, its standby copy takes over and calls with
// sound both ways. Settings stored before a terminal starts take effect. A call generator's test call
// rings on the other terminal and clears. A post on the web pages is on disk when its reply comes,
// forwarding switched on there shows in the window title, a post of the radio station page keeps another
// terminal's control address, and a new login is asked for at once by every page. A crowd of idle and slow
// clients at A's web port leaves its status page answering and its calls carrying speech, and A stops by
// itself while slow clients are connected.
//
// CORVANE_CALL_ROUNDS (default 1) repeats the call between the same two terminals; from the second round
// on, their thread and descriptor counts must come back to what they were after the first (scripts/call-loop
// runs 50 rounds).
#include "two_terminals_fixture.h"
#include "virtual_screen.h"

#include "h323stack/descriptor_reserve.h"
#include "platform/config_store.h"
#include "platform/unique_fd.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace systemtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitUntil;

int Rounds() {
  const char* text = std::getenv("CORVANE_CALL_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

/// The web pages' port of every test terminal.
constexpr int kWebPort = 9000;

/// Enters the network namespace `ns` on the calling thread; sockets it opens afterwards belong there.
bool EnterNamespace(const std::string& ns) {
  const platform::UniqueFd handle(::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC));
  return handle.get() >= 0 && ::setns(handle.get(), CLONE_NEWNET) == 0;
}

sockaddr_in Ipv4(const std::string& address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  return to;
}

/// A non-blocking TCP socket from `source` to the web port on loopback, its connection under way; -1 when
/// the socket could not be opened.
platform::UniqueFd ConnectFrom(const std::string& source) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const sockaddr_in from = Ipv4(source, 0), to = Ipv4("127.0.0.1", kWebPort);
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
    return platform::UniqueFd();
  const int done = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (done != 0 && errno != EINPROGRESS) return platform::UniqueFd();
  return fd;
}

/// Whether the connection of `fd` has been made, even if the other side has closed it since.
bool Made(int fd) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

/// Whether the other side has closed or answered the connection of `fd`, or it failed.
bool Ended(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN;
}

/// A crowd at a terminal's web port, from inside its namespace on a thread of its own: `slow` clients from
/// 127.0.2.1 that send a request's header a byte a second, and `idle` connections spread over 127.0.1.x that
/// never send a byte; each connects again, at most a second later, when the terminal closes it. It ends with
/// its destructor, and by itself after two minutes; it connects again at most kReconnects times in all.
class WebCrowd {
public:
  WebCrowd(std::string ns, std::size_t slow, std::size_t idle)
      : m_thread([this, ns = std::move(ns), slow, idle](std::stop_token stop) { run(stop, ns, slow, idle); }) {}
  WebCrowd(const WebCrowd&) = delete;
  WebCrowd& operator=(const WebCrowd&) = delete;

  /// Whether every idle connection has been tried and answered or given up.
  bool IdleOpened() const { return m_idleOpened.load(); }
  std::size_t IdleConnected() const { return m_idleConnected.load(); }
  /// Slow clients connected and sending now, and those that have been connected at least once.
  std::size_t SlowConnected() const { return m_slowConnected.load(); }
  std::size_t SlowEverConnected() const { return m_slowEverConnected.load(); }
  bool Failed() const { return m_failed.load(); }

private:
  static constexpr std::size_t kReconnects = 100'000;
  static constexpr std::size_t kPerIdleSource = 100;
  static constexpr std::size_t kIdleBatch = 50;

  static std::string IdleSource(std::size_t i) { return fmt::format("127.0.1.{}", 1 + i / kPerIdleSource); }

  void run(std::stop_token stop, const std::string& ns, std::size_t slow, std::size_t idle) {
    if (!EnterNamespace(ns)) {
      m_failed = true;
      return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const std::string request = fmt::format("GET /Status HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nUser-Agent: slow\r\n"
                                            "Accept: */*\r\n\r\n", kWebPort);
    struct Slow {
      platform::UniqueFd fd;
      std::size_t sent = 0;
      bool made = false;
    };
    std::vector<Slow> slowClients(slow);
    std::size_t reconnects = 0;
    const auto trickle = [&] {
      std::size_t connected = 0, ever = 0;
      for (Slow& client : slowClients) {
        if (client.fd.get() >= 0 && Ended(client.fd.get())) client.fd = platform::UniqueFd();
        if (client.fd.get() < 0 && reconnects < kReconnects) {
          ++reconnects;
          client.fd = ConnectFrom("127.0.2.1");
          client.sent = 0;
        }
        if (client.fd.get() < 0 || !Made(client.fd.get())) {
          ever += client.made ? 1 : 0;
          continue;
        }
        client.made = true;
        ++ever;
        // The header never ends: the last line break stays unsent.
        if (client.sent + 2 < request.size() &&
            ::send(client.fd.get(), request.data() + client.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
          ++client.sent;
        ++connected;
      }
      m_slowConnected = connected;
      m_slowEverConnected = ever;
    };
    trickle();

    // In batches well inside the listener's backlog, each up or given up within seconds.
    std::vector<platform::UniqueFd> idleConnections;
    while (idleConnections.size() < idle && !stop.stop_requested()) {
      std::vector<pollfd> pending;
      for (std::size_t i = 0; i < kIdleBatch && idleConnections.size() < idle; ++i) {
        idleConnections.push_back(ConnectFrom(IdleSource(idleConnections.size())));
        if (idleConnections.back().get() >= 0) pending.push_back({idleConnections.back().get(), POLLOUT, 0});
      }
      const auto given = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!pending.empty() && !stop.stop_requested() && std::chrono::steady_clock::now() < given) {
        if (::poll(pending.data(), pending.size(), 100) <= 0) continue;
        std::erase_if(pending, [](const pollfd& p) { return p.revents != 0; });
      }
    }
    const auto made = [](const platform::UniqueFd& fd) { return fd.get() >= 0 && Made(fd.get()); };
    m_idleConnected = static_cast<std::size_t>(std::count_if(idleConnections.begin(), idleConnections.end(), made));
    m_idleOpened = true;

    // Each second a byte from each slow client, and idle connections again for those the terminal closed,
    // until the test is done with the crowd.
    const auto renew = [&] {
      for (std::size_t i = 0; i < idleConnections.size() && reconnects < kReconnects; ++i) {
        if (idleConnections[i].get() >= 0 && !Ended(idleConnections[i].get())) continue;
        ++reconnects;
        idleConnections[i] = ConnectFrom(IdleSource(i));
      }
    };
    std::mutex mutex;
    std::condition_variable_any tick;
    std::unique_lock lock(mutex);
    while (std::chrono::steady_clock::now() < end && !stop.stop_requested()) {
      tick.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
      if (stop.stop_requested()) break;
      trickle();
      renew();
    }
    m_slowConnected = 0;
  }

  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_idleOpened{false};
  std::atomic<std::size_t> m_idleConnected{0};
  std::atomic<std::size_t> m_slowConnected{0};
  std::atomic<std::size_t> m_slowEverConnected{0};
  std::jthread m_thread;  // last: it ends before the counts go
};

/// The status page asked for from loopback inside `ns` by a client that gives up after a second: its reply,
/// or what went wrong.
std::string StatusPageWithinASecond(const std::string& ns) {
  std::string reply;
  std::thread([&] {
    if (!EnterNamespace(ns)) {
      reply = "cannot enter the namespace";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const platform::UniqueFd fd = ConnectFrom("127.0.0.1");
    const std::string request =
        fmt::format("GET /Status HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n\r\n", kWebPort);
    std::size_t sent = 0;
    bool closed = false;
    while (!closed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (fd.get() < 0 || left.count() <= 0) {
        reply = "no reply within a second; so far: " + reply;
        return;
      }
      pollfd p{fd.get(), static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      if (sent < request.size()) {
        const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          reply = "the request could not be sent";
          return;
        }
        sent += static_cast<std::size_t>(n);
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno != EAGAIN) {
        reply = "the connection failed; so far: " + reply;
        return;
      }
      if (n > 0) reply.append(buffer, static_cast<std::size_t>(n));
      closed = n == 0;
    }
  }).join();
  return reply;
}

TEST_F(TwoTerminalsTest, ButtonsCallAnswerAndClearBetweenTwoTerminals) {
  StartBoth();
  if (HasFatalFailure()) return;

  BridgeCapture capture(network.hub(), dir / "call.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  Call();
  if (HasFatalFailure()) return;
  ExpectCleanCapture(capture);
  ExpectCallWrittenByBoth();

  // A transferred call from B that A's operator did not take: A writes it and calls B back by its button.
  ASSERT_EQ(a->Command("transfer-timeout 300@10.0.0.99$" + b->Address()), "ok");
  EXPECT_TRUE(WritesSoon(*a, "Абонент: 300"));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "A's call back rings on B";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true}));
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  // B's operator answers A's call from the incoming queue instead of the button; the call leaves the queue.
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "A's call rings on B";
  BAnswersFromTheQueue();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  // Further rounds between the same terminals leave no threads or descriptors behind.
  const std::size_t threads[2] = {a->ThreadCount(), b->ThreadCount()};
  const std::size_t descriptors[2] = {a->DescriptorCount(), b->DescriptorCount()};
  const int rounds = Rounds();
  for (int round = 2; round <= rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    Call();
    Terminal* terminals[2] = {a.get(), b.get()};
    for (int i = 0; i < 2; ++i) {
      Terminal& t = *terminals[i];
      EXPECT_TRUE(waitUntil(
          [&] { return t.ThreadCount() <= threads[i] && t.DescriptorCount() <= descriptors[i]; }, 5s))
          << t.Name() << ": threads " << t.ThreadCount() << " (first " << threads[i] << "), descriptors "
          << t.DescriptorCount() << " (first " << descriptors[i] << ")";
    }
    std::printf("round %d: threads %zu/%zu, descriptors %zu/%zu\n", round, a->ThreadCount(), b->ThreadCount(),
                a->DescriptorCount(), b->DescriptorCount());
  }

  StopBoth();
}

TEST_F(TwoTerminalsTest, WindowsOnScreenBlinkOpenTheirMenusAndShowEveryTextWhole) {
  VirtualScreen screenA(dir / "screen-a");
  VirtualScreen screenB(dir / "screen-b");
  ASSERT_TRUE(screenA.Running() && screenB.Running()) << "Xvfb did not start";
  a->ShowOn(screenA.Display());
  b->ShowOn(screenB.Display());
  StartBoth();
  if (HasFatalFailure()) return;
  for (Terminal* t : {a.get(), b.get()}) EXPECT_EQ(t->Command("labels"), "labels") << t->Name() << ": cut texts";

  // Right clicks as a mouse makes them: on the page beside the button, then on the button.
  const QRect button = Where(*a, buttonOfB);
  ASSERT_FALSE(button.isEmpty());
  const auto menuShows = [&](const std::string& wanted) {
    return waitUntil([&] { return a->Command("popup") == "popup " + wanted; }, 5s);
  };
  ASSERT_TRUE(screenA.Click(button.center() + QPoint(0, 3 * button.height()), 3));
  EXPECT_TRUE(menuShows("Меню страницы")) << a->Command("popup");
  KeepShot(SideBySide(screenA.Grab(), screenB.Grab()), "page_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));
  ASSERT_TRUE(screenA.Click(button.center(), 3));
  EXPECT_TRUE(menuShows("Меню кнопки")) << a->Command("popup");
  KeepShot(SideBySide(screenA.Grab(), screenB.Grab()), "button_menu");
  // A click beside the menu, off the window, closes it.
  screenA.Click(QPoint(1000, 750), 1);
  ASSERT_TRUE(menuShows("none"));

  // A calls: its button changes face; B's button rings, its face changing with the blink phases.
  const QImage idle = screenA.Grab().copy(button);
  ASSERT_FALSE(idle.isNull()) << "no frame buffer to read";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the call going out";
  const QImage calling = screenA.Grab();
  EXPECT_NE(calling.copy(button), idle) << "the calling button looks as it did before the call";
  KeepShot(SideBySide(calling, screenB.Grab()), "calling");
  const QRect ringing = Where(*b, buttonOfA);
  std::set<QRgb> faces;
  waitUntil(
      [&] {
        const QImage shot = screenB.Grab();
        const QRgb face = shot.pixel(ringing.center() + QPoint(0, ringing.height() / 3));
        if (faces.insert(face).second) KeepShot(SideBySide(screenA.Grab(), shot), fmt::format("ringing_{}", faces.size()));
        return faces.size() >= 2;
      },
      3s);
  EXPECT_GE(faces.size(), 2u) << "the ringing button keeps one face";
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
}

TEST_F(TwoTerminalsTest, StandbyCopyTakesOverAndItsCallCarriesSoundBothWays) {
  StartBoth(/*outliveMain=*/true);
  if (HasFatalFailure()) return;
  const pid_t first = a->MainInstancePid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::string failure;
  ASSERT_TRUE(a->WaitTakeover(first, failure)) << failure;
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, Available, "ready or idle"));
  Call();
}

// Settings stored before the start take effect: A's default speaker, its headset, hears the ring-back
// while B rings; and A, set to answer every call by itself, answers B's call without its operator.
TEST_F(TwoTerminalsTest, StoredSettingsTakeEffectAtTheStart) {
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("EndPointParameters", "DefaultSoundPlayDevice", "headset #1");
    store.setBoolean("EndPointParameters", "Auto Answer", true);
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;

  RingBackReachesA(dir / "ring-back.wav");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, [](const ButtonLook& look) { return look.state != 4; }, "no ringing"))
      << "B stops ringing";

  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true})) << "A answered B's call by itself";
  ASSERT_TRUE(Click(*b, "release", buttonOfA));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, Available, "ready or idle"));
}

// The web pages of a running terminal in a real browser inside its namespace: the status page shows the
// call to the peer; the administrator's post is stored, and a device change makes the terminal load it.
TEST_F(TwoTerminalsTest, TheWebPagesShowTheCallAndStoreAPostedValue) {
  SetAdministrator(*a);
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false}));
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true}));

  const BrowserStep step = Browse(*a, {"endpoint", kLogin, b->Address()});
  ASSERT_TRUE(step.status.has_value()) << "the browser check did not end:\n" << step.output;
  if (step.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(step.Passed()) << step.output << "\n" << a->OutputTail();
  // The reply came once the post was on disk: killed at once, the terminal keeps it.
  const pid_t main = a->MainInstancePid();
  ASSERT_GT(main, 0);
  ASSERT_EQ(::kill(main, SIGKILL), 0);
  EXPECT_EQ(platform::ConfigStore(a->SettingsFile()).getInteger("EndPointParameters", "IncomingQueueSize", 3), 1);
}

// Forwarding switched on from the endpoint parameters page takes effect: within seconds A's window title
// says that its calls are forwarded to the number posted.
TEST_F(TwoTerminalsTest, ForwardingSwitchedOnFromThePageShowsInTheWindowTitle) {
  SetAdministrator(*a);
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("NumberPlan", "200", b->Address());
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;
  const BrowserStep step = Browse(*a, {"forwarding", kLogin, "200"});
  ASSERT_TRUE(step.status.has_value()) << "the browser check did not end:\n" << step.output;
  if (step.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(step.Passed()) << step.output << "\n" << a->OutputTail();
  EXPECT_TRUE(waitUntil([&] { return a->Command("title").find("Включен режим переадресации на :200") != std::string::npos; },
                        10s))
      << a->Command("title") << "\n" << a->OutputTail();
}

// On the web pages of a running terminal: a post that changes one station's control channel leaves the
// address of a station controlled through another terminal as it was, and a new password is asked for at
// once by every configuration page.
TEST_F(TwoTerminalsTest, ThePagesKeepAnotherTerminalsControlAddressAndAskANewLoginAtOnce) {
  SetAdministrator(*a);
  const std::string remote = "25*radio control@10.77.77.99";
  {
    platform::ConfigStore store(a->SettingsFile());
    store.setString("Radiostations", "5", "Мыс,0,1,,,");
    store.setString("Radiostations", "6", "Берег,0,1,,,");
    store.setString("RadiostationsControl\\5", "Control", "11*radio control");
    store.setString("RadiostationsControl\\6", "Control", remote);
    store.flush();
  }
  StartBoth();
  if (HasFatalFailure()) return;
  const BrowserStep channel = Browse(*a, {"station-channel", kLogin, "5", "2"});
  ASSERT_TRUE(channel.status.has_value()) << "the browser check did not end:\n" << channel.output;
  if (channel.Skipped()) GTEST_SKIP() << "Selenium or Chromium is missing";
  ASSERT_TRUE(channel.Passed()) << channel.output << "\n" << a->OutputTail();
  {
    const platform::ConfigStore settings(a->SettingsFile());
    EXPECT_EQ(settings.getString("RadiostationsControl\\5", "Control"), "12*radio control");
    EXPECT_EQ(settings.getString("RadiostationsControl\\6", "Control"), remote);
  }

  const BrowserStep login = Browse(*a, {"new-login", kLogin, "renewed"});
  ASSERT_TRUE(login.status.has_value()) << "the browser check did not end:\n" << login.output;
  EXPECT_TRUE(login.Passed()) << login.output << "\n" << a->OutputTail();
}

// Digits keyed on A's keypad during a call reach B as user input, each as it is keyed; "*" and "#" stay
// in A's dial string.
TEST_F(TwoTerminalsTest, DigitsKeyedDuringACallArriveAtTheOtherTerminalAsUserInput) {
  StartBoth();
  if (HasFatalFailure()) return;
  BridgeCapture capture(network.hub(), dir / "keypad.pcap");
  ASSERT_TRUE(capture.WaitStarted(10s)) << "dumpcap did not start on the bridge";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A's button shows the call connected";

  EXPECT_TRUE(KeysReachB(capture, "12*3#", "123")) << "each digit as it is keyed; \"*\" and \"#\" stay";

  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));
  capture.Stop();
  ASSERT_TRUE(b->Stop().has_value());
  // B's own log shows that its stack took each of them as user input.
  EXPECT_EQ(DailyLogLines(*b, "Received UserInputIndication(alphanumeric)"), 3u) << "B's log, in " << b->Directory();
}

// "Обновить" on A builds A's panels anew: during a call the call stays shown on both buttons; after it, B's
// button on A is ready at once and its press rings B.
TEST_F(TwoTerminalsTest, PanelsReloadedDuringACallKeepTheCallAndTheOtherTerminalsButtonReady) {
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "B's button rings";
  ASSERT_TRUE(Click(*b, "press", buttonOfA));
  ASSERT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "A's button shows the call connected";

  ASSERT_EQ(a->Command("reload"), "ok");
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {2, 1, true})) << "the reloaded button still shows the call";
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {2, 1, true}));
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false})) << "the call clears through the reloaded button";
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {3, 1, false}));

  ASSERT_EQ(a->Command("reload"), "ok");
  EXPECT_TRUE(waitUntil([&] { return Available(a->Look(buttonOfB)); }, 1s)) << "B's button on A is ready at once";
  ASSERT_TRUE(Click(*a, "press", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "its press rings B";
  ASSERT_TRUE(Click(*a, "release", buttonOfB));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {10, 1, false})) << "B marks the call nobody answered";
}

// A crowd at A's web port from inside its namespace: 16 slow clients from one address, each sending its
// header a byte a second, and 1,100 idle connections from eleven others, each opened again when A closes it.
// Meanwhile the status page answers a client that waits a second at most, a call between A and B comes up
// with speech both ways, and A's descriptors stay below its limit less the stack's reserve for calls. A,
// started with a usual limit of 1024 descriptors, is then stopped while slow clients are connected: it ends
// by itself, in order, not by its watchdog.
TEST_F(TwoTerminalsTest, ACrowdAtTheWebPortLeavesTheStatusPageAndCallsWorkingAndTheStopPrompt) {
  constexpr std::size_t kSlow = 16, kIdle = 1100;
  // The test holds every connection of the crowd; the terminal keeps a usual limit of its own.
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur < 2 * kIdle) {
    files.rlim_cur = std::min<rlim_t>(2 * kIdle, files.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  if (files.rlim_cur < 2 * kIdle) GTEST_SKIP() << "the test may open only " << files.rlim_cur << " descriptors";
  a->LimitDescriptors(1024);
  StartBoth();
  if (HasFatalFailure()) return;
  const std::size_t limit = a->DescriptorLimit();
  ASSERT_EQ(limit, 1024u);
  // The most descriptors A holds while the crowd presses, looked at every 10 ms on a thread of the test.
  std::atomic<std::size_t> mostDescriptors{0};
  std::jthread watch([&](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any tick;
    std::unique_lock lock(mutex);
    while (!tick.wait_for(lock, stop, 10ms, [] { return false; }) && !stop.stop_requested())
      mostDescriptors = std::max(mostDescriptors.load(), a->DescriptorCount());
  });

  {
    WebCrowd crowd(a->Namespace(), kSlow, kIdle);
    ASSERT_TRUE(waitUntil([&] { return crowd.IdleOpened() || crowd.Failed(); }, 30s));
    ASSERT_FALSE(crowd.Failed()) << "the crowd cannot enter A's namespace";
    EXPECT_EQ(crowd.IdleConnected(), kIdle) << "every idle connection came through the listener's backlog";
    EXPECT_TRUE(waitUntil([&] { return crowd.SlowEverConnected() == kSlow; }, 10s))
        << crowd.SlowEverConnected() << " slow clients got a connection";

    for (int ask = 0; ask < 3; ++ask) {
      const std::string reply = StatusPageWithinASecond(a->Namespace());
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 200") && reply.find("</html>") != std::string::npos)
          << "the status page, asked for the " << ask + 1 << ". time: " << reply.substr(0, 300);
    }
    Call();
    if (HasFatalFailure()) return;
    watch.request_stop();
    watch.join();
    EXPECT_LT(mostDescriptors + h323::kMediaDescriptorReserve, limit)
        << "A had " << mostDescriptors << " descriptors open at most";
    std::printf("A's descriptors: %zu at most of %zu\n", mostDescriptors.load(), limit);

    ASSERT_TRUE(waitUntil([&] { return crowd.SlowConnected() > 0; }, 10s)) << "no slow client is connected";
    const auto status = a->Stop();
    ASSERT_TRUE(status.has_value()) << "A did not stop on SIGTERM:\n" << a->OutputTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << a->OutputTail();
    EXPECT_NE(a->Output().find("Corvane stopped"), std::string::npos) << a->OutputTail();
  }
}

// A's operator starts a call generator on B's address in the sound channels dialog: its call rings on B,
// and once the call time is over the generator releases it on both terminals.
TEST_F(TwoTerminalsTest, AGeneratedTestCallRingsOnTheOtherTerminalAndClears) {
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_EQ(a->Command(fmt::format("generator 2 4 3600 {}", b->Address())), "ok");
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, true})) << "A's button shows the generated call going out";
  ASSERT_TRUE(ShowsSoon(*b, buttonOfA, {4, 4, false})) << "the generated call rings on B";
  EXPECT_TRUE(WritesSoon(*a, fmt::format("Вызов номер:1\tАдрес:{}", b->Address())));
  EXPECT_TRUE(ShowsSoon(*b, buttonOfA, {10, 1, false}))
      << "the generator releases the call after its call time: B marks it as a call nobody answered";
  EXPECT_TRUE(ShowsSoon(*a, buttonOfB, {3, 1, false}));
  EXPECT_EQ(a->Command("generator 2 off"), "ok");
}

}  // namespace
}  // namespace systemtest
