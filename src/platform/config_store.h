// platform/config_store.h - Named sections of typed keys kept in a UTF-8 INI file.
//
// Section and key names are matched case-insensitively and written as first given; keys keep their file
// order. Every read takes its default at the call. Changes stay in memory until flush(), which writes a
// temporary file, syncs it and renames it over the old one, so a crash leaves the old or the new file.
// All members are thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The type with which a key is read or written.
enum class ValueKind { String, Integer, Boolean, Real };
enum class KeyAccess { Read, Write };

/// Told of every typed read and write of a store; tests use it to check that each key is read with the
/// type it is written with. Called on the reading or writing thread, outside the store's lock.
class KeyAccessObserver {
public:
  virtual ~KeyAccessObserver() = default;
  virtual void OnKeyAccess(std::string_view section, std::string_view key, ValueKind kind, KeyAccess access) = 0;
};

class ConfigStore {
public:
  /// A store backed by `file`; the file is read when it exists (a missing file is an empty store). A file
  /// that exists but cannot be read leaves an empty store that never flushes over it (see flush()).
  explicit ConfigStore(std::filesystem::path file);
  /// A store kept only in memory (flush() succeeds and writes nothing); for tests and defaults.
  ConfigStore();
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  const std::filesystem::path& file() const { return m_file; }

  /// Re-reads the file, dropping unsaved changes. False (and a trace line) when it cannot be read; the
  /// store then keeps its contents and refuses to flush until a later reload succeeds.
  bool reload();

  std::vector<std::string> sections() const;
  bool hasSection(std::string_view section) const;
  std::vector<std::string> keys(std::string_view section) const;   // in file order
  bool hasKey(std::string_view section, std::string_view key) const;

  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  /// Decimal or 0x-hex; a value that is not a whole number reads as the default.
  std::int64_t getInt64(std::string_view section, std::string_view key, std::int64_t def = 0) const;
  int getInteger(std::string_view section, std::string_view key, int def = 0) const;
  /// "1"/"true"/"yes"/"on" (or any non-zero number) are true; "0"/"false"/"no"/"off" false; else default.
  bool getBoolean(std::string_view section, std::string_view key, bool def = false) const;
  double getReal(std::string_view section, std::string_view key, double def = 0.0) const;

  void setString(std::string_view section, std::string_view key, std::string_view value);
  void setInt64(std::string_view section, std::string_view key, std::int64_t value);
  void setInteger(std::string_view section, std::string_view key, int value);
  void setBoolean(std::string_view section, std::string_view key, bool value);
  void setReal(std::string_view section, std::string_view key, double value);
  /// Writes a value that changes all the time (an up time, a clock) without asking for a flush, so that it
  /// never holds back the writing of other changes; it reaches the file with the next flush.
  void setInt64Quietly(std::string_view section, std::string_view key, std::int64_t value);

  void deleteKey(std::string_view section, std::string_view key);
  void deleteSection(std::string_view section);
  /// Makes `entries` (distinct keys, in this order) the whole contents of the section in one step, so a
  /// reader on another thread never sees it half written. No change is recorded when it already holds them.
  void replaceSection(std::string_view section, std::vector<std::pair<std::string, std::string>> entries);

  bool isDirty() const;
  /// Writes the store when it changed since the last flush. False (and a trace line) when the write
  /// failed or the file could not be read; the old file is then left as it was and the changes stay
  /// pending. A change made while the write runs stays pending for the next flush.
  bool flush();
  /// Runs on the flushing thread after the contents were copied and before they are written, outside
  /// the store's lock; tests use it to act in the middle of a flush.
  void setWriteHook(std::function<void()> hook);
  /// Installs the observer of typed reads and writes (nullptr: none); it must outlive its installation.
  void setKeyAccessObserver(KeyAccessObserver* observer) { m_observer.store(observer); }

private:
  struct Data;
  /// Sets the text of a key; false when it already held it.
  bool storeText(std::string_view section, std::string_view key, std::string_view value);
  void observe(std::string_view section, std::string_view key, ValueKind kind, KeyAccess access) const {
    if (KeyAccessObserver* observer = m_observer.load()) observer->OnKeyAccess(section, key, kind, access);
  }

  std::filesystem::path m_file;
  mutable std::mutex m_mutex;  // the contents
  std::mutex m_flushMutex;     // one flush at a time; guards the write hook
  std::function<void()> m_writeHook;
  std::unique_ptr<Data> m_data;
  std::atomic<KeyAccessObserver*> m_observer{nullptr};
};

/// A view of one section, in the way the terminal's code reads settings: `Config cfg(store, "Parameters")`.
class Config {
public:
  Config(ConfigStore& store, std::string section) : m_store(&store), m_section(std::move(section)) {}

  const std::string& section() const { return m_section; }
  ConfigStore& store() const { return *m_store; }

  std::vector<std::string> keys() const { return m_store->keys(m_section); }
  bool hasKey(std::string_view key) const { return m_store->hasKey(m_section, key); }
  std::string getString(std::string_view key, std::string_view def = {}) const { return m_store->getString(m_section, key, def); }
  int getInteger(std::string_view key, int def = 0) const { return m_store->getInteger(m_section, key, def); }
  std::int64_t getInt64(std::string_view key, std::int64_t def = 0) const { return m_store->getInt64(m_section, key, def); }
  bool getBoolean(std::string_view key, bool def = false) const { return m_store->getBoolean(m_section, key, def); }
  double getReal(std::string_view key, double def = 0.0) const { return m_store->getReal(m_section, key, def); }
  void setString(std::string_view key, std::string_view v) { m_store->setString(m_section, key, v); }
  void setInteger(std::string_view key, int v) { m_store->setInteger(m_section, key, v); }
  void setInt64(std::string_view key, std::int64_t v) { m_store->setInt64(m_section, key, v); }
  void setBoolean(std::string_view key, bool v) { m_store->setBoolean(m_section, key, v); }
  void setReal(std::string_view key, double v) { m_store->setReal(m_section, key, v); }
  void deleteKey(std::string_view key) { m_store->deleteKey(m_section, key); }
  void deleteSection() { m_store->deleteSection(m_section); }

private:
  ConfigStore* m_store;
  std::string m_section;
};

/// Called after every change of any store, outside the store's lock, so that the change can be scheduled
/// for writing (the terminal's registry flush thread installs its request here); nullptr for none.
void setConfigChangeListener(void (*listener)());

/// The terminal's home directory: $CORVANE_HOME, else $XDG_CONFIG_HOME/corvane, else ~/.config/corvane.
std::filesystem::path homeDirectory();

/// The process's settings store ("corvane.ini") and statistics store ("statistics.ini") in the home
/// directory, opened on first use; opening removes the temporary files of flushes cut short by a crash. Tests replace them with setSettingsStore/setStatisticsStore (pass
/// nullptr to go back to the files).
ConfigStore& settingsStore();
ConfigStore& statisticsStore();
void setSettingsStore(ConfigStore* store);
void setStatisticsStore(ConfigStore* store);

}  // namespace platform
