/*
 * Keeps sections of text key/value pairs in memory, loaded from an INI file and written back by
 * flush. Lookups and changes go through folded-name indexes under one data mutex. Typed getters
 * parse the stored text and fall back to the caller's default; typed setters format their value
 * and end in storeText. A change marks the store dirty and, except through the quiet setter, calls
 * the change listener once the data mutex is released. Two process-wide stores are opened on first
 * use unless an override is set.
 */
#include "platform/config_store.h"

#include "platform/atomic_file.h"
#include "platform/ini_text.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {

namespace {

// Sections with the same folded name are merged, and so are keys, so a hand-edited file cannot make a
// key ambiguous.
void mergeDuplicates(std::vector<ini::Section>& sections) {
  // The first spelling and position win, but the last value does: a section listed twice, with a=1
  // and later a=2, ends as one section holding a=2 where a=1 stood.
  std::vector<ini::Section> merged;
  std::unordered_map<std::string, size_t> sectionIndex;
  std::vector<std::unordered_map<std::string, size_t>> keyIndex;
  for (auto& s : sections) {
    auto [it, added] = sectionIndex.try_emplace(ini::fold(s.name), merged.size());
    if (added) {
      merged.push_back({s.name, {}});
      keyIndex.emplace_back();
    }
    ini::Section& target = merged[it->second];
    auto& keys = keyIndex[it->second];
    for (auto& e : s.entries) {
      auto [key, isNew] = keys.try_emplace(ini::fold(e.first), target.entries.size());
      if (isNew)
        target.entries.push_back(std::move(e));
      else
        target.entries[key->second].second = std::move(e.second);
    }
  }
  sections = std::move(merged);
}

}  // namespace

// Sections and keys keep their file order in `sections`; the indexes map folded names to positions so
// that a lookup folds only the name asked for.
struct ConfigStore::Data {
  // Both indexes hold positions into this vector, so code that adds, erases or replaces entries
  // must bring them up to date under the same lock.
  std::vector<ini::Section> sections;
  std::unordered_map<std::string, size_t> sectionIndex;
  std::vector<std::unordered_map<std::string, size_t>> keyIndex;  // parallel to `sections`
  bool dirty = false;
  std::uint64_t changes = 0;  // counts every change, so a flush can tell whether one came during its write
  bool readFailed = false;    // the file exists but could not be read: never flushed over

  // Merging comes before indexing because an index can hold only one position per folded name. The
  // dirty flag and the change counter are left to the caller.
  void assign(std::vector<ini::Section> parsed) {
    mergeDuplicates(parsed);
    sections = std::move(parsed);
    reindex();
  }

  // Rebuilds everything, which is needed when section positions shift: after section 1 of four is
  // erased, the former 2 and 3 become 1 and 2.
  void reindex() {
    sectionIndex.clear();
    keyIndex.assign(sections.size(), {});
    for (size_t i = 0; i < sections.size(); ++i) {
      sectionIndex.emplace(ini::fold(sections[i].name), i);
      reindexKeys(i);
    }
  }

  // Enough when only one section's entries moved; the positions of the sections themselves must
  // still be right.
  void reindexKeys(size_t i) {
    keyIndex[i].clear();
    for (size_t k = 0; k < sections[i].entries.size(); ++k) keyIndex[i].emplace(ini::fold(sections[i].entries[k].first), k);
  }

  std::optional<size_t> findSection(std::string_view name) const {
    auto it = sectionIndex.find(ini::fold(name));
    if (it == sectionIndex.end()) return std::nullopt;
    return it->second;
  }

  // Finds or creates. A new section is added to all three containers together to keep them
  // parallel, and the caller has to report the change through changed().
  size_t section(std::string_view name) {
    if (auto i = findSection(name)) return *i;
    sections.push_back({std::string(name), {}});
    keyIndex.emplace_back();
    sectionIndex.emplace(ini::fold(name), sections.size() - 1);
    return sections.size() - 1;
  }

  // The pointer refers into the entries, so it may be used only while the store's mutex is held
  // and before the next change.
  const std::string* findValue(std::string_view sectionName, std::string_view key) const {
    auto i = findSection(sectionName);
    if (!i) return nullptr;
    auto it = keyIndex[*i].find(ini::fold(key));
    return it == keyIndex[*i].end() ? nullptr : &sections[*i].entries[it->second].second;
  }

  void changed() {
    dirty = true;
    ++changes;
  }
};

namespace {

// One listener for the whole process, shared by all stores; a null pointer means none.
std::atomic<void (*)()> g_changeListener{nullptr};

// The pointer is loaded once, so a listener cleared by another thread between the test and the
// call cannot lead to a null call.
void notifyChanged() {
  if (auto listener = g_changeListener.load()) listener();
}

// Missing and Failed are kept apart because a missing file may be created by a flush, while an
// unreadable one must not be overwritten.
enum class ReadResult { Read, Missing, Failed };

ReadResult readFile(const std::filesystem::path& file, std::string& text) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    CTRACE(2, "Configuration: cannot read {}: {}", file.string(), std::strerror(errno));
    return ReadResult::Failed;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      CTRACE(2, "Configuration: cannot read {}: {}", file.string(), std::strerror(errno));
      ::close(fd);
      return ReadResult::Failed;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

// Accepts blanks around the number, one sign and a 0x prefix. The whole rest must be digits, so
// "12abc" and "+-5" fail. On failure `out` keeps its value, and nothing is clamped to the range.
template <typename T>
bool parseWhole(std::string_view text, T& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are required, so a bare "0x" is read as decimal and fails at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (negative) {
    // The negative range reaches one further than the positive: for a 32-bit int, 2147483648 is
    // accepted here and 2147483649 is refused.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1) return false;
    // Subtracting one before the negation avoids overflow at the minimum: 2147483648 becomes
    // -2147483647 - 1. For "-0" the unsigned wrap gives -(-1) - 1, which is 0.
    out = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    return true;
  }
  // Hex values may carry a full 32-bit pattern (registry DWORDs); keep it as its signed value.
  if (base == 16 && sizeof(T) == 4 && magnitude <= 0xFFFFFFFFull) {
    // "0xFFFFFFFF" thus reads as -1 through getInteger, while getInt64 skips this branch and
    // returns 4294967295.
    out = static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)));
    return true;
  }
  // Decimal text gets no such wrap: "4294967295" does not fit a 32-bit int and is refused.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(magnitude);
  return true;
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// through.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

// The result of reload is not passed on. After a failed read the store starts empty, and
// readFailed makes a later flush of changes return false.
ConfigStore::ConfigStore(std::filesystem::path file) : m_file(std::move(file)), m_data(std::make_unique<Data>()) {
  reload();
}

// Without a file the store lives in memory only: reload does nothing and flush merely clears the
// dirty flag.
ConfigStore::ConfigStore() : m_data(std::make_unique<Data>()) {}

ConfigStore::~ConfigStore() = default;

// Replaces the contents with the file's, dropping changes not yet flushed. A missing file counts
// as success and leaves the store empty; a failed read keeps what is in memory.
bool ConfigStore::reload() {
  if (m_file.empty()) return true;
  std::string text;
  const ReadResult result = readFile(m_file, text);
  std::vector<ini::Section> sections;
  if (result == ReadResult::Read) {
    int bad = 0;
    sections = ini::parse(text, &bad);
    if (bad > 0) CTRACE(2, "Configuration: {} unreadable line(s) skipped in {}", bad, m_file.string());
  }
  // Reading and parsing are done by now, so other threads wait only for the swap and the indexing.
  std::lock_guard lock(m_mutex);
  if (result == ReadResult::Failed) {
    m_data->readFailed = true;
    return false;
  }
  m_data->assign(std::move(sections));
  m_data->dirty = false;
  m_data->readFailed = false;
  return true;
}

std::vector<std::string> ConfigStore::sections() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  for (const auto& s : m_data->sections) names.push_back(s.name);
  return names;
}

bool ConfigStore::hasSection(std::string_view section) const {
  std::lock_guard lock(m_mutex);
  return m_data->findSection(section).has_value();
}

std::vector<std::string> ConfigStore::keys(std::string_view section) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  if (auto i = m_data->findSection(section))
    for (const auto& e : m_data->sections[*i].entries) names.push_back(e.first);
  return names;
}

bool ConfigStore::hasKey(std::string_view section, std::string_view key) const { return find(section, key).has_value(); }

// Returns a copy, since the stored string may change as soon as the lock is released.
std::optional<std::string> ConfigStore::find(std::string_view section, std::string_view key) const {
  std::lock_guard lock(m_mutex);
  if (const std::string* value = m_data->findValue(section, key)) return *value;
  return std::nullopt;
}

std::string ConfigStore::getString(std::string_view section, std::string_view key, std::string_view def) const {
  observe(section, key, ValueKind::String, KeyAccess::Read);
  auto value = find(section, key);
  return value ? *value : std::string(def);
}

// An absent key and text that is not a whole number in range both give `def`.
std::int64_t ConfigStore::getInt64(std::string_view section, std::string_view key, std::int64_t def) const {
  observe(section, key, ValueKind::Integer, KeyAccess::Read);
  auto value = find(section, key);
  std::int64_t out = def;
  if (value && !parseWhole(*value, out)) return def;
  return out;
}

int ConfigStore::getInteger(std::string_view section, std::string_view key, int def) const {
  observe(section, key, ValueKind::Integer, KeyAccess::Read);
  auto value = find(section, key);
  int out = def;
  if (value && !parseWhole(*value, out)) return def;
  return out;
}

// Words are compared without regard to ASCII case and without trimming. Other text is tried as a
// number, so "2" is true, "0x0" is false and "maybe" gives `def`.
bool ConfigStore::getBoolean(std::string_view section, std::string_view key, bool def) const {
  observe(section, key, ValueKind::Boolean, KeyAccess::Read);
  auto value = find(section, key);
  if (!value) return def;
  const std::string v = lowerAscii(*value);
  if (v == "true" || v == "yes" || v == "on" || v == "t" || v == "y") return true;
  if (v == "false" || v == "no" || v == "off" || v == "f" || v == "n") return false;
  std::int64_t number = 0;
  if (parseWhole(v, number)) return number != 0;
  return def;
}

double ConfigStore::getReal(std::string_view section, std::string_view key, double def) const {
  observe(section, key, ValueKind::Real, KeyAccess::Read);
  auto value = find(section, key);
  if (!value) return def;
  // from_chars accepts neither leading blanks nor a plus sign, so they are stripped first. It uses
  // a decimal point in every locale: "1,5" stops at the comma and gives `def`.
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double out = def;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return def;
  return out;
}

// storeText has released the data mutex when it returns, so the listener may read the store.
// Storing an equal value does not call it.
void ConfigStore::setString(std::string_view section, std::string_view key, std::string_view value) {
  observe(section, key, ValueKind::String, KeyAccess::Write);
  if (storeText(section, key, value)) notifyChanged();
}

void ConfigStore::setInt64(std::string_view section, std::string_view key, std::int64_t value) {
  observe(section, key, ValueKind::Integer, KeyAccess::Write);
  if (storeText(section, key, fmt::format("{}", value))) notifyChanged();
}

// setInt64 does the observing and notifying, so neither is repeated here.
void ConfigStore::setInteger(std::string_view section, std::string_view key, int value) {
  setInt64(section, key, value);
}

void ConfigStore::setBoolean(std::string_view section, std::string_view key, bool value) {
  observe(section, key, ValueKind::Boolean, KeyAccess::Write);
  if (storeText(section, key, value ? "True" : "False")) notifyChanged();
}

void ConfigStore::setReal(std::string_view section, std::string_view key, double value) {
  observe(section, key, ValueKind::Real, KeyAccess::Write);
  if (storeText(section, key, fmt::format("{}", value))) notifyChanged();
}

// Still marks the store dirty, so the value reaches the file with the next flush; only the
// listener call is left out.
void ConfigStore::setInt64Quietly(std::string_view section, std::string_view key, std::int64_t value) {
  observe(section, key, ValueKind::Integer, KeyAccess::Write);
  storeText(section, key, fmt::format("{}", value));
}

// Every typed setter ends here. Returns true only when the stored text changed, which tells the
// caller whether to notify.
bool ConfigStore::storeText(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard lock(m_mutex);
  Data& d = *m_data;
  const size_t i = d.section(section);
  auto& entries = d.sections[i].entries;
  // The size before the append is the position the new entry will get, so index and vector agree
  // after emplace_back.
  auto [it, added] = d.keyIndex[i].try_emplace(ini::fold(key), entries.size());
  if (added) {
    entries.emplace_back(std::string(key), std::string(value));
  } else {
    std::string& stored = entries[it->second].second;
    // An unchanged value leaves the dirty flag alone and so causes no disk write. Comparison is by
    // text: "1.0" and "1" differ.
    if (stored == value) return false;
    stored = std::string(value);
  }
  d.changed();
  return true;
}

// The inner block ends the lock before the listener runs. A missing section or key returns early,
// without marking a change or notifying.
void ConfigStore::deleteKey(std::string_view section, std::string_view key) {
  {
    std::lock_guard lock(m_mutex);
    Data& d = *m_data;
    const auto i = d.findSection(section);
    if (!i) return;
    auto it = d.keyIndex[*i].find(ini::fold(key));
    if (it == d.keyIndex[*i].end()) return;
    auto& entries = d.sections[*i].entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Entries behind the erased one moved up by one, so their indexed positions are stale until
    // this runs.
    d.reindexKeys(*i);
    d.changed();
  }
  notifyChanged();
}

void ConfigStore::deleteSection(std::string_view section) {
  {
    std::lock_guard lock(m_mutex);
    Data& d = *m_data;
    const auto i = d.findSection(section);
    if (!i) return;
    d.sections.erase(d.sections.begin() + static_cast<std::ptrdiff_t>(*i));
    // The sections behind the erased one have shifted, and keyIndex must lose its element too, so
    // both indexes are rebuilt.
    d.reindex();
    d.changed();
  }
  notifyChanged();
}

// Swaps all entries in one step under the lock, so no reader sees a half-filled section. Keys
// absent from `entries` are gone afterwards.
void ConfigStore::replaceSection(std::string_view section,
                                 std::vector<std::pair<std::string, std::string>> entries) {
  {
    std::lock_guard lock(m_mutex);
    Data& d = *m_data;
    const auto existing = d.findSection(section);
    // Equality includes order and spelling. An absent section is not treated as equal to an empty
    // list: it is created and counts as a change.
    if (existing && d.sections[*existing].entries == entries) return;
    const size_t i = existing ? *existing : d.section(section);
    d.sections[i].entries = std::move(entries);
    d.reindexKeys(i);
    d.changed();
  }
  notifyChanged();
}

bool ConfigStore::isDirty() const {
  std::lock_guard lock(m_mutex);
  return m_data->dirty;
}

// Takes the flush mutex, so the hook cannot be exchanged while a flush is using it.
void ConfigStore::setWriteHook(std::function<void()> hook) {
  std::lock_guard lock(m_flushMutex);
  m_writeHook = std::move(hook);
}

// The sections are copied under the store's lock and written outside it, so readers and writers never
// wait for the disk. Flushes are serialised, so an older copy can never be renamed over a newer one.
bool ConfigStore::flush() {
  std::lock_guard flushLock(m_flushMutex);
  std::vector<ini::Section> snapshot;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(m_mutex);
    if (!m_data->dirty) return true;
    if (m_file.empty()) {
      m_data->dirty = false;
      return true;
    }
    // Memory may lack what the unreadable file holds, so writing would lose it. The store stays
    // dirty until a reload succeeds.
    if (m_data->readFailed) {
      CTRACE(2, "Configuration: {} could not be read; it is kept and the changes are not written",
             m_file.string());
      return false;
    }
    snapshot = m_data->sections;
    // Remembered with the copy so that changes made after this moment can be recognised once the
    // write is done.
    changes = m_data->changes;
  }
  // Runs after the snapshot with the data mutex free: a change made during the hook is not in this
  // write and keeps the store dirty.
  if (m_writeHook) m_writeHook();
  std::error_code ec;
  // An error here is not checked on its own; without the directory, the write below fails and
  // reports it.
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), ec);
  std::string error;
  if (!writeFileAtomically(m_file, ini::write(snapshot), error)) {
    CTRACE(2, "Configuration: flush failed, the previous file is kept: {}", error);
    return false;
  }
  std::lock_guard lock(m_mutex);
  // If the counter went from 7 to 8 during the write, the file holds state 7, so dirty stays set
  // and the next flush writes the rest.
  if (m_data->changes == changes) m_data->dirty = false;
  return true;
}

// The first variable that is set and not empty decides, and only CORVANE_HOME is used as it
// stands, without a subdirectory. With none set, the path is relative to the working directory.
std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("CORVANE_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "corvane";
  const char* user = std::getenv("HOME");
  return std::filesystem::path(user && *user ? user : ".") / ".config" / "corvane";
}

namespace {

// Overrides are plain pointers that the stores do not own; the caller keeps the object alive for
// as long as it may be used.
std::atomic<ConfigStore*> g_settingsOverride{nullptr};
std::atomic<ConfigStore*> g_statisticsOverride{nullptr};

// Must run once per file, which the static references in the callers ensure: a second run could
// remove the temporary file of a flush in progress.
ConfigStore& openInHome(const char* name) {
  const auto dir = homeDirectory();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) CTRACE(2, "Configuration: cannot create {}: {}", dir.string(), ec.message());
  ::chmod(dir.c_str(), 0700);
  // The process that passed the start-up guard is the file's only writer: what a flush cut short by a
  // crash left beside it goes.
  removeStaleTemporaryFiles(dir / name);
  // Deliberately never destroyed: threads may still read settings while the process exits.
  return *new ConfigStore(dir / name);
}

}  // namespace

// The override is looked up on each call, so it can be set or cleared at any time. The real file
// is opened only by the first call that finds none, and the static initialisation lets just one
// thread do so.
ConfigStore& settingsStore() {
  if (ConfigStore* s = g_settingsOverride.load()) return *s;
  static ConfigStore& store = openInHome("corvane.ini");
  return store;
}

ConfigStore& statisticsStore() {
  if (ConfigStore* s = g_statisticsOverride.load()) return *s;
  static ConfigStore& store = openInHome("statistics.ini");
  return store;
}

// Replaces the previous listener; null turns notification off. It runs on the thread that made the
// change.
void setConfigChangeListener(void (*listener)()) { g_changeListener.store(listener); }

void setSettingsStore(ConfigStore* store) { g_settingsOverride.store(store); }
void setStatisticsStore(ConfigStore* store) { g_statisticsOverride.store(store); }

}  // namespace platform
