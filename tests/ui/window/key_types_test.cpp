// One type per key: every field of every configuration page is posted as the page shows it, the sound
// signals dialog is opened and closed, and the terminal runs its set-up and its once-a-second work on the
// result. Each key that a page or the dialog wrote must then have been read and written by the whole
// terminal with one type only, and each key of the first-start file must read as a value of the type its
// readers ask for.
#include "window_fixture.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/ini_text.h"
#include "support/free_port.h"
#include "support/wait_until.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/page_dialogs.h"
#include "web/config_page.h"
#include "web/service_process.h"

#include <climits>
#include <map>
#include <mutex>
#include <set>

namespace ui::testing {
namespace {

using platform::ValueKind;

const char* KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return "string";
    case ValueKind::Integer: return "integer";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Real: return "real";
  }
  return "?";
}

/// Every typed access of the store, by section and key (folded), with the kinds read and written.
class KeyTypeRecorder final : public platform::KeyAccessObserver {
public:
  struct Uses {
    std::string name;  // "section\key" as first met
    std::set<ValueKind> read, written;
  };

  void OnKeyAccess(std::string_view section, std::string_view key, ValueKind kind,
                   platform::KeyAccess access) override {
    std::lock_guard lock(m_mutex);
    Uses& uses = m_uses[platform::ini::fold(section) + "\\" + platform::ini::fold(key)];
    if (uses.name.empty()) uses.name = std::string(section) + "\\" + std::string(key);
    (access == platform::KeyAccess::Read ? uses.read : uses.written).insert(kind);
    if (access == platform::KeyAccess::Write && m_marking) m_marked.insert(platform::ini::fold(section) + "\\" + platform::ini::fold(key));
  }
  /// Marks the keys written from now on (by a page post or a dialog) as those to check.
  void MarkWrites(bool on) {
    std::lock_guard lock(m_mutex);
    m_marking = on;
  }
  std::set<std::string> Marked() const {
    std::lock_guard lock(m_mutex);
    return m_marked;
  }
  Uses Of(const std::string& section, const std::string& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_uses.find(platform::ini::fold(section) + "\\" + platform::ini::fold(key));
    return it == m_uses.end() ? Uses{} : it->second;
  }
  Uses Of(const std::string& folded) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_uses.find(folded);
    return it == m_uses.end() ? Uses{} : it->second;
  }

private:
  mutable std::mutex m_mutex;
  std::map<std::string, Uses> m_uses;
  std::set<std::string> m_marked;
  bool m_marking = false;
};

std::string Describe(const KeyTypeRecorder::Uses& uses) {
  std::string text = uses.name + ": written as";
  for (ValueKind kind : uses.written) text += std::string(" ") + KindName(kind);
  text += ", read as";
  for (ValueKind kind : uses.read) text += std::string(" ") + KindName(kind);
  return text;
}

/// Whether the text of `section`/`key` in `store` reads as a value of `kind` (each read tried with two
/// defaults: a text of that kind gives the same value for both).
bool ReadsAs(const platform::ConfigStore& store, const std::string& section, const std::string& key, ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return true;
    case ValueKind::Integer: return store.getInteger(section, key, INT_MIN) == store.getInteger(section, key, INT_MAX);
    case ValueKind::Boolean: return store.getBoolean(section, key, false) == store.getBoolean(section, key, true);
    case ValueKind::Real: return store.getReal(section, key, -1.5) == store.getReal(section, key, 1.5);
  }
  return false;
}

constexpr const char* kConfigurationPages[] = {"Parameters",      "EndPointParameters",      "RadiostationsControl",
                                               "GgsGatewayRoute", "SoundsParameters",        "SpeechDevicesParameters",
                                               "ChannelParameters", "TraceParameters"};

class KeyTypes : public WindowFixture {
protected:
  ~KeyTypes() override {
    window.reset();
    store.setKeyAccessObserver(nullptr);
    platform::setSettingsStore(nullptr);
  }

  /// The window with its endpoint (listening on a free loopback port), so that the endpoint's page has
  /// its fields and the endpoint reads its settings.
  void start() {
    MainWindowEnvironment env = environment();
    env.makeLinkThread = {};
    makeWindow(std::move(env));
    ASSERT_TRUE(window->OnInitDialog());
  }

  /// Posts every field of the page at `url` with the value the page shows for it.
  void postAsShown(const std::string& url) {
    const auto page = std::dynamic_pointer_cast<const web::CMyConfigPage>(window->Web().Process().space().Find(url));
    ASSERT_NE(page, nullptr) << url;
    const web::FieldContext context{store, page->section()};
    web::FieldValues values;
    for (const auto& field : page->fields()) field->LoadFromConfig(context, values);
    std::vector<std::pair<std::string, std::string>> entries(values.begin(), values.end());
    web::HttpRequest request;
    request.method = "POST";
    request.remoteAddress = "127.0.0.1";
    const web::HttpReply reply = page->Post(request, web::FormData(std::move(entries)));
    EXPECT_NE(reply.body.find("Новая конфигурация установлена"), std::string::npos) << url << "\n" << reply.body;
  }

  KeyTypeRecorder recorder;
};

TEST_F(KeyTypes, EveryKeyAPageADialogOrTheFirstStartFileWritesIsReadWithItsType) {
  const platform::ConfigStore firstStart{FIRST_START_INI};
  for (const std::string& section : firstStart.sections())
    for (const std::string& key : firstStart.keys(section))
      store.setString(section, key, *firstStart.find(section, key));
  store.setString("Terminal Listeners", "Interface Array Size", "1");
  store.setString("Terminal Listeners", "Interface 1", "ip$127.0.0.1:" + std::to_string(testsupport::freePort()));
  store.setString("Radiostations", "7", "");
  store.setString("RadiostationsControl\\7", "Control", "11*radio control");
  platform::setSettingsStore(&store);  // the station and intercom records read the process's settings
  store.setKeyAccessObserver(&recorder);

  start();
  if (HasFatalFailure()) return;
  recorder.MarkWrites(true);
  for (const char* url : kConfigurationPages) postAsShown(url);
  CSoundsOptionsDlg& sounds = *window->Dialogs().Sounds();
  sounds.Show(true);
  sounds.OnEnable();
  sounds.OnVolumeUp();
  sounds.OnClose();
  recorder.MarkWrites(false);

  // What the terminal does with the settings: a set-up of the web service and the pages, and the link
  // thread's once-a-second work, twice.
  window->DialogQueue().Post(foundation::WEB_SERVICE_INITIALISE);
  window->ProcessQueuedMessages();
  const std::string upTime = store.find("RunTime", "TerminalUpTime").value_or("0");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return std::stoi(store.find("RunTime", "TerminalUpTime").value_or("0")) >= std::stoi(upTime) + 2;
  }));

  const std::set<std::string> marked = recorder.Marked();
  EXPECT_TRUE(marked.contains(platform::ini::fold("EndPointParameters\\RemoteForwardingEnable")));
  EXPECT_TRUE(marked.contains(platform::ini::fold("SoundsParameters\\VolumeRingOutSoundFile")));
  for (const std::string& key : marked) {
    const KeyTypeRecorder::Uses uses = recorder.Of(key);
    std::set<ValueKind> kinds = uses.written;
    kinds.insert(uses.read.begin(), uses.read.end());
    EXPECT_EQ(kinds.size(), 1u) << Describe(uses);
  }
  for (const std::string& section : firstStart.sections())
    for (const std::string& key : firstStart.keys(section))
      for (ValueKind kind : recorder.Of(section, key).read)
        EXPECT_TRUE(ReadsAs(firstStart, section, key, kind))
            << section << "\\" << key << " = \"" << *firstStart.find(section, key) << "\" is read as " << KindName(kind);
}

}  // namespace
}  // namespace ui::testing
