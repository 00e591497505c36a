// The endpoint's settings loader: every key applied with its default, the odd keys, the codec table.
#include "foundation/globals.h"
#include "platform/text_encoding.h"
#include "terminal_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace calltest {
namespace {

using h323::H323Connection;

/// Keeps the audio block globals of the process as they were.
class PcmGlobalsGuard {
public:
  // Runs when the test ends, even after a failed ASSERT, so one test's packet length or count does
  // not reach the next.
  ~PcmGlobalsGuard() {
    foundation::SetPcmPacketLen(m_len);
    foundation::SetPcmPacketBufferCount(m_count);
  }

private:
  // Both values are captured when the guard is constructed, so it has to be declared before the
  // load that changes them.
  std::int32_t m_len = foundation::g_PcmPacketLen.load();
  std::int32_t m_count = foundation::g_PcmPacketBufferCount.load();
};

/// Records the page's fields by key, in order.
class RecordingSink final : public call::PageFieldSink {
public:
  void AddTextField(const std::string& key, const std::string&, int, const std::string& initial) override {
    add(key, initial);
  }
  // Records an empty value, so a test can check that the password field is on the page and where,
  // but not what it holds. The password itself is checked at the endpoint.
  void AddPasswordField(const std::string& key, const std::string&, int) override { add(key, ""); }
  void AddCheckBox(const std::string& key, const std::string&, bool initial) override { add(key, initial ? "1" : "0"); }
  void AddIntegerField(const std::string& key, const std::string&, int, int, int initial, const std::string&) override {
    add(key, std::to_string(initial));
  }
  // `initial` is an index into `values`, and the chosen text is recorded instead of the index. An
  // index outside the list, negative ones included, makes at() throw, so a bad selection fails the
  // test.
  void AddRadioGroup(const std::string& key, const std::string&, const std::vector<std::string>& values,
                     const std::vector<std::string>&, int initial) override {
    add(key, values.at(static_cast<std::size_t>(initial)));
  }
  void AddSelectList(const std::string& key, const std::string&, const std::vector<std::string>& options,
                     int initial) override {
    add(key, options.at(static_cast<std::size_t>(initial)));
  }
  // Fields added until EndComposite get the name and a space in front: "Enabled" inside composite
  // "X" is recorded as "X Enabled". There is one prefix and no stack, so a composite opened inside
  // another would replace the outer name.
  void BeginComposite(const std::string& name, const std::string&) override { m_prefix = name + " "; }
  void EndComposite() override { m_prefix.clear(); }
  // Keeps the entry check as well as the field, so a test can call it after the load, as a later
  // post would. The key joins section and base with a backslash, as in "Terminal
  // Listeners\Interface".
  void AddTextArray(const std::string& section, const std::string& base, const std::string&, int,
                    const EntryCheck& entryValid) override {
    add(section + "\\" + base, "");
    entryChecks[section + "\\" + base] = entryValid;
  }
  // Groups go into the same list as pseudo-fields, so the expected order also proves which fields
  // lie inside which group.
  void BeginControlGroup(const std::string& name, const std::string& title) override {
    add("<group " + name + ">", title);
  }
  void EndControlGroup() override { add("</group>", ""); }
  // Records the selected device name, not its index; a configured name is found here only if the
  // loader put it among the options.
  void AddDeviceSelectList(const std::string& key, const std::string&, const std::vector<std::string>& options,
                           int initial) override {
    add(key, options.at(static_cast<std::size_t>(initial)));
  }

  // A vector and not a map, because order matters and keys repeat: group markers and the end
  // marker occur several times.
  std::vector<std::pair<std::string, std::string>> fields;
  std::map<std::string, EntryCheck> entryChecks;
  // Returns the first match. A missing key gives "<absent>", which keeps it apart from a field
  // that is present with an empty value.
  std::string value(const std::string& key) const {
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    return "<absent>";
  }

private:
  void add(const std::string& key, std::string value) { fields.emplace_back(m_prefix + key, std::move(value)); }
  std::string m_prefix;
};

// The settings are a copy taken after the load, so they stay as they were even if the terminal is
// loaded again.
struct Loaded {
  call::EndPointSettings settings;
  RecordingSink page;
};

/// Loads `keys` (key, value) into a fresh terminal's section and applies them.
Loaded Load(TestTerminal& t, const std::vector<std::pair<std::string, std::string>>& keys) {
  // The keys stay in the terminal's store after the call. A second Load on the same terminal
  // therefore sees the earlier keys too, unless they are overwritten or deleted.
  for (const auto& [key, value] : keys) t.config.setString("EndPointParameters", key, value);
  Loaded result;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), result.page);
  result.settings = t.endpoint.GetSettings();
  return result;
}

TEST(EndPointParameters, AnEmptySectionGivesTheDefaults) {
  PcmGlobalsGuard guard;
  TestTerminal t;
  const Loaded l = Load(t, {});
  // The key is "NoFastStart", yet its absence leaves fast start disabled and "true" enables it;
  // the three "No..." keys all read this way round.
  EXPECT_TRUE(t.endpoint.IsFastStartDisabled());
  EXPECT_FALSE(t.endpoint.IsH245TunnelingDisabled());
  EXPECT_FALSE(t.endpoint.IsH245inSetupDisabled());
  EXPECT_EQ(t.endpoint.GetMinAudioJitterDelay(), 40u);
  EXPECT_EQ(t.endpoint.GetMaxAudioJitterDelay(), 80u);
  EXPECT_EQ(t.endpoint.GetSendUserInputMode(), H323Connection::SendUserInputAsString);
  EXPECT_EQ(t.endpoint.GetSignallingChannelCallTimeout(), std::chrono::seconds(120));
  EXPECT_EQ(t.endpoint.GetRtpIpTypeofService(), 176);
  EXPECT_EQ(t.endpoint.GetTerminalType(), 70u);
  EXPECT_FALSE(l.settings.adaptiveSilenceDetection);
  EXPECT_EQ(l.settings.ggsSilenceDetect.mode, 0);
  EXPECT_EQ(l.settings.incomingQueueSize, 3);
  EXPECT_EQ(l.settings.defaultRoomName, "100");
  EXPECT_EQ(l.settings.autoHuntingTimeout, 10);
  EXPECT_EQ(foundation::g_PcmPacketLen.load(), 64);
  EXPECT_EQ(foundation::g_PcmPacketBufferCount.load(), 6);
  // Follows from the two values above: 64 samples of 2 bytes in 6 packets make 768 bytes.
  EXPECT_EQ(foundation::g_PcmBufferBytes.load(), 768);
  const auto codecs = t.endpoint.GetAudioCapabilities();
  // Stops the test here if the list has another size, since the next lines index into it.
  ASSERT_EQ(codecs.size(), 1u) << "A-law alone";
  EXPECT_EQ(codecs[0].codec, h323::AudioCodec::G711Alaw64k);
  EXPECT_EQ(codecs[0].framesPerPacket, 10u);
  // The page: both codec blocks, A-law ticked; no dead-band rows without silence detection; the
  // absent "NoTunneling" shown ticked, as tunnelling is on.
  EXPECT_EQ(l.page.value("G.711-ALaw-64k{sw} Enabled"), "1");
  EXPECT_EQ(l.page.value("G.711-uLaw-64k{sw} Enabled"), "0");
  EXPECT_EQ(l.page.value("SignalDeadband"), "<absent>");
  EXPECT_EQ(l.page.value("NoTunneling"), "1");
  // With the gatekeeper off its switch ends the page; the other gatekeeper fields appear only once
  // it is on.
  EXPECT_EQ(l.page.fields.back().first, "UseGatekeeper");
  EXPECT_EQ(l.page.value("EnforcedDurationLimit"), "180");
  EXPECT_EQ(t.endpoint.GetEnforcedDurationLimit(), 180u);
  // Changes the store without another load, to show that the limit is not held in the loaded
  // settings.
  t.config.setInteger("EndPointParameters", "EnforcedDurationLimit", 30);
  EXPECT_EQ(t.endpoint.GetEnforcedDurationLimit(), 30u) << "read at each use";
}

TEST(EndPointParameters, ThePageListsItsFieldsInOrderWithTheSpeechDevicesInTheirGroups) {
  PcmGlobalsGuard guard;
  TestTerminal t;
  // The intercom configuration reads the terminal's settings store.
  platform::setSettingsStore(&t.config);
  t.config.setString("InternalCommunicationControl", "Headset1", "Headset #9");
  const Loaded l = Load(t, {{"DefaultSoundPlayDevice", "Speaker #3"}});
  // Cleared straight after the load, before any check, because the pointer refers to the store
  // inside `t` and must not outlive it.
  platform::setSettingsStore(nullptr);
  std::vector<std::string> keys;
  // Leaves out the codec fields, whose keys carry "{sw}", so the list below holds the rest of the
  // page.
  for (const auto& [key, value] : l.page.fields)
    if (key.find("{sw}") == std::string::npos) keys.push_back(key);
  // The markers nest: one outer group holds two inner ones, the first with the headset, speaker
  // and telephone outputs, the second with the microphones. Each inner group starts with an empty
  // group of no name, opened and closed at once.
  const std::vector<std::string> expected = {
      "DefaultCityGateway", "DefaultCityGatewayPrefix", "DefaultCityGatewayName", "DefaultAtcGateway",
      "DefaultAtcGatewayPrefix", "DefaultAtcGatewayName", "Type Of Service", "Auto Answer", "NoFastStart",
      "NoTunneling", "NoH245inSetup", "UserInputMode", "CallIntrusionProtectionLevel", "DefaultConferenceRoomName",
      "TerminalHungoffMode", "TerminalAutoAnswerOnBysyMode", "SilenceOnRadioOperation", "SimplexCallAsNoAnswer",
      "InhibitListeningEnable", "RemoteForwardingEnable", "RemoteForwardingNumber", "ForwardOnBusy",
      "ForwardOnNoAnswerTime", "ForwardOnNoAnswerNumber", "IncomingQueueSize", "CarrierDetectTime",
      "CloseWindowTimeOut", "TransparencyWindow", "TimeOutRemoteAnswer", "DisconnectOnSilenceTimeOut",
      "AutoHuntingTimeout", "VolumeOnControlConfigKey", "SendUrgentSignalOnExternalLineConfigKey",
      "EnforcedDurationLimit", "ExternalLineSpeakerEnableTimeout", "",
      "<group InternalCommunicationControl>", "<group InternalCommunicationControl>", "<group >", "</group>",
      "Headset1", "Headset2", "Speaker", "Telephone", "</group>", "<group InternalCommunicationControl>", "<group >",
      "</group>", "MicHeadset1", "MicHeadset2", "MicDesk", "MicHand1", "MicHand2", "MicTelephone", "</group>",
      "</group>", "DefaultSoundPlayDevice", "DefaultSoundRecordDevice", "SoundTelefoneDocumentizeDevice",
      "SoundRadioDocumentizeDevice", "Min Jitter", "Max Jitter", "SilenceDetect", "GgsVoiceDetect", "PcmPacketLen",
      "PcmPacketBufferCount", "Terminal Listeners\\Interface", "UseGatekeeper"};
  EXPECT_EQ(keys, expected);
  // The sink records the entry at the selected index, so this passes only if the unattached device
  // was added to the options and selected.
  EXPECT_EQ(l.page.value("Headset1"), "Headset #9") << "a configured device that is not attached is offered";
  EXPECT_EQ(l.page.value("DefaultSoundPlayDevice"), "Speaker #3");
  EXPECT_FALSE(t.endpoint.IsDefaultSoundPlayDeviceValid()) << "no USB device is attached";
}

// Entries are opened only at the next start: one that cannot be opened there is refused when it is posted.
TEST(EndPointParameters, AListenerEntryThisHostCannotOpenOrThatTakesTheWebPortIsRefused) {
  TestTerminal t;
  const Loaded l = Load(t, {});
  const auto& check = l.page.entryChecks.at("Terminal Listeners\\Interface");
  // An empty std::function would throw when called, so the test stops here if the page supplied no
  // check.
  ASSERT_TRUE(check);
  const struct {
    const char* entry;
    bool accepted;
  } cases[] = {
      {"*", true},
      {"ip$*:1721", true},
      {"ip$127.0.0.1:1720", true},
      {"127.0.0.1", true},
      {"ip$192.0.2.11:1720", false},  // an address this host does not have
      {"ip$*:0", false},
      {"ip$127.0.0.1:0", false},
      {"ip$*:9000", false},  // the web service's port
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.entry), c.accepted) << c.entry;
  // The web port is read when the post is checked.
  t.config.setInteger("Parameters", "HTTP Port", 8080);
  // The same check object gives the opposite answer with no new load: 9000 becomes free once the
  // web port moves to 8080, and 8080 is then refused.
  EXPECT_TRUE(check("ip$*:9000"));
  EXPECT_FALSE(check("ip$127.0.0.1:8080"));
}

TEST(EndPointParameters, UseGatekeeperAddsTheGatekeeperFieldsAndSetsTheNextRegistration) {
  PcmGlobalsGuard guard;
  TestTerminal t;
  // A value different from the key's 30, so the later check shows that the load replaced it.
  t.endpoint.SetGatekeeperTimeToLive(std::chrono::seconds(600));
  const Loaded l = Load(t, {{"UseGatekeeper", "true"}, {"GatekeeperHost", "10.0.0.5"}, {"GatekeeperPassword", "p@ss"},
                            {"TimeToLive", "30"}});
  std::vector<std::string> tail;
  // Steps back seven from the end: the switch and the six fields that follow it when the
  // gatekeeper is on. The page has far more fields than that, so the iterator stays in range.
  for (auto it = l.page.fields.end() - 7; it != l.page.fields.end(); ++it) tail.push_back(it->first);
  EXPECT_EQ(tail, (std::vector<std::string>{"UseGatekeeper", "RequireGatekeeper", "GatekeeperHost", "GatekeeperId",
                                            "GatekeeperPassword", "GatekeeperInterface", "TimeToLive"}));
  EXPECT_EQ(l.page.value("GatekeeperHost"), "10.0.0.5");
  EXPECT_EQ(l.page.value("RequireGatekeeper"), "0");
  EXPECT_EQ(l.page.value("TimeToLive"), "30");
  EXPECT_EQ(t.endpoint.GetGatekeeperPassword(), "p@ss") << "handed to the stack as typed";
  EXPECT_EQ(t.endpoint.GetGatekeeperTimeToLive(), std::chrono::seconds(30));
  EXPECT_FALSE(t.endpoint.IsRegisteredWithGatekeeper()) << "the load does not register";

  // A time-to-live outside 1 to 3600 s in the file leaves the registration's as it was; an absent one
  // shows the current one.
  for (const char* ttl : {"0", "3601", "-5"}) {
    SCOPED_TRACE(ttl);
    // The earlier keys are still in the store, so the gatekeeper stays on and the field is shown.
    // 0 and 3601 lie just outside the two limits; all three texts leave the 30 set by the first
    // load.
    EXPECT_EQ(Load(t, {{"TimeToLive", ttl}}).page.value("TimeToLive"), "30");
    EXPECT_EQ(t.endpoint.GetGatekeeperTimeToLive(), std::chrono::seconds(30));
  }
  // The loop left "-5" in the store. It has to be deleted, or the next load would test a bad value
  // again instead of an absent one.
  t.config.deleteKey("EndPointParameters", "TimeToLive");
  EXPECT_EQ(Load(t, {}).page.value("TimeToLive"), "30");
}

// Options the stack has no key for: set by every load, whatever they were.
TEST(EndPointParameters, TheLoadSetsTheSoundBufferDepthAndTheAmountStringOption) {
  PcmGlobalsGuard guard;
  TestTerminal t;
  // Both options start away from the values expected after the load, otherwise an untouched option
  // would pass as well.
  t.endpoint.SetSoundChannelBufferDepth(7);
  t.endpoint.SetCanDisplayAmountString(false);
  Load(t, {});
  EXPECT_EQ(t.endpoint.GetSoundChannelBufferDepth(), 2u);
  EXPECT_TRUE(t.endpoint.CanDisplayAmountString());
}

TEST(EndPointParameters, KeysThatNameTheOppositeAndModeTexts) {
  // Each check gets the terminal and the load result, because some settings are read from the
  // endpoint, some from the settings copy and some from the page or the process globals.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::function<void(TestTerminal&, const Loaded&)> check;
  };
  const Case cases[] = {
      {"NoFastStart true enables fast start", {{"NoFastStart", "true"}},
       [](TestTerminal& t, const Loaded&) { EXPECT_FALSE(t.endpoint.IsFastStartDisabled()); }},
      {"NoTunneling false disables tunnelling", {{"NoTunneling", "false"}, {"NoH245inSetup", "false"}},
       [](TestTerminal& t, const Loaded&) {
         // "false" in a "No..." key turns the feature off, for tunnelling and for H.245 in Setup
         // alike.
         EXPECT_TRUE(t.endpoint.IsH245TunnelingDisabled());
         EXPECT_TRUE(t.endpoint.IsH245inSetupDisabled());
       }},
      {"UserInputMode 2", {{"UserInputMode", "2"}},
       [](TestTerminal& t, const Loaded&) { EXPECT_EQ(t.endpoint.GetSendUserInputMode(), H323Connection::SendUserInputAsTone); }},
      {"UserInputMode 7 leaves the mode", {{"UserInputMode", "7"}},
       [](TestTerminal& t, const Loaded&) { EXPECT_EQ(t.endpoint.GetSendUserInputMode(), H323Connection::SendUserInputAsQ931); }},
      {"protection level 7 sets 0", {{"CallIntrusionProtectionLevel", "7"}},
       [](TestTerminal&, const Loaded& l) { EXPECT_EQ(l.settings.callIntrusionProtectionLevel, 0); }},
      {"protection level 3", {{"CallIntrusionProtectionLevel", "3"}},
       [](TestTerminal&, const Loaded& l) { EXPECT_EQ(l.settings.callIntrusionProtectionLevel, 3); }},
      {"hang-off mode x sets 0", {{"TerminalHungoffMode", "x"}, {"TerminalAutoAnswerOnBysyMode", "2"}},
       [](TestTerminal& t, const Loaded&) {
         // A text that is no valid mode falls back to 0, while the 2 given for the other key is
         // taken as it is.
         EXPECT_EQ(t.endpoint.GetTerminalHungoffMode(), 0);
         EXPECT_EQ(t.endpoint.GetTerminalAutoAnswerOnBysyMode(), 2);
       }},
      {"jitter 30/50 gives 50/50", {{"Max Jitter", "30"}, {"Min Jitter", "50"}},
       [](TestTerminal& t, const Loaded&) {
         // The maximum of 30 is below the minimum of 50, so it is raised to the minimum; the
         // minimum is not lowered.
         EXPECT_EQ(t.endpoint.GetMinAudioJitterDelay(), 50u);
         EXPECT_EQ(t.endpoint.GetMaxAudioJitterDelay(), 50u);
       }},
      {"silence detection reads the dead bands", {{"SilenceDetect", "true"}, {"SignalDeadband", "70"}},
       [](TestTerminal&, const Loaded& l) {
         EXPECT_TRUE(l.settings.adaptiveSilenceDetection);
         EXPECT_EQ(l.settings.signalDeadbandMs, 70);
         // No key was given for this one, so it shows the default that applies once silence
         // detection is on.
         EXPECT_EQ(l.settings.silenceDeadbandMs, 400);
         EXPECT_EQ(l.page.value("SignalDeadband"), "70");
       }},
      {"adaptive loudspeaker-line detector in milliseconds", {{"GgsVoiceDetect", "_Адаптивный_"}, {"GgsAdaptivePeriod", "100"}},
       [](TestTerminal&, const Loaded& l) {
         EXPECT_EQ(l.settings.ggsSilenceDetect.mode, 2);
         // The key is in milliseconds and the setting in samples, 8 to a millisecond at 8000 Hz:
         // 100 becomes 800. The dead band below has no key, and its 80 samples are 10 ms.
         EXPECT_EQ(l.settings.ggsSilenceDetect.adaptivePeriod, 800);
         EXPECT_EQ(l.settings.ggsSilenceDetect.signalDeadband, 80);
       }},
      {"both codecs disabled, odd frame counts ignored",
       {{"G.711-ALaw-64k{sw} Enabled", "false"}, {"G.711-ALaw-64k{sw} Frame", "0"},
        {"G.711-uLaw-64k{sw} Frame", "300"}},
       [](TestTerminal& t, const Loaded& l) {
         // A-law is switched off by its key and mu-law is off by default, so no codec is left. The
         // frame counts 0 and 300 are not taken, and the page shows 10 for both.
         EXPECT_TRUE(t.endpoint.GetAudioCapabilities().empty());
         EXPECT_EQ(l.page.value("G.711-ALaw-64k{sw} Frame"), "10");
         EXPECT_EQ(l.page.value("G.711-uLaw-64k{sw} Frame"), "10");
       }},
      {"mu-law first at 20 frames",
       {{"G.711-uLaw-64k{sw} Enabled", "true"}, {"G.711-uLaw-64k{sw} Frame", "20"}},
       [](TestTerminal& t, const Loaded&) {
         const auto codecs = t.endpoint.GetAudioCapabilities();
         // A-law needs no key to be enabled, so enabling mu-law makes two codecs, with mu-law at
         // index 1.
         ASSERT_EQ(codecs.size(), 2u);
         EXPECT_EQ(codecs[1].codec, h323::AudioCodec::G711Ulaw64k);
         EXPECT_EQ(codecs[1].framesPerPacket, 20u);
       }},
      {"PcmPacketLen 8 clamped to 32", {{"PcmPacketLen", "8"}, {"PcmPacketBufferCount", "40"}},
       [](TestTerminal&, const Loaded& l) {
         // The length 8 is raised to 32, which makes 64 bytes at 2 bytes a sample, and the count
         // 40 is lowered to 16. The page shows the clamped length and not the typed one.
         EXPECT_EQ(foundation::g_PcmPacketLen.load(), 32);
         EXPECT_EQ(foundation::g_PcmPacketBytes.load(), 64);
         EXPECT_EQ(foundation::g_PcmPacketBufferCount.load(), 16);
         EXPECT_EQ(l.page.value("PcmPacketLen"), "32");
       }},
      {"PcmPacketLen 160 taken", {{"PcmPacketLen", "160"}},
       [](TestTerminal&, const Loaded&) { EXPECT_EQ(foundation::g_PcmBufferBytes.load(), 160 * 2 * 6); }},
      {"forward target through the number plan", {{"ForwardOnNoAnswerNumber", "10.0.0.9"}, {"ForwardOnNoAnswerTime", "15"}},
       [](TestTerminal& t, const Loaded&) {
         EXPECT_EQ(t.endpoint.GetForwardOnNoAnswerNumber(), "10.0.0.9");
         EXPECT_EQ(t.endpoint.GetForwardOnNoAnswerTime(), 15u);
       }},
      {"an unknown forward target kept as typed", {{"ForwardOnNoAnswerNumber", "777"}},
       [](TestTerminal& t, const Loaded&) { EXPECT_EQ(t.endpoint.GetForwardOnNoAnswerNumber(), "777"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inside the loop, so the globals are put back after each case and not only at the end of the
    // test.
    PcmGlobalsGuard guard;
    TestTerminal t;
    // Set before the load to a mode that neither the default nor "2" gives. Without it, the case
    // with mode 7 could not tell a mode left alone from one set to the default.
    t.endpoint.SetSendUserInputMode(H323Connection::SendUserInputAsQ931);
    const Loaded l = Load(t, c.keys);
    c.check(t, l);
  }
}

TEST(EndPointParameters, ModeTextsReadFromAWindows1251File) {
  // The process number keeps test processes running at the same time from writing to one another's
  // file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("corvane-cp1251-" + std::to_string(::getpid()) + ".ini");
  {
    // Binary mode writes the converted bytes unchanged. The enclosing block closes the stream, so
    // the whole file is on disk before the store opens it.
    std::ofstream out(file, std::ios::binary);
    out << "[EndPointParameters]\nGgsVoiceDetect=" << platform::utf8ToCp1251("_Пороговый_") << "\n";
  }
  // A store of its own, read from the file: the loader takes whichever store its Config wraps, so
  // the terminal's own store plays no part in the mode text.
  platform::ConfigStore store(file);
  PcmGlobalsGuard guard;
  TestTerminal t;
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(store, "EndPointParameters"), page);
  std::filesystem::remove(file);
  const call::SilenceDetectParams ggs = t.endpoint.GetGgsSilenceDetectParams();
  // Mode 1 shows that the Cyrillic text was recognised after conversion from the file's encoding;
  // an unset key gives 0 and the adaptive text 2.
  EXPECT_EQ(ggs.mode, 1);
  EXPECT_EQ(ggs.threshold, 0);
  // With no keys in the file these are defaults in samples: 80 is 10 ms and 3200 is 400 ms, at 8
  // samples a millisecond.
  EXPECT_EQ(ggs.signalDeadband, 80);
  EXPECT_EQ(ggs.silenceDeadband, 3200);
  EXPECT_EQ(ggs.adaptivePeriod, 4800) << "the window keeps its earlier value";
}

}  // namespace
}  // namespace calltest
