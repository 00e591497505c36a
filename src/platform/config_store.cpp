#include "platform/config_store.h"

#include "platform/atomic_file.h"
#include "platform/ini_text.h"
#include "platform/trace.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unordered_map>

namespace platform {

namespace {
std::pair<std::string, std::string>* findEntry(ini::Section& s, std::string_view key);
}

struct ConfigStore::Data {
  std::vector<ini::Section> sections;
  bool dirty = false;

  ini::Section* findSection(std::string_view name) {
    const std::string folded = ini::fold(name);
    for (auto& s : sections)
      if (ini::fold(s.name) == folded) return &s;
    return nullptr;
  }

  ini::Section& section(std::string_view name) {
    if (ini::Section* s = findSection(name)) return *s;
    sections.push_back({std::string(name), {}});
    return sections.back();
  }

};

namespace {

std::pair<std::string, std::string>* findEntry(ini::Section& s, std::string_view key) {
  const std::string folded = ini::fold(key);
  for (auto& e : s.entries)
    if (ini::fold(e.first) == folded) return &e;
  return nullptr;
}

std::vector<ini::Section> readFile(const std::filesystem::path& file, bool& ok) {
  ok = true;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (!in && !in.eof()) {
    ok = false;
    CTRACE(2, "Configuration: cannot read {}", file.string());
    return {};
  }
  int bad = 0;
  auto sections = ini::parse(buffer.str(), &bad);
  if (bad > 0) CTRACE(2, "Configuration: {} unreadable line(s) skipped in {}", bad, file.string());
  return sections;
}

// Sections with the same folded name are merged, and so are keys, so a hand-edited file cannot make a
// key ambiguous.
void mergeDuplicates(std::vector<ini::Section>& sections) {
  std::vector<ini::Section> merged;
  std::unordered_map<std::string, size_t> index;
  for (auto& s : sections) {
    auto [it, added] = index.try_emplace(ini::fold(s.name), merged.size());
    if (added) merged.push_back({s.name, {}});
    ini::Section& target = merged[it->second];
    for (auto& e : s.entries) {
      if (auto* existing = findEntry(target, e.first))
        existing->second = std::move(e.second);
      else
        target.entries.push_back(std::move(e));
    }
  }
  sections = std::move(merged);
}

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
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1) return false;
    out = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    return true;
  }
  // Hex values may carry a full 32-bit pattern (registry DWORDs); keep it as its signed value.
  if (base == 16 && sizeof(T) == 4 && magnitude <= 0xFFFFFFFFull) {
    out = static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)));
    return true;
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(magnitude);
  return true;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

ConfigStore::ConfigStore(std::filesystem::path file) : m_file(std::move(file)), m_data(std::make_unique<Data>()) {
  reload();
}

ConfigStore::ConfigStore() : m_data(std::make_unique<Data>()) {}

ConfigStore::~ConfigStore() = default;

bool ConfigStore::reload() {
  if (m_file.empty()) return true;
  bool ok = false;
  auto sections = readFile(m_file, ok);
  mergeDuplicates(sections);
  std::lock_guard lock(m_mutex);
  if (!ok) return false;
  m_data->sections = std::move(sections);
  m_data->dirty = false;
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
  return m_data->findSection(section) != nullptr;
}

std::vector<std::string> ConfigStore::keys(std::string_view section) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  if (const ini::Section* s = m_data->findSection(section))
    for (const auto& e : s->entries) names.push_back(e.first);
  return names;
}

bool ConfigStore::hasKey(std::string_view section, std::string_view key) const { return find(section, key).has_value(); }

std::optional<std::string> ConfigStore::find(std::string_view section, std::string_view key) const {
  std::lock_guard lock(m_mutex);
  ini::Section* s = m_data->findSection(section);
  if (!s) return std::nullopt;
  const auto* e = findEntry(*s, key);
  if (!e) return std::nullopt;
  return e->second;
}

std::string ConfigStore::getString(std::string_view section, std::string_view key, std::string_view def) const {
  auto value = find(section, key);
  return value ? *value : std::string(def);
}

std::int64_t ConfigStore::getInt64(std::string_view section, std::string_view key, std::int64_t def) const {
  auto value = find(section, key);
  std::int64_t out = def;
  if (value && !parseWhole(*value, out)) return def;
  return out;
}

int ConfigStore::getInteger(std::string_view section, std::string_view key, int def) const {
  auto value = find(section, key);
  int out = def;
  if (value && !parseWhole(*value, out)) return def;
  return out;
}

bool ConfigStore::getBoolean(std::string_view section, std::string_view key, bool def) const {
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
  auto value = find(section, key);
  if (!value) return def;
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double out = def;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return def;
  return out;
}

void ConfigStore::setString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard lock(m_mutex);
  ini::Section& s = m_data->section(section);
  if (auto* e = findEntry(s, key)) {
    if (e->second == value) return;
    e->second = std::string(value);
  } else {
    s.entries.emplace_back(std::string(key), std::string(value));
  }
  m_data->dirty = true;
}

void ConfigStore::setInt64(std::string_view section, std::string_view key, std::int64_t value) {
  setString(section, key, fmt::format("{}", value));
}

void ConfigStore::setInteger(std::string_view section, std::string_view key, int value) {
  setString(section, key, fmt::format("{}", value));
}

void ConfigStore::setBoolean(std::string_view section, std::string_view key, bool value) {
  setString(section, key, value ? "True" : "False");
}

void ConfigStore::setReal(std::string_view section, std::string_view key, double value) {
  setString(section, key, fmt::format("{}", value));
}

void ConfigStore::deleteKey(std::string_view section, std::string_view key) {
  std::lock_guard lock(m_mutex);
  ini::Section* s = m_data->findSection(section);
  if (!s) return;
  const std::string folded = ini::fold(key);
  const auto before = s->entries.size();
  std::erase_if(s->entries, [&](const auto& e) { return ini::fold(e.first) == folded; });
  if (s->entries.size() != before) m_data->dirty = true;
}

void ConfigStore::deleteSection(std::string_view section) {
  std::lock_guard lock(m_mutex);
  const std::string folded = ini::fold(section);
  const auto before = m_data->sections.size();
  std::erase_if(m_data->sections, [&](const auto& s) { return ini::fold(s.name) == folded; });
  if (m_data->sections.size() != before) m_data->dirty = true;
}

bool ConfigStore::isDirty() const {
  std::lock_guard lock(m_mutex);
  return m_data->dirty;
}

bool ConfigStore::flush() {
  std::lock_guard lock(m_mutex);
  if (!m_data->dirty) return true;
  if (m_file.empty()) {
    m_data->dirty = false;
    return true;
  }
  std::error_code ec;
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), ec);
  std::string error;
  if (!writeFileAtomically(m_file, ini::write(m_data->sections), error)) {
    CTRACE(2, "Configuration: flush failed, the previous file is kept: {}", error);
    return false;
  }
  m_data->dirty = false;
  return true;
}

std::filesystem::path homeDirectory() {
  if (const char* home = std::getenv("CORVANE_HOME"); home && *home) return home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "corvane";
  const char* user = std::getenv("HOME");
  return std::filesystem::path(user && *user ? user : ".") / ".config" / "corvane";
}

namespace {

std::atomic<ConfigStore*> g_settingsOverride{nullptr};
std::atomic<ConfigStore*> g_statisticsOverride{nullptr};

ConfigStore& openInHome(const char* name) {
  const auto dir = homeDirectory();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) CTRACE(2, "Configuration: cannot create {}: {}", dir.string(), ec.message());
  ::chmod(dir.c_str(), 0700);
  // Deliberately never destroyed: threads may still read settings while the process exits.
  return *new ConfigStore(dir / name);
}

}  // namespace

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

void setSettingsStore(ConfigStore* store) { g_settingsOverride.store(store); }
void setStatisticsStore(ConfigStore* store) { g_statisticsOverride.store(store); }

}  // namespace platform
