#include "platform/config_store.h"

#include "platform/atomic_file.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ConfigStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-store-XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir / "corvane.ini";
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a store in a child process once `restrict` took away what its flush needs; true when the child's
  // flush reported failure and kept the change pending.
  bool childFlushFailsAndKeepsTheChange(const std::function<void()>& restrict) const {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      restrict();
      platform::ConfigStore store(file);
      store.setString("Parameters", "New", std::string(4096, 'x'));
      const bool flushed = store.flush();
      ::_exit(!flushed && store.isDirty() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  fs::path dir;
  fs::path file;
};

// Every kind of text, including ones that cannot stand bare in an INI line, survives a flush and reload.
TEST_F(ConfigStoreTest, RoundTripKeepsValuesAndKeyOrder) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Zeta", "plain"},
      {"Alpha", "  padded  "},
      {"Path", R"(C:\Corvane\logs\)"},
      {"Multi", "line one\nline two\r\tend"},
      {"a=b", "value=with=equals"},
      {"[Bracket", "\"quoted\""},
      {"Громкость", "Тест ёЁ"},
      {"Empty", ""},
  };
  {
    platform::ConfigStore store(file);
    for (const auto& [k, v] : entries) store.setString("RadiostationsControl\\101", k, v);
    store.setInteger("Parameters", "Count", -42);
    store.setReal("Parameters", "Gain", 0.125);
    store.setBoolean("Parameters", "Flag", true);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.isDirty());
  }
  platform::ConfigStore again(file);
  std::vector<std::string> expectedKeys;
  for (const auto& [k, v] : entries) {
    expectedKeys.push_back(k);
    EXPECT_EQ(again.getString("RadiostationsControl\\101", k, "missing"), v) << k;
  }
  EXPECT_EQ(again.keys("RadiostationsControl\\101"), expectedKeys);
  EXPECT_EQ(again.getInteger("Parameters", "Count"), -42);
  EXPECT_DOUBLE_EQ(again.getReal("Parameters", "Gain"), 0.125);
  EXPECT_TRUE(again.getBoolean("Parameters", "Flag"));
  EXPECT_EQ(again.sections(), (std::vector<std::string>{"RadiostationsControl\\101", "Parameters"}));
}

// Names match regardless of case (Latin and Cyrillic) and keep the spelling they were first written with.
TEST_F(ConfigStoreTest, NamesAreCaseInsensitive) {
  platform::ConfigStore store;
  store.setString("EndPointParameters", "PcmPacketLen", "64");
  store.setString("ENDPOINTPARAMETERS", "pcmpacketlen", "80");
  store.setString("Звуки", "Сигнал", "1");
  EXPECT_EQ(store.getInteger("endpointparameters", "PCMPACKETLEN", 0), 80);
  EXPECT_EQ(store.keys("EndPointParameters"), std::vector<std::string>{"PcmPacketLen"});
  EXPECT_EQ(store.getString("ЗВУКИ", "сигнал"), "1");
  EXPECT_EQ(store.sections(), (std::vector<std::string>{"EndPointParameters", "Звуки"}));
  store.setString("EndPointParameters", "Later", "1");
  store.deleteKey("endpointPARAMETERS", "PCMPacketLen");
  EXPECT_FALSE(store.hasKey("EndPointParameters", "PcmPacketLen"));
  store.setString("endpointparameters", "LATER", "2");  // the key after a deleted one is still found
  EXPECT_EQ(store.keys("EndPointParameters"), std::vector<std::string>{"Later"});
  EXPECT_EQ(store.getString("EndPointParameters", "later"), "2");
  store.deleteSection("endpointparameters");
  EXPECT_FALSE(store.hasSection("EndPointParameters"));
  EXPECT_EQ(store.getString("звуки", "СИГНАЛ"), "1");  // the section after a deleted one is still found
  store.deleteSection("звуки");
  EXPECT_FALSE(store.hasSection("Звуки"));
}

TEST_F(ConfigStoreTest, TypedReadsFallBackToTheDefault) {
  struct Case { const char* value; int asInt; bool asBool; double asReal; };
  const Case cases[] = {
      {"12", 12, true, 12.0},       {"-7", -7, true, -7.0},      {"0x10", 16, true, 7.5},
      {"0xFFFFFFFF", -1, true, 7.5}, {"True", 99, true, 7.5},    {"false", 99, false, 7.5},
      {"0", 0, false, 0.0},          {"12abc", 99, true, 7.5},   {"", 99, true, 7.5},
      {"2.5", 99, true, 2.5},        {"99999999999", 99, true, 99999999999.0},
  };
  platform::ConfigStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    store.setString("S", "K", c.value);
    EXPECT_EQ(store.getInteger("S", "K", 99), c.asInt);
    EXPECT_EQ(store.getBoolean("S", "K", true), c.asBool);
    EXPECT_DOUBLE_EQ(store.getReal("S", "K", 7.5), c.asReal);
  }
  EXPECT_EQ(store.getString("S", "Missing", "def"), "def");
  EXPECT_EQ(store.getInt64("S", "Missing", -5), -5);
}

// A write that fails part-way (file size limit) reports failure, leaves the old file and keeps the change.
TEST_F(ConfigStoreTest, FailedFlushKeepsOldFile) {
  {
    platform::ConfigStore store(file);
    store.setString("Parameters", "Old", "1");
    ASSERT_TRUE(store.flush());
  }
  const std::string before = readAll(file);
  EXPECT_TRUE(childFlushFailsAndKeepsTheChange([] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }));
  EXPECT_EQ(readAll(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "temporary file left";
}

// A process killed while it flushes leaves either the old or the new file, never a torn one, and the
// clean-up at the next start removes the temporary file the cut flush left. The child reports the start of each
// flush through a pipe after its first flush completed, so every round kills in the middle of a flush and
// checks a file.
TEST_F(ConfigStoreTest, KilledDuringFlushLeavesOldOrNewFile) {
  auto fill = [](platform::ConfigStore& store, char mark) {
    for (int i = 0; i < 2000; ++i) store.setString("Big", "Key" + std::to_string(i), std::string(64, mark));
  };
  std::mt19937 random(12345);
  constexpr int kRounds = 20;
  int checked = 0;
  for (int round = 0; round < kRounds; ++round) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      platform::ConfigStore store(file);
      fill(store, 'a');
      store.flush();
      store.setWriteHook([fd = pipeFds[1]] { (void)!::write(fd, "w", 1); });
      for (char mark = 'b';; mark = mark == 'a' ? 'b' : 'a') {
        fill(store, mark);
        store.flush();
      }
    }
    ::close(pipeFds[1]);
    char started = 0;
    ASSERT_EQ(::read(pipeFds[0], &started, 1), 1) << "round " << round;
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ASSERT_TRUE(fs::exists(file)) << "round " << round;
    platform::removeStaleTemporaryFiles(file);
    ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "round " << round;
    platform::ConfigStore store(file);
    const auto keys = store.keys("Big");
    ASSERT_EQ(keys.size(), 2000u) << "round " << round;
    const std::string first = store.getString("Big", "Key0");
    ASSERT_EQ(first.size(), 64u);
    for (const auto& k : keys) ASSERT_EQ(store.getString("Big", k), first) << "round " << round;
    ++checked;
  }
  EXPECT_EQ(checked, kRounds);
}

// Reads and writes go on while a flush writes the file; a change made meanwhile stays pending and
// reaches the file with the next flush.
TEST_F(ConfigStoreTest, FlushWritesOutsideTheStoreLock) {
  platform::ConfigStore store(file);
  store.setString("Parameters", "Value", "old");
  std::atomic<bool> changed{false};
  bool changedDuringWrite = false;
  std::thread other;
  store.setWriteHook([&] {
    other = std::thread([&] {
      EXPECT_EQ(store.getString("Parameters", "Value"), "old");
      store.setString("Parameters", "Value", "new");
      changed = true;
    });
    changedDuringWrite = testsupport::waitUntil([&] { return changed.load(); }, std::chrono::seconds(20));
  });
  ASSERT_TRUE(store.flush());
  other.join();
  ASSERT_TRUE(changedDuringWrite) << "the store stayed locked during the write";
  EXPECT_EQ(platform::ConfigStore(file).getString("Parameters", "Value"), "old");
  EXPECT_TRUE(store.isDirty());
  store.setWriteHook({});
  ASSERT_TRUE(store.flush());
  EXPECT_FALSE(store.isDirty());
  EXPECT_EQ(platform::ConfigStore(file).getString("Parameters", "Value"), "new");
}

// A file saved with a UTF-8 byte-order mark keeps its first section, also through the next flush.
TEST_F(ConfigStoreTest, ByteOrderMarkKeepsTheFirstSection) {
  {
    std::ofstream out(file, std::ios::binary);
    out << "\xEF\xBB\xBF[Parameters]\nFirst=1\n[Second]\nKey=2\n";
  }
  {
    platform::ConfigStore store(file);
    EXPECT_EQ(store.sections(), (std::vector<std::string>{"Parameters", "Second"}));
    EXPECT_EQ(store.getInteger("Parameters", "First"), 1);
    store.setInteger("Second", "Key", 3);
    ASSERT_TRUE(store.flush());
  }
  platform::ConfigStore again(file);
  EXPECT_EQ(again.getInteger("Parameters", "First"), 1);
  EXPECT_EQ(again.getInteger("Second", "Key"), 3);
}

// A file that exists but cannot be read is never replaced by the empty store that reading it left. The
// store runs in a child without the right to read the file (as an unprivileged user when run as root).
TEST_F(ConfigStoreTest, UnreadableFileIsNotFlushedOver) {
  {
    std::ofstream out(file, std::ios::binary);
    out << "[Parameters]\nPrecious=1\n";
  }
  const std::string before = readAll(file);
  ::chmod(file.c_str(), 0);
  ::chmod(dir.c_str(), 0777);
  EXPECT_TRUE(childFlushFailsAndKeepsTheChange([] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
  }));
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(readAll(file), before);
}

// Every change of a store, and only a change, reaches the change listener.
TEST_F(ConfigStoreTest, ChangesReachTheChangeListener) {
  static int changes = 0;
  changes = 0;
  platform::setConfigChangeListener([] { ++changes; });
  platform::ConfigStore store;
  store.setString("Parameters", "Key", "1");
  store.setString("PARAMETERS", "key", "1");
  EXPECT_EQ(changes, 1);
  store.setInteger("Parameters", "Key", 2);
  store.deleteKey("Parameters", "Missing");
  store.deleteKey("Parameters", "Key");
  EXPECT_EQ(changes, 3);
  store.deleteSection("Missing");
  store.deleteSection("Parameters");
  EXPECT_EQ(changes, 4);
  store.setInt64Quietly("RunTime", "TerminalUpTime", 5);
  EXPECT_EQ(changes, 4) << "a value rewritten every second asks for no flush";
  EXPECT_TRUE(store.isDirty());
  platform::setConfigChangeListener(nullptr);
  store.setString("Parameters", "Key", "3");
  EXPECT_EQ(changes, 4);
}

// The clean-up at the start removes the temporary files of the store's own name pattern; other files
// beside it stay.
TEST_F(ConfigStoreTest, TheStartRemovesOnlyTheStoresStaleTemporaryFiles) {
  for (const char* name : {".corvane.ini.a1B2c3", ".corvane.ini.zzzzzz", ".statistics.ini.a1B2c3", ".corvane.ini.toolong1",
                           "corvane.ini.a1B2c3"})
    std::ofstream(dir / name) << "[Partial]\nKey=";
  platform::removeStaleTemporaryFiles(file);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".corvane.ini.toolong1", ".statistics.ini.a1B2c3", "corvane.ini.a1B2c3"}));
}

// A replaced section is never seen half written by another thread, loses the keys it no longer holds, and
// counts as a change only when its contents differ.
TEST_F(ConfigStoreTest, ReplaceSectionIsOneStep) {
  platform::ConfigStore store;
  store.setString("List", "Stale", "1");
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i)
      store.replaceSection("List", {{"Amount", std::to_string(i % 2)}, {"Entry", std::to_string(i % 2)}});
    done = true;
  });
  const std::vector<std::string> whole{"Amount", "Entry"};
  bool torn = false;
  while (!done) {
    const auto keys = store.keys("List");
    torn = torn || (keys != whole && keys != std::vector<std::string>{"Stale"});
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(store.keys("List"), whole);

  ASSERT_TRUE(store.flush());
  store.replaceSection("List", {{"Amount", "1"}, {"Entry", "1"}});
  EXPECT_FALSE(store.isDirty());
  store.replaceSection("List", {{"Amount", "0"}});
  EXPECT_TRUE(store.isDirty());
  EXPECT_FALSE(store.hasKey("List", "Entry"));
}

TEST(ConfigHome, FollowsEnvironment) {
  ::setenv("CORVANE_HOME", "/tmp/corvane-home-test", 1);
  EXPECT_EQ(platform::homeDirectory(), fs::path("/tmp/corvane-home-test"));
  ::unsetenv("CORVANE_HOME");
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(platform::homeDirectory(), fs::path("/tmp/xdg/corvane"));
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
